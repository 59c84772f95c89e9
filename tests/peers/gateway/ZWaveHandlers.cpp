#include "gateway/ZWaveHandlers.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "gateway/EventLog.h"
#include "gateway/PeerCommands.h"
#include "gateway/PeerJson.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdReport = 0x90;
constexpr uint8_t kCmdControllers = 149;
constexpr uint8_t kCmdDevices = 150;
constexpr uint8_t kCmdRead = 151;
constexpr uint8_t kCmdWrite = 152;
constexpr uint8_t kCmdIcons = 160;
constexpr uint8_t kCmdModels = 161;
constexpr uint8_t kCmdPassword = 125;
constexpr uint8_t kCmdStop = 147;
constexpr uint8_t kCmdInclude = 145;
constexpr uint8_t kCmdExclude = 146;
constexpr uint8_t kCmdSave = 153;
constexpr uint8_t kCmdCheckFailed = 154;
constexpr uint8_t kCmdRemoveFailed = 155;
constexpr uint8_t kCmdReset = 148;
constexpr uint8_t kCmdUpdate = 156;
constexpr uint8_t kCmdDiscovery = 162;
constexpr int kClassBasic = 0x20;
constexpr int kClassSwitch = 0x25;
constexpr int kClassLevel = 0x26;
constexpr int kClassMode = 0x40;
constexpr int kClassSetpoint = 0x43;
constexpr int kClassFanMode = 0x44;
constexpr int kClassLock = 0x62;
constexpr int kClassAlarm = 0x71;
constexpr int kClassConfiguration = 0x70;

Json::Value statusOf(int s) {
  Json::Value v;
  v["status"] = s;
  return v;
}

bool isInt(const Json::Value& v, int lo, int hi) { return v.isInt() && v.asInt() >= lo && v.asInt() <= hi; }

bool inItems(const Json::Value& entry, const Json::Value& value) {
  if (!value.isString()) return false;
  for (const Json::Value& item : entry["items"])
    if (item.isString() && item.asString() == value.asString()) return true;
  return false;
}

// Numeric text within the entry's bounds, as a hub takes a parameter.
bool numericTextInRange(const Json::Value& entry, const Json::Value& value) {
  if (!value.isString() || value.asString().empty() || value.asString().size() > 12) return false;
  char* end = nullptr;
  long n = std::strtol(value.asString().c_str(), &end, 10);
  if (*end != '\0') return false;
  if (entry["min"].isInt() && n < entry["min"].asInt()) return false;
  if (entry["max"].isInt() && n > entry["max"].asInt()) return false;
  return true;
}

// What the hub's Z-Wave stack accepts for a value of that class; the stored
// form of an accepted value in *stored.
bool coerce(int classId, const Json::Value& entry, const Json::Value& value, Json::Value* stored) {
  switch (classId) {
    case kClassSwitch:
    case kClassLock:
      if (!value.isBool()) return false;
      break;
    case kClassLevel:
      if (!isInt(value, 0, 99) && !(value.isInt() && value.asInt() == 255)) return false;
      break;
    case kClassBasic:
      if (!isInt(value, 0, 99) && !(value.isInt() && value.asInt() == 255)) return false;
      break;
    case kClassSetpoint:
      if (!isInt(value, -100, 200)) return false;
      break;
    case kClassMode:
    case kClassFanMode:
      if (!inItems(entry, value)) return false;
      break;
    case kClassConfiguration:
      if (entry["type"].asInt() == 4) {
        if (!inItems(entry, value)) return false;
      } else if (entry["type"].asInt() == 0) {
        if (!value.isString() || (value.asString() != "0" && value.asString() != "1")) return false;
        *stored = value.asString() == "1";
        return true;
      } else if (!numericTextInRange(entry, value)) {
        return false;
      } else {
        *stored = static_cast<int>(std::strtol(value.asString().c_str(), nullptr, 10));
        return true;
      }
      break;
    default:
      return false;
  }
  *stored = value;
  return true;
}

}  // namespace

Json::Value ZWaveHandlers::defaultStore() {
  std::string path = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/gateway/fixtures/zwave.json";
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(content);
}

