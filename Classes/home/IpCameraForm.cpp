/*
 * Turns a stored camera record into editable row texts and turns those rows back into the body of
 * a camera edit. fromCamera fills the form, problem() checks it and body() builds the request,
 * starting again from the record's own parameters so that members without a row survive. An empty
 * key means "leave the stored value alone" on the way back. The hub is held as a position, so
 * fromCamera and body() must be given the same hub list.
 */
#include "home/IpCameraForm.h"

#include <cctype>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

constexpr int kTextNoCameraName = 384;
constexpr int kTextNoIp = 395;
constexpr int kTextNoPort = 396;
constexpr int kMaxPort = 65535;

// Anything but a JSON object becomes an empty one, so that body() can set members on the result.
Json::Value cameraParameters(const CameraInfo& camera) {
  Json::Value p = stringToJson(camera.parameters);
  return p.isObject() ? p : Json::Value(Json::objectValue);
}

std::string stripped(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A stored number member as row text; "" when absent.
std::string numberText(const Json::Value& p, const char* key) {
  // A number 554 and a text "554" both show as 554; any other kind of value shows as an empty row.
  const Json::Value& v = jsonfields::member(p, key);
  if (v.isIntegral()) return std::to_string(jsonfields::getInt(p, key));
  if (v.isString()) return v.asString();
  return "";
}

// The key of a stored choice, when one of the offered keys; else "".
std::string choiceKey(const Json::Value& p, const char* key, std::initializer_list<int> offered) {
  const Json::Value& v = jsonfields::member(p, key);
  // Only a stored number can match. With 0 and 3 offered, a stored 3 gives "3", while a stored 5
  // gives "" and is later left untouched by body().
  if (!v.isIntegral()) return "";
  int stored = jsonfields::getInt(p, key);
  for (int k : offered) {
    if (k == stored) return std::to_string(k);
  }
  return "";
}

}  // namespace

int IpCameraForm::formType(int type, int hubId) {
  if (type == 0 || type == 2) return type;
  return hubId == -1 ? 0 : 2;
}

std::vector<HubChoice> IpCameraForm::hubChoices(const Json::Value& reply) {
  std::vector<HubChoice> out;
  const Json::Value& list = jsonfields::member(reply, "list");
  if (!list.isArray()) return out;
  for (const Json::Value& hub : list) {
    if (!hub.isObject() || jsonfields::getInt(hub, "type") != 1) continue;
    HubChoice c;
    c.id = jsonfields::getInt(hub, "id");
    c.addr_id = jsonfields::getInt(hub, "addr_id");
    c.name = jsonfields::getText(hub, "name");
    // A hub's parameters are JSON text inside the JSON reply, so they need a parse of their own.
    Json::Value parameters = stringToJson(jsonfields::getText(hub, "parameters"));
    c.ftp_url = jsonfields::getText(parameters, "ftpUrl");
    out.push_back(std::move(c));
  }
  return out;
}

IpCameraForm IpCameraForm::fromCamera(const CameraInfo& camera, const std::vector<HubChoice>& hubs) {
  Json::Value p = cameraParameters(camera);
  IpCameraForm f;
  f.name = camera.name;
  f.username = camera.username;
  f.password = camera.password;
  int hubId = jsonfields::getInt(p, "cameraHubId");
  for (size_t i = 0; i < hubs.size(); ++i) {
    // The has() test keeps a record without cameraHubId from matching a hub by the number read for
    // a missing member.
    if (jsonfields::has(p, "cameraHubId") && hubs[i].id == hubId) f.hubIndex = static_cast<int>(i);
  }
  f.alarmKey = choiceKey(p, "alarm_mode", {0, 3});
  // A missing member selects "0", which a save then writes; a stored value that no row offers
  // keeps the "" from choiceKey.
  if (!jsonfields::has(p, "alarm_mode")) f.alarmKey = "0";
  f.sensorKey = choiceKey(p, "sensor_type", {0, 1, 2});
  if (!jsonfields::has(p, "sensor_type")) f.sensorKey = "0";
  // Type 0 keeps its local and public addresses in the parameters; for other types the record's
  // own fields hold the address and port.
  if (camera.type == 0) {
    f.ip = jsonfields::getText(p, "cameraIP");
    f.port = numberText(p, "cameraPort");
    f.publicIp = jsonfields::getText(p, "cameraPublicIP");
    f.publicPort = numberText(p, "cameraPublicPort");
  } else {
    f.ip = camera.ip_address;
    f.port = std::to_string(camera.rtsp_port);
  }
  std::string protocol = jsonfields::getText(p, "video_protocol");
  if (protocol == "rtsp") f.protocolKey = "1";
  if (protocol == "http") f.protocolKey = "2";
  if (protocol == "https") f.protocolKey = "3";
  f.videoAddress = jsonfields::getText(p, "videoAddress");
  f.flip = jsonfields::getBool(p, "IsOvertrunCamera");
  f.snapshotUrl = jsonfields::getText(p, "snapshot_url");
  int snapshotPort = jsonfields::getInt(p, "snapshot_port");
  f.snapshotPort = std::to_string(snapshotPort == 0 ? kDefaultSnapshotPort : snapshotPort);
  return f;
}

