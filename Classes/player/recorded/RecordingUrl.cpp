/*
 * Splits a recording's address into scheme, host, port, path and file name, and tells from host
 * and port where the recording is kept. classify builds on parse: an address that does not parse
 * is unusable, and for the local storage host the port is compared with the caller's own address
 * id. The file name check stands apart; parse does not call it.
 */
#include "player/recorded/RecordingUrl.h"

#include <charconv>
#include <cstdio>

namespace {

bool readPort(const std::string& text, int* port) {
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a number, so "80x" fails. The ceiling is the int range, not 65535,
  // because the port can carry an address id.
  if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > 0x7FFFFFFF) return false;
  *port = static_cast<int>(v);
  return true;
}

}  // namespace

bool RecordingUrl::parse(const std::string& url, RecordingUrl* out, const char* schemeError) {
  size_t sep = url.find("://");
  if (sep == std::string::npos) {
    std::printf("error 3247 : format error\n");
    return false;
  }
  std::string scheme = url.substr(0, sep);
  if (scheme != "http" && scheme != "https") {
    std::printf("%s", schemeError);
    return false;
  }
  size_t hostStart = sep + 3;
  size_t slash = url.find('/', hostStart);
  if (slash == std::string::npos) {
    std::printf("error 3984 : Can't find path\n");
    return false;
  }
  std::string authority = url.substr(hostStart, slash - hostStart);
  size_t colon = authority.find(':');
  int port = 80;
  if (colon != std::string::npos) {
    if (colon + 1 == authority.size() || !readPort(authority.substr(colon + 1), &port)) {
      std::printf("error 3984 : format error\n");
      return false;
    }
    authority.resize(colon);
  }
  if (authority.empty()) {
    std::printf("error 3984 : format error\n");
    return false;
  }
  size_t pathEnd = url.find_first_of(";?#", slash);
  if (pathEnd == std::string::npos) pathEnd = url.size();
  // out is filled only after the checks have passed, so a false return leaves it untouched.
  out->scheme = scheme;
  out->host = authority;
  out->port = port;
  out->path = url.substr(slash, pathEnd - slash);
  // The path starts with a slash, so rfind finds one; a path ending in a slash gives an empty
  // name.
  out->fileName = out->path.substr(out->path.rfind('/') + 1);
  return true;
}

RecordingUrl::Class RecordingUrl::classify(const std::string& url, int ownAddrId) {
  RecordingUrl parsed;
  if (!parse(url, &parsed, "error 3273 : protocol error1\n")) return kUnusable;
  if (parsed.host != kLocalStorageHost) return kCloud;
  return parsed.port == ownAddrId ? kOwnStorage : kOtherDevice;
}

bool RecordingUrl::isSafeFileName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}