ZWaveHandlers::ZWaveHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store)
    : peer_(peer),
      userId_(number(account, "userId")),
      hubAddrId_(number(store, "hubAddrId")),
      offlineAddrId_(number(store, "offlineHubAddrId")),
      store_(std::move(store)),
      password_(text(account, "password")) {}

void ZWaveHandlers::install() {
  peer_.setHandler(kCmdControllers, [this](GatewayPeer&, const PeerFrame& f) { onControllers(f); });
  peer_.setHandler(kCmdDevices, [this](GatewayPeer&, const PeerFrame& f) { onDevices(f); });
  peer_.setHandler(kCmdIcons, [this](GatewayPeer&, const PeerFrame& f) { onIcons(f); });
  peer_.setHandler(kCmdModels, [this](GatewayPeer&, const PeerFrame& f) { onModels(f); });
  peer_.setHandler(kCmdPassword, [this](GatewayPeer&, const PeerFrame& f) { onPasswordCheck(f); });
  peer_.setHandler(kCmdSave, [this](GatewayPeer&, const PeerFrame& f) { onSaveDevice(f); });
  // The device check answers for the Z-Wave hubs and passes the rest on.
  GatewayPeer::Handler others = peer_.handler(kCmdDeviceCheck);
  peer_.setHandler(kCmdDeviceCheck, [this, others](GatewayPeer&, const PeerFrame& f) { onDeviceCheck(f, others); });
  // A device's events: day pages naming "zwaveDeviceId"; the account's
  // pages pass on.
  GatewayPeer::Handler accountEvents = peer_.handler(kCmdEvents);
  peer_.setHandler(kCmdEvents,
                   [this, accountEvents](GatewayPeer&, const PeerFrame& f) { onDeviceEvents(f, accountEvents); });
  // Some panels address writes to the server, which passes them to the
  // device's hub by its device id.
  peer_.setHandler(kCmdWrite, [this](GatewayPeer&, const PeerFrame& f) { onHubCommand(f); });
  peer_.addDeviceHandler(hubAddrId_, [this](GatewayPeer&, const PeerFrame& f) { onHubCommand(f); });
  if (offlineAddrId_ > 0)
    peer_.setDeviceHandler(offlineAddrId_, [this](GatewayPeer&, const PeerFrame& f) { onOfflineHub(f); });
}

Json::Value ZWaveHandlers::serverForm(const Json::Value& device) {
  Json::Value out = device;
  out["custom_config"] = compact(device["custom_config"]);
  out["parameters"] = compact(device["parameters"]);
  return out;
}

void ZWaveHandlers::loginListsOf(const Json::Value& store, Json::Value& controllers, Json::Value& devices) {
  controllers = store["controllers"];
  devices = Json::Value(Json::arrayValue);
  for (const Json::Value& d : store["devices"]) devices.append(serverForm(d));
}

void ZWaveHandlers::fillLoginLists(Json::Value& controllers, Json::Value& devices) const {
  std::lock_guard<std::mutex> guard(mutex_);
  loginListsOf(store_, controllers, devices);
}

void ZWaveHandlers::onControllers(const PeerFrame& frame) {
  Json::Value v = statusOf(1);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    v["controllerList"] = store_["controllers"];
  }
  peer_.reply(frame, compact(v));
}

// {} -> the account's whole list; {"deviceId"} -> that device or none.
void ZWaveHandlers::onDevices(const PeerFrame& frame) {
  Json::Value request = parse(frame.payload);
  if (frame.mode != kModeAes || !request.isObject()) {
    peer_.reply(frame, compact(statusOf(0)));
    return;
  }
  Json::Value v = statusOf(1);
  v["deviceList"] = Json::Value(Json::arrayValue);
  std::lock_guard<std::mutex> guard(mutex_);
  if (!request.isMember("deviceId")) {
    v["accountDeviceList"] = true;
    for (const Json::Value& d : store_["devices"]) v["deviceList"].append(serverForm(d));
  } else {
    int id = number(request, "deviceId");
    v["deviceInfoList"] = true;
    v["deviceId"] = id;
    if (Json::Value* d = deviceLocked(id)) v["deviceList"].append(serverForm(*d));
  }
  peer_.reply(frame, compact(v));
}

void ZWaveHandlers::onIcons(const PeerFrame& frame) {
  Json::Value v = statusOf(1);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    v["icons"] = store_["icons"];
  }
  peer_.reply(frame, compact(v));
}