int IpCameraForm::portOf(const std::string& text) {
  std::string t = stripped(text);
  // Five digits at most keep std::stoi within int: "70000" gets as far as the range test and gives
  // 0 there, and "00080" gives 80.
  if (t.empty() || t.size() > 5) return 0;
  for (char c : t) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  }
  int value = std::stoi(t);
  return value >= 1 && value <= kMaxPort ? value : 0;
}

int IpCameraForm::problem(const CameraInfo& camera) const {
  if (name.empty()) return kTextNoCameraName;
  if (stripped(ip).empty()) return kTextNoIp;
  if (portOf(port) == 0) return kTextNoPort;
  std::string snapshot = stripped(snapshotPort);
  // Empty and "0" pass because body() turns both into the default snapshot port, 80.
  if (!snapshot.empty() && snapshot != "0" && portOf(snapshot) == 0) return kTextNoPort;
  // An empty public port means "no router mapping"; anything else must be a port.
  if (camera.type == 0 && !stripped(publicPort).empty() && stripped(publicPort) != "0" && portOf(publicPort) == 0)
    return kTextNoPort;
  return 0;
}

Json::Value IpCameraForm::body(const CameraInfo& camera, const std::vector<HubChoice>& hubs) const {
  Json::Value p = cameraParameters(camera);
  std::string ipText = stripped(ip);
  int videoPort = portOf(port);
  if (protocolKey == "1") p["video_protocol"] = "rtsp";
  if (protocolKey == "2") p["video_protocol"] = "http";
  if (protocolKey == "3") p["video_protocol"] = "https";
  p["videoAddress"] = videoAddress;
  p["video_url"] = videoAddress;
  p["snapshot_url"] = snapshotUrl;
  int snapshot = portOf(snapshotPort);
  p["snapshot_port"] = snapshot == 0 ? kDefaultSnapshotPort : snapshot;
  int hubId = camera.hub_id;
  // The hub row cannot be changed here: without a match (a stale or failed
  // hub list) the stored hub stays.
  if (hubIndex >= 0 && hubIndex < static_cast<int>(hubs.size())) {
    // hubIndex was found in fromCamera's list; a list in another order would attach the camera to
    // a different hub.
    const HubChoice& hub = hubs[static_cast<size_t>(hubIndex)];
    hubId = hub.id;
    p["cameraHubSRC"] = hub.addr_id;
    p["cameraHubId"] = hub.id;
  }
  p["cameraIP"] = ipText;
  p["cameraPort"] = videoPort;
  // An empty key is skipped, which keeps the stored mode and also keeps std::stoi from throwing on
  // empty text.
  if (!alarmKey.empty()) p["alarm_mode"] = std::stoi(alarmKey);
  if (!sensorKey.empty()) p["sensor_type"] = std::stoi(sensorKey);
  p["IsOvertrunCamera"] = flip;
  p["recording_type"] = "N/A";

  Json::Value body(Json::objectValue);
  body["cameraId"] = camera.id;
  body["name"] = name;
  body["mac_address"] = "";
  body["username"] = username;
  body["password"] = password;
  body["http_port"] = 0;
  body["type"] = camera.type;
  body["hub_id"] = hubId;
  body["ip_address"] = ipText;
  body["rtsp_port"] = videoPort;
  if (camera.type == 0) {
    std::string publicIpText = stripped(publicIp);
    int publicVideoPort = portOf(publicPort);
    p["cameraPublicIP"] = publicIpText;
    p["cameraPublicPort"] = publicVideoPort;
    // The public pair replaces the local one only when both halves are there. With a public
    // address and port 8554 the body carries those, while cameraIP and cameraPort keep the local
    // pair; with the port left empty, cameraPublicPort is stored as 0 and the body stays local.
    if (!publicIpText.empty() && publicVideoPort >= 1) {
      body["ip_address"] = publicIpText;
      body["rtsp_port"] = publicVideoPort;
    }
  }
  // Serialised last, since the type 0 branch above still adds members to p.
  body["parameters"] = jsonToString(p);
  return body;
}
