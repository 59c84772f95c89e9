/*
 * Builds a camera's stream address from its record, or returns an empty one as soon as a part is
 * refused. Protocol, host, port and path are each checked before they are joined. Both forms of
 * the address share the same place text and differ only in the credentials.
 */
#include "player/live/CameraStreamUrl.h"

#include <cctype>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/TextOps.h"

namespace {

constexpr size_t kMaxHostLength = 253;
constexpr size_t kMaxPathLength = 512;
constexpr int kRecordTypeLanStream = 1;  // reached by the LAN stream or relay

bool allowedProtocol(const std::string& p) { return p == "rtsp" || p == "http" || p == "https"; }

// Letters, digits, dots and hyphens leave out ':', '/' and '@', which would end the host early or
// turn part of it into credentials. IPv6 literals are refused with them.
bool plainHost(const std::string& host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  for (unsigned char c : host) {
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  }
  return true;
}

// A path, not another address: no scheme, fragment, spaces or controls.
bool plainPath(const std::string& path) {
  if (path.size() > kMaxPathLength || path.find("://") != std::string::npos) return false;
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7F || c == '#' || c == '\\') return false;
  }
  return true;
}

std::string percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first: '@' is 0x40 and becomes %40. Left as it is, it would end the credentials
      // too early.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

bool sameLan(const std::string& cameraIp, const std::string& localIp) {
  // Two empty texts would compare equal, so a missing address counts as not on the LAN.
  if (cameraIp.empty() || localIp.empty()) return false;
  return removeFileExtension(cameraIp) == removeFileExtension(localIp);
}

}  // namespace

CameraStreamUrl buildCameraStreamUrl(const CameraInfo& camera, const std::string& localIp) {
  if (camera.type == kRecordTypeLanStream) return {};
  const Json::Value params = stringToJson(camera.parameters);
  std::string protocol = jsonfields::getText(params, "video_protocol");
  for (char& c : protocol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (protocol.empty()) protocol = "rtsp";
  if (!allowedProtocol(protocol)) return {};

  const std::string cameraIp = jsonfields::getText(params, "cameraIP");
  const bool lan = sameLan(cameraIp, localIp);
  const std::string host = lan ? cameraIp : camera.ip_address;
  // Host and port are taken from the same source, never mixed between parameters and record.
  const int port = lan ? jsonfields::getInt(params, "cameraPort") : camera.rtsp_port;
  if (!plainHost(host) || port < 1 || port > 65535) return {};

  std::string path = jsonfields::getText(params, "videoAddress");
  // An empty path passes and becomes "/"; "live" becomes "/live".
  if (!plainPath(path)) return {};
  if (path.empty() || path[0] != '/') path = "/" + path;

  const std::string place = host + ":" + std::to_string(port) + path;
  CameraStreamUrl out;
  out.redacted = protocol + "://" + place;
  std::string credentials;
  if (!camera.username.empty() && !camera.password.empty()) {
    credentials = percentEncode(camera.username) + ":" + percentEncode(camera.password) + "@";
  }
  out.url = protocol + "://" + credentials + place;
  return out;
}