void ZWaveHandlers::onModels(const PeerFrame& frame) {
  Json::Value v = statusOf(1);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    v["models"] = store_["models"];
  }
  peer_.reply(frame, compact(v));
}

// Under mutex_.
Json::Value* ZWaveHandlers::deviceLocked(int deviceId) {
  for (Json::Value& d : store_["devices"])
    if (number(d, "id") == deviceId) return &d;
  return nullptr;
}

// Under mutex_. Null unless the whole path exists.
Json::Value* ZWaveHandlers::entryLocked(int deviceId, int instance, int classId, int index) {
  Json::Value* d = deviceLocked(deviceId);
  if (!d) return nullptr;
  Json::Value& classes = (*d)["parameters"]["classes"];
  std::string i = std::to_string(instance), k = std::to_string(classId), x = std::to_string(index);
  if (!classes.isMember(i) || !classes[i].isMember(k) || !classes[i][k].isMember(x)) return nullptr;
  return &classes[i][k][x];
}

// Under mutex_.
Json::Value ZWaveHandlers::valueReportLocked(int deviceId, int instance, int classId, int index) {
  Json::Value* d = deviceLocked(deviceId);
  Json::Value* e = entryLocked(deviceId, instance, classId, index);
  if (!d || !e) return Json::Value();
  Json::Value report;
  report["type"] = 2;
  report["addrId"] = hubAddrId_;
  Json::Value data = *e;
  data["homeId"] = (*d)["home_id"];
  data["nodeId"] = (*d)["node_id"];
  data["instance"] = instance;
  data["classId"] = classId;
  data["index"] = index;
  report["data"] = data;
  return report;
}

void ZWaveHandlers::answerHub(const PeerFrame& frame, const Json::Value& body) {
  if (frame.target == hubAddrId_) {
    peer_.pushFrame(frame.connId, frame.cmd, 1, compact(body), hubAddrId_, frame.seq);
  } else {
    peer_.reply(frame, compact(body));
  }
}

void ZWaveHandlers::onHubCommand(const PeerFrame& frame) {
  // The hub's settings and its recordings are the hub's other parts.
  if (frame.type != 0 || frame.cmd == kCmdHubUpdate || frame.cmd == kCmdFileData) return;
  if (frame.cmd == kCmdRead) {
    onRead(frame);
    return;
  }
  if (frame.cmd == kCmdReset || frame.cmd == kCmdUpdate || frame.cmd == kCmdDiscovery || frame.cmd == kCmdStop ||
      frame.cmd == kCmdExclude || frame.cmd == kCmdInclude || frame.cmd == kCmdCheckFailed ||
      frame.cmd == kCmdRemoveFailed) {
    std::vector<Json::Value> reports;
    int result = 1;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (frame.cmd == kCmdReset) result = resetHub(frame, &reports);
      if (frame.cmd == kCmdUpdate || frame.cmd == kCmdDiscovery) result = commandStatus_;
      if (frame.cmd == kCmdStop) excluding_ = including_ = false;
      if (frame.cmd == kCmdCheckFailed || frame.cmd == kCmdRemoveFailed)
        failedNodeLocked(frame.cmd, parse(frame.payload), &reports);
      if (frame.cmd == kCmdInclude) {
        including_ = true;
        reports.push_back(progressLocked(1, 4));
      }
      if (frame.cmd == kCmdExclude) {
        excluding_ = true;
        reports.push_back(progressLocked(4, 4));
      }
    }
    answerHub(frame, statusOf(result));
    push(reports);
    return;
  }
  if (frame.cmd != kCmdWrite) {
    answerHub(frame, statusOf(0));
    return;
  }
  Json::Value body = parse(frame.payload);
  std::vector<Json::Value> reports;
  int result = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    writes_.push_back(body);
    if (frame.mode == kModeAes) result = applyWrite(body, &reports);
  }
  answerHub(frame, statusOf(result));
  push(reports);
}

// Under mutex_. The node and key must name an existing value of a device
// on this hub, and the value must be one the class takes.
int ZWaveHandlers::applyWrite(const Json::Value& body, std::vector<Json::Value>* reports) {
  if (!body.isObject() || !body["deviceId"].isInt() || !body["nodeId"].isInt() || !body["instance"].isInt() ||
      !body["classId"].isInt() || !body["index"].isInt() || !body.isMember("value"))
    return 0;
  int id = body["deviceId"].asInt();
  int instance = body["instance"].asInt(), classId = body["classId"].asInt(), index = body["index"].asInt();
  Json::Value* d = deviceLocked(id);
  Json::Value* e = entryLocked(id, instance, classId, index);
  if (!d || !e || number(*d, "node_id") != body["nodeId"].asInt() || number(*d, "addr_id") != hubAddrId_) return 0;
  Json::Value stored;
  if (!coerce(classId, *e, body["value"], &stored)) return 0;
  (*e)["value"] = stored;
  if (noEcho_[id]) return 1;
  reports->push_back(valueReportLocked(id, instance, classId, index));
  // A lock reports the access-control event of a remote (RF) lock or unlock.
  if (classId == kClassLock) {
    if (Json::Value* alarm = entryLocked(id, 1, kClassAlarm, 9)) {
      (*alarm)["value"] = stored.asBool() ? 3 : 4;
      reports->push_back(valueReportLocked(id, 1, kClassAlarm, 9));
    }
  }
  return 1;
}

void ZWaveHandlers::onRead(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  Json::Value report;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    reads_.push_back(body);
    if (frame.mode != kModeAes || !body.isObject()) return;
    report = valueReportLocked(number(body, "deviceId"), number(body, "instance"), number(body, "classId"),
                               number(body, "index"));
  }
  if (!report.isNull()) push({report});
}

void ZWaveHandlers::onDeviceCheck(const PeerFrame& frame, const GatewayPeer::Handler& others) {
  Json::Value body = parse(frame.payload);
  int addrId = body.isObject() && body["addrId"].isIntegral() ? body["addrId"].asInt() : 0;
  if (addrId != hubAddrId_ && addrId != offlineAddrId_) {
    if (others) others(peer_, frame);
    return;
  }
  // The emulated hub is always up; the other controller's hub is not.
  peer_.reply(frame, compact(statusOf(addrId == hubAddrId_ ? 1 : 0)));
}

// A device's day page: only the events logged for that device of the
// account. A device id that is no unsigned number is refused as the
// server does; an unknown one has no events.
void ZWaveHandlers::onDeviceEvents(const PeerFrame& frame, const GatewayPeer::Handler& others) {
  Json::Value body = parse(frame.payload);
  if (!body.isObject() || !body.isMember("zwaveDeviceId")) {
    if (others) others(peer_, frame);
    return;
  }
  const Json::Value& id = body["zwaveDeviceId"];
  if (frame.mode != kModeAes || !EventLog::isDayRequest(body) || !id.isUInt() || id.asUInt() == 0) {
    Json::Value refusal = statusOf(0);
    refusal["message"] = "Bad event request.";
    peer_.reply(frame, compact(refusal));
    return;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  deviceEventRequests_.push_back(body);
  Json::Value events(Json::arrayValue);
  for (const Json::Value& event : store_["events"])
    if (event["zwave_device_id"].isUInt() && event["zwave_device_id"].asUInt() == id.asUInt()) events.append(event);
  peer_.reply(frame, compact(EventLog::dayPage(events, body)));
}

std::vector<Json::Value> ZWaveHandlers::deviceEventRequests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return deviceEventRequests_;
}

Json::Value ZWaveHandlers::deviceEventPage(const Json::Value& store, int deviceId, const std::string& date) {
  Json::Value events(Json::arrayValue);
  for (const Json::Value& event : store["events"])
    if (number(event, "zwave_device_id") == deviceId) events.append(event);
  Json::Value body;
  body["date"] = date;
  return EventLog::dayPage(events, body);
}

// The reset carries no proof of the password: the server lets one reset
// through per verified password, from the same connection, within a minute.
void ZWaveHandlers::onPasswordCheck(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  bool verified = frame.mode == kModeAes && body.isObject() && body["password"].isString() &&
                  !password_.empty() && body["password"].asString() == password_;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (verified) verified_[frame.connId] = std::chrono::steady_clock::now();
  }
  Json::Value v = statusOf(1);
  v["isVerified"] = verified;
  peer_.reply(frame, compact(v));
}

// Under mutex_.
int ZWaveHandlers::resetHub(const PeerFrame& frame, std::vector<Json::Value>* reports) {
  auto it = verified_.find(frame.connId);
  if (it == verified_.end()) return 0;
  bool fresh = std::chrono::steady_clock::now() - it->second < std::chrono::milliseconds(kResetGateMs);
  verified_.erase(it);
  if (!fresh) return 0;
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& d : store_["devices"])
    if (number(d, "addr_id") != hubAddrId_) kept.append(d);
  store_["devices"] = kept;
  ++resets_;
  Json::Value changed;
  changed["type"] = 1;
  reports->push_back(changed);
  return 1;
}

// Under mutex_.
Json::Value ZWaveHandlers::progressLocked(int command, int state) const {
  Json::Value r;
  r["type"] = 3;
  r["addrId"] = hubAddrId_;
  r["data"]["command"] = command;
  r["data"]["commandStata"] = state;
  r["data"]["commandError"] = 0;
  return r;
}

bool ZWaveHandlers::pressToRemove(int deviceId) {
  std::vector<Json::Value> reports;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    Json::Value* d = deviceLocked(deviceId);
    if (!excluding_ || !d) return false;
    excluding_ = false;
    Json::Value deleted;
    deleted["type"] = 5;
    deleted["deviceId"] = deviceId;
    deleted["name"] = (*d)["name"];
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& other : store_["devices"])
      if (number(other, "id") != deviceId) kept.append(other);
    store_["devices"] = kept;
    reports.push_back(progressLocked(4, 7));
    reports.push_back(deleted);
  }
  push(reports);
  return true;
}

bool ZWaveHandlers::failExclusion() {
  Json::Value report;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!excluding_) return false;
    excluding_ = false;
    report = progressLocked(4, 8);
  }
  push({report});
  return true;
}

// Under mutex_. The check answers "works" (9) or "failed" (10); the
// removal takes out a failed node of this hub ({5,7} then "device
// deleted") and fails ({5,8}) for any other node.
void ZWaveHandlers::failedNodeLocked(uint8_t cmd, const Json::Value& body, std::vector<Json::Value>* reports) {
  Json::Value* node = nullptr;
  if (body.isObject() && body["nodeId"].isInt()) {
    for (Json::Value& d : store_["devices"])
      if (number(d, "node_id") == body["nodeId"].asInt() && number(d, "addr_id") == hubAddrId_) node = &d;
  }
  bool failed = node && (*node)["failed"].isBool() && (*node)["failed"].asBool();
  if (cmd == kCmdCheckFailed) {
    reports->push_back(progressLocked(6, failed ? 10 : 9));
    return;
  }
  if (!failed) {
    reports->push_back(progressLocked(5, 8));
    return;
  }
  Json::Value deleted;
  deleted["type"] = 5;
  deleted["deviceId"] = (*node)["id"];
  deleted["name"] = (*node)["name"];
  int id = number(*node, "id");
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& other : store_["devices"])
    if (number(other, "id") != id) kept.append(other);
  store_["devices"] = kept;
  reports->push_back(progressLocked(5, 7));
  reports->push_back(deleted);
}

bool ZWaveHandlers::setFailed(int deviceId, bool failed) {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* d = deviceLocked(deviceId);
  if (!d) return false;
  (*d)["failed"] = failed;
  return true;
}

int ZWaveHandlers::pressToInclude(const Json::Value& device) {
  std::vector<Json::Value> reports;
  int id = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!including_ || !device.isObject()) return 0;
    including_ = false;
    for (const Json::Value& d : store_["devices"]) id = std::max(id, number(d, "id"));
    ++id;
    Json::Value record = device;
    record["id"] = id;
    record["addr_id"] = hubAddrId_;
    record["parameters"]["isAddingNode"] = true;
    store_["devices"].append(record);
    Json::Value added;
    added["type"] = 4;
    added["deviceId"] = id;
    added["accountId"] = record["account_id"];
    added["addrId"] = hubAddrId_;
    added["hubId"] = record["hub_id"];
    added["controllerId"] = record["controller_id"];
    added["data"]["homeId"] = record["home_id"];
    added["data"]["nodeId"] = record["node_id"];
    reports.push_back(progressLocked(1, 7));
    reports.push_back(added);
  }
  push(reports);
  return id;
}

bool ZWaveHandlers::finishInterview(int deviceId, const Json::Value& ui) {
  Json::Value report;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    Json::Value* d = deviceLocked(deviceId);
    if (!d) return false;
    (*d)["parameters"]["isAddingNode"] = false;
    report["type"] = 7;
    report["deviceId"] = deviceId;
    report["ui"] = ui;
  }
  push({report});
  return true;
}

bool ZWaveHandlers::failInclusion() {
  Json::Value report;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!including_) return false;
    including_ = false;
    report = progressLocked(1, 8);
  }
  push({report});
  return true;
}

bool ZWaveHandlers::including() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return including_;
}

Json::Value ZWaveHandlers::device(int deviceId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const Json::Value* d = const_cast<ZWaveHandlers*>(this)->deviceLocked(deviceId);
  return d ? *d : Json::Value();
}

// The server keeps a device's name and custom configuration as the client
// sends them; a configuration that is not an object's text is refused.
void ZWaveHandlers::onSaveDevice(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  bool readable = frame.mode == kModeAes && body.isObject() && body["deviceId"].isInt() &&
                  body["name"].isString() && !body["name"].asString().empty() && body["customConfig"].isString();
  Json::Value config = readable ? parse(body["customConfig"].asString()) : Json::Value();
  Json::Value v = statusOf(0);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    Json::Value* d = config.isObject() ? deviceLocked(body["deviceId"].asInt()) : nullptr;
    if (d) {
      (*d)["name"] = body["name"];
      (*d)["custom_config"] = config;
      v = statusOf(1);
      v["deviceId"] = body["deviceId"];
      v["name"] = body["name"];
      v["customConfig"] = compact(config);
    }
  }
  peer_.reply(frame, compact(v));
  if (v["status"].asInt() != 1) return;
  Json::Value changed;
  changed["type"] = 6;
  changed["deviceId"] = body["deviceId"];
  pushReport(changed, -1);
}

bool ZWaveHandlers::excluding() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return excluding_;
}

void ZWaveHandlers::setCommandStatus(int s) {
  std::lock_guard<std::mutex> guard(mutex_);
  commandStatus_ = s;
}

int ZWaveHandlers::resets() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return resets_;
}

void ZWaveHandlers::onOfflineHub(const PeerFrame& frame) {
  if (frame.type == 0) peer_.reply(frame, compact(statusOf(0)));
}

void ZWaveHandlers::push(const std::vector<Json::Value>& reports) {
  for (const Json::Value& r : reports) pushReport(r, hubAddrId_);
}

void ZWaveHandlers::pushReport(const Json::Value& body, int sender) {
  for (const ConnInfo& conn : peer_.connections()) {
    if (conn.userId == userId_ && !conn.dataChannel) peer_.pushFrame(conn.id, kCmdReport, 0, compact(body), sender);
  }
}

void ZWaveHandlers::setEcho(int deviceId, bool echo) {
  std::lock_guard<std::mutex> guard(mutex_);
  noEcho_[deviceId] = !echo;
}

bool ZWaveHandlers::pushValue(int deviceId, int instance, int classId, int index) {
  Json::Value report;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    report = valueReportLocked(deviceId, instance, classId, index);
  }
  if (report.isNull()) return false;
  pushReport(report, hubAddrId_);
  return true;
}

bool ZWaveHandlers::changeValue(int deviceId, int instance, int classId, int index, const Json::Value& value) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    Json::Value* e = entryLocked(deviceId, instance, classId, index);
    if (!e) return false;
    (*e)["value"] = value;
  }
  return pushValue(deviceId, instance, classId, index);
}

Json::Value ZWaveHandlers::entry(int deviceId, int instance, int classId, int index) const {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* e = const_cast<ZWaveHandlers*>(this)->entryLocked(deviceId, instance, classId, index);
  return e ? *e : Json::Value();
}

std::vector<Json::Value> ZWaveHandlers::writes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return writes_;
}

std::vector<Json::Value> ZWaveHandlers::reads() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return reads_;
}

}  // namespace gatewaypeer
