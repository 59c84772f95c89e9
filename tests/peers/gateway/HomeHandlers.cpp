/*
 * Plays an account's server side and its devices for the tests. install() hooks handlers into the
 * peer, which runs them on its I/O thread while tests set state and read records from their own. A
 * handler parses the frame, checks its shape and often its mode, then answers from the camera and
 * hub lists or the JSON store. mutex_ guards that shared state: isDone and askedCamera expect it
 * held, while isGone takes it itself and must be called before the lock. Server answers leave
 * through reply(), a device's own through pushFrame() with the device's address as sender.
 */
#include "gateway/HomeHandlers.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "gateway/EventLog.h"
#include "gateway/PeerCommands.h"
#include "gateway/PeerJson.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdVersions = 8;
constexpr uint8_t kCmdAck = 14;
constexpr uint8_t kCmdCameraDelete = 33;
constexpr uint8_t kCmdCameraEdit = 34;
constexpr uint8_t kCmdCameraGet = 35;
constexpr uint8_t kCmdCameraList = 36;
constexpr uint8_t kCmdZWaveList = 150;
constexpr uint8_t kCmdDeviceCommand = 88;
constexpr uint8_t kCmdHubDelete = 113;
constexpr uint8_t kCmdHubInfo = 115;
constexpr uint8_t kCmdHubList = 116;
constexpr uint8_t kCmdMessages = 180;
constexpr int kCommandSdInfo = 6;
constexpr uint8_t kModePlain = 0xFD;
// The server's answer for a device it cannot reach.
constexpr int kCodeDeviceOffline = 37;

// The command numbers a played camera accepts; isWellFormedCommand refuses others before it looks
// at their fields. A new command has to be added here first, or it gets the "unknown command"
// answer.
bool isKnownCommand(int command) {
  return command == 1 || command == 2 || command == 3 || command == 4 || command == 6 || command == 7 ||
         command == 10;
}

// What a camera checks of a command body before it acts on it.
bool isWellFormedCommand(const Json::Value& body) {
  // The object test has to come first, since JsonCpp does not allow a lookup by key on an array, a
  // string or a number. A missing "command" reads as null, which fails isInt().
  if (!body.isObject() || !body["command"].isInt() || !isKnownCommand(body["command"].asInt())) return false;
  int command = body["command"].asInt();
  if (command == 1) return body["wifissid"].isString() && body["wifipassword"].isString();
  // Command 2 is valid in two forms: alone, or with a "url". {"command":2} passes as it is, but
  // once "url" is there, "downMd5" and "version_number" must be strings too.
  if (command == 2 && body.isMember("url")) {
    return body["url"].isString() && body["downMd5"].isString() && body["version_number"].isString();
  }
  return true;
}

}  // namespace

// Reads the fixture afresh and returns it by value, so what one test changes in its store does not
// reach another's.
Json::Value HomeHandlers::defaultStore() {
  std::string path = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/gateway/fixtures/home.json";
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(content);
}

// The camera and hub lists are copies of the account's, so edits, deletions and pushes change them
// here and leave the caller's JSON as it was.
HomeHandlers::HomeHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store)
    : peer_(peer),
      userId_(number(account, "userId")),
      cameras_(account["cameras"]),
      hubs_(account["hubs"]),
      store_(std::move(store)) {}

// Registers the server's commands, then the devices by address. The addresses are read once, from
// the lists as they stand at this call: a camera added later by serveCamera or pushCameraAdd gets
// no device handler from here.
void HomeHandlers::install() {
  peer_.setHandler(kCmdMessages, [this](GatewayPeer&, const PeerFrame& f) { onMessages(f); });
  peer_.setHandler(kCmdAck, [this](GatewayPeer&, const PeerFrame& f) { onAck(f); });
  peer_.setHandler(kCmdVersions, [this](GatewayPeer&, const PeerFrame& f) { onVersions(f); });
  peer_.setHandler(kCmdCameraList, [this](GatewayPeer&, const PeerFrame& f) { onCameraList(f); });
  peer_.setHandler(kCmdHubList, [this](GatewayPeer&, const PeerFrame& f) { onHubList(f); });
  peer_.setHandler(kCmdHubUpdate, [this](GatewayPeer&, const PeerFrame& f) { onHubUpdate(f); });
  peer_.setHandler(kCmdCameraGet, [this](GatewayPeer&, const PeerFrame& f) { onCameraGet(f); });
  peer_.setHandler(kCmdCameraDelete, [this](GatewayPeer&, const PeerFrame& f) { onCameraDelete(f); });
  peer_.setHandler(kCmdCameraEdit, [this](GatewayPeer&, const PeerFrame& f) { onServerCameraEdit(f); });
  peer_.setHandler(kCmdHubInfo, [this](GatewayPeer&, const PeerFrame& f) { onHubInfo(f); });
  peer_.setHandler(kCmdHubDelete, [this](GatewayPeer&, const PeerFrame& f) { onHubDelete(f); });
  peer_.setHandler(kCmdDeviceCheck, [this](GatewayPeer&, const PeerFrame& f) { onDeviceCheck(f); });
  peer_.setHandler(kCmdEvents, [this](GatewayPeer&, const PeerFrame& f) { onEvents(f); });
  peer_.setHandler(kCmdDriveTokens, [this](GatewayPeer&, const PeerFrame& f) { onDriveTokens(f); });
  peer_.setHandler(kCmdZWaveList, [this](GatewayPeer&, const PeerFrame& f) {
    peer_.reply(f, R"({"status":1,"list":[]})");
  });
  // Taken before the lists are walked, because the handlers registered above may already be
  // running on the I/O thread and changing them.
  std::lock_guard<std::mutex> guard(mutex_);
  // The service's own cameras answer at their addresses; IP cameras sit
  // behind their hub, whose address is the hub's.
  for (const Json::Value& camera : cameras_) {
    int addrId = number(camera, "addr_id");
    if (addrId <= 0 || number(camera, "type") != 1) continue;
    peer_.setDeviceHandler(addrId, [this, addrId](GatewayPeer&, const PeerFrame& f) { onDeviceCommand(addrId, f); });
  }
  for (const Json::Value& hub : hubs_) {
    int addrId = number(hub, "addr_id");
    if (addrId <= 0) continue;
    // Added rather than set, because other parts of the hub can listen at the same address.
    // onHubDevice therefore keeps quiet about frames that are not its own.
    peer_.addDeviceHandler(addrId, [this, addrId](GatewayPeer&, const PeerFrame& f) { onHubDevice(addrId, f); });
  }
}

// Call with mutex_ held. Only "done" finishes a message; after "ok" or "later" it still counts as
// open and is offered again by "latest".
bool HomeHandlers::isDone(int newsId) const {
  for (const Json::Value& ack : acks_) {
    if (number(ack, "news_id") == newsId && text(ack, "action") == "done") return true;
  }
  return false;
}

// Mode 0xFF only, as the real server takes this request.
void HomeHandlers::onMessages(const PeerFrame& frame) {
  Json::Value request = parse(frame.payload);
  std::string type = text(request, "type");
  if (frame.mode != 0xFF || (type != "list" && type != "latest")) {
    peer_.reply(frame, compact(refusal("unknown request")));
    return;
  }
  Json::Value v;
  v["status"] = 1;
  v["type"] = type;
  v["list"] = Json::Value(Json::arrayValue);
  std::lock_guard<std::mutex> guard(mutex_);
  for (const Json::Value& message : store_["messages"]) {
    // "latest" gives at most one message, the first in store order that is not done. With ids 5, 7
    // and 9 and 5 done, it returns only 7, while "list" returns the three of them. When none is
    // open the answer is still status 1, with an empty list.
    if (type == "latest" && isDone(number(message, "id"))) continue;
    v["list"].append(message);
    if (type == "latest") break;
  }
  peer_.reply(frame, compact(v));
}

// The server answers no acknowledgement; a malformed one is only counted.
void HomeHandlers::onAck(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  std::lock_guard<std::mutex> guard(mutex_);
  // The order of the tests matters: body[0] may be looked at only once the body is known to be an
  // array of exactly one element, and its keys only once that element is an object.
  bool wellFormed = frame.mode == 0xFE && body.isArray() && body.size() == 1 && body[0].isObject() &&
                    body[0]["news_id"].isInt() && body[0]["action"].isString();
  // A malformed body becomes an empty action, so it falls into the same refusal as an unknown
  // word.
  std::string action = wellFormed ? body[0]["action"].asString() : "";
  if (action != "done" && action != "ok" && action != "later") {
    ++refusedAcks_;
    return;
  }
  acks_.push_back(body[0]);
  saveAcksLocked();
}

// Loads earlier acknowledgements and names the file for later saves, so messages done in one run
// stay done in the next. Records are appended to what is already in memory, so loading the same
// file twice doubles them. A file that does not exist yet adds nothing.
void HomeHandlers::keepAcksIn(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  ackFile_ = path;
  std::ifstream in(path);
  int newsId = 0;
  std::string action;
  // One record is a number and a word, for example "5 done". Splitting on white space works
  // because onAck lets through only "done", "ok" and "later". Reading stops at the first record
  // that does not fit.
  while (in >> newsId >> action) {
    Json::Value ack;
    ack["news_id"] = newsId;
    ack["action"] = action;
    acks_.push_back(ack);
  }
}

// Under mutex_.
void HomeHandlers::saveAcksLocked() const {
  // Without keepAcksIn there is no file, and the acknowledgements live in memory only.
  if (ackFile_.empty()) return;
  std::string tmp = ackFile_ + ".tmp";
  {
    // The whole list is written to a second file, which then takes the real one's place, so the
    // kept file is not rewritten in place. The inner block closes the stream first; a rename
    // before that could move a file whose last lines are still buffered.
    std::ofstream out(tmp, std::ios::trunc);
    for (const Json::Value& ack : acks_) out << number(ack, "news_id") << " " << text(ack, "action") << "\n";
  }
  std::rename(tmp.c_str(), ackFile_.c_str());
}

// {} or {"type":""}: every model's latest version (the login's question);
// {"type": model}: that model's entries, with where to fetch them.
void HomeHandlers::onVersions(const PeerFrame& frame) {
  Json::Value request = parse(frame.payload);
  std::string model = text(request, "type");
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  v["type"] = model;
  v["versions"] = Json::Value(Json::arrayValue);
  std::lock_guard<std::mutex> guard(mutex_);
  for (const Json::Value& entry : store_["firmware"]) {
    // A model with no entry gives status 1 and an empty "versions", not a refusal.
    if (model.empty() || text(entry, "type") == model) v["versions"].append(entry);
  }
  peer_.reply(frame, compact(v));
}

// Sends the list as it stands now, so an edit, deletion or push handled before shows up in the
// next answer.
void HomeHandlers::onCameraList(const PeerFrame& frame) {
  Json::Value v;
  v["status"] = 1;
  std::lock_guard<std::mutex> guard(mutex_);
  v["list"] = cameras_;
  peer_.reply(frame, compact(v));
}

void HomeHandlers::onHubList(const PeerFrame& frame) {
  Json::Value v;
  v["status"] = 1;
  std::lock_guard<std::mutex> guard(mutex_);
  v["list"] = hubs_;
  peer_.reply(frame, compact(v));
}

// A hub's new name and parameters ("ftpUrl" among them), under the session
// key only; the parameters are a JSON object's text, as the lists carry them.
void HomeHandlers::onHubUpdate(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  // The null singleton stands in when the body is not an object, because a lookup by key there is
  // not allowed. It then fails isString() below, and the request is refused like other malformed
  // ones.
  const Json::Value& parameters = body.isObject() ? body["parameters"] : Json::Value::nullSingleton();
  // "parameters" is JSON inside a string, such as "{\"ftpUrl\":\"x\"}". It is parsed only to prove
  // that it holds an object; the text itself is what gets stored.
  bool wellFormed = frame.mode == kModeAes && body.isObject() && body["hubId"].isInt() && body["name"].isString() &&
                    parameters.isString() && parse(parameters.asString()).isObject();
  // The refusal is the starting value and only a match replaces it, so an unencrypted request, a
  // malformed one and an unknown id get the same answer.
  Json::Value v = refusal("The hub does not exist.");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (Json::Value& hub : hubs_) {
      if (!wellFormed || number(hub, "id") != body["hubId"].asInt()) continue;
      hub["name"] = body["name"];
      hub["parameters"] = parameters;
      v = Json::Value();
      v["status"] = 1;
    }
  }
  peer_.reply(frame, compact(v));
}

// Under mutex_: the hub a request names by "hubId", or -1.
int HomeHandlers::hubIndexLocked(const Json::Value& body) const {
  if (!body.isObject() || !body["hubId"].isIntegral()) return -1;
  for (Json::ArrayIndex i = 0; i < hubs_.size(); ++i) {
    if (number(hubs_[i], "id") == body["hubId"].asInt()) return static_cast<int>(i);
  }
  return -1;
}

void HomeHandlers::onHubInfo(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  Json::Value v = refusal("The hub does not exist.");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The mode is tested before the lookup, so an unencrypted request learns nothing about which
    // hubs exist.
    int index = frame.mode == kModeAes ? hubIndexLocked(body) : -1;
    if (index >= 0) {
      v = Json::Value();
      v["status"] = 1;
      v["info"] = hubs_[static_cast<Json::ArrayIndex>(index)];
    }
  }
  peer_.reply(frame, compact(v));
}

// The server refuses to delete a hub that cameras still sit behind.
void HomeHandlers::onHubDelete(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  Json::Value v = refusal("The hub does not exist.");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    int index = frame.mode == kModeAes ? hubIndexLocked(body) : -1;
    if (index >= 0) {
      int addrId = number(hubs_[static_cast<Json::ArrayIndex>(index)], "addr_id");
      bool attached = false;
      // A camera behind a hub carries the hub's address: with the hub at 412, a camera whose
      // addr_id is 412 blocks the deletion. The addrId > 0 test keeps a hub and a camera that both
      // hold 0 from counting as attached.
      for (const Json::Value& camera : cameras_) attached = attached || (addrId > 0 && number(camera, "addr_id") == addrId);
      if (attached) {
        v = refusal("Please delete the cameras of this hub first.");
      } else {
        Json::Value removed;
        // Later hubs move down one place here, so index must not be used after this call.
        hubs_.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
        v = Json::Value();
        v["status"] = 1;
      }
    }
  }
  peer_.reply(frame, compact(v));
}

// A hub of the account: a viewer's update reaches it plain and it answers
// from its own address; it takes only its own record.
void HomeHandlers::onHubDevice(int addrId, const PeerFrame& frame) {
  if (frame.cmd != kCmdHubUpdate || frame.type != 0 || frame.mode != kModePlain) return;
  // Asked before the lock below, because isGone takes mutex_ itself and a std::mutex cannot be
  // locked twice by one thread. The refusal comes from the server, not from the hub's address, and
  // the update is not recorded.
  if (isGone(addrId)) {
    Json::Value v = refusal("The device is offline.");
    v["code"] = kCodeDeviceOffline;
    peer_.reply(frame, compact(v));
    return;
  }
  Json::Value body = parse(frame.payload);
  Json::Value v = refusal("Bad hub update.");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Recorded before the checks and before the silence, so a test can see an update that was
    // refused or left unanswered. It also keeps the body as it came: lookups by key on a non-const
    // value add missing members as null.
    hubUpdates_[addrId].push_back(body);
    if (silent_[addrId]) return;
    int index = hubIndexLocked(body);
    const Json::Value& parameters = body.isObject() ? body["parameters"] : Json::Value::nullSingleton();
    // The id has to belong to the hub at this very address; an update naming another hub of the
    // account is refused here.
    if (index >= 0 && number(hubs_[static_cast<Json::ArrayIndex>(index)], "addr_id") == addrId &&
        body["name"].isString() && parameters.isString() && parse(parameters.asString()).isObject()) {
      Json::Value& hub = hubs_[static_cast<Json::ArrayIndex>(index)];
      hub["name"] = body["name"];
      hub["parameters"] = parameters;
      v = Json::Value();
      v["status"] = 1;
    }
  }
  // Type 1 with the request's sequence lets the asker match the answer, and the sender is the
  // hub's address where reply() would give the server's.
  peer_.pushFrame(frame.connId, kCmdHubUpdate, 1, compact(v), addrId, frame.seq);
}

// A copy, in order of arrival, with refused and unanswered updates among them. An address that got
// none gives an empty vector.
std::vector<Json::Value> HomeHandlers::hubUpdates(int addrId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = hubUpdates_.find(addrId);
  return it == hubUpdates_.end() ? std::vector<Json::Value>() : it->second;
}

Json::Value HomeHandlers::hubs() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return hubs_;
}

// A day page of the account's events. A body without a date is refused as
// the server does.
void HomeHandlers::onEvents(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  // The camera screen's form: one camera of the account, a time range.
  if (EventLog::isRangeRequest(body)) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A range request that is not encrypted or names no camera of the account is not answered
    // here. It goes on to the day-page check, and the lock is released at the end of this block,
    // so the later one can be taken.
    if (askedCamera(frame) >= 0) {
      eventRequests_.push_back(body);
      peer_.reply(frame, compact(EventLog::rangePage(store_["events"], body)));
      return;
    }
  }
  if (frame.mode != kModeAes || !EventLog::isDayRequest(body)) {
    Json::Value v = refusal("Bad event request.");
    // Echoed so the asking screen can tell which of its queries failed.
    if (body.isObject()) {
      for (const char* key : {"cameraId", "tag", "from", "to"})
        if (body.isMember(key)) v[key] = body[key];
    }
    peer_.reply(frame, compact(v));
    return;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  // Only requests that get a page are recorded; refused ones do not appear in eventRequests().
  eventRequests_.push_back(body);
  peer_.reply(frame, compact(EventLog::dayPage(store_["events"], body)));
}

std::vector<Json::Value> HomeHandlers::eventRequests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return eventRequests_;
}

// The server answers only encrypted requests naming a camera of the account.
int HomeHandlers::askedCamera(const PeerFrame& frame) const {
  if (frame.mode != kModeAes) return -1;
  Json::Value body = parse(frame.payload);
  if (!body.isObject() || !body["cameraId"].isIntegral()) return -1;
  int id = body["cameraId"].asInt();
  for (Json::ArrayIndex i = 0; i < cameras_.size(); ++i) {
    if (number(cameras_[i], "id") == id) return static_cast<int>(i);
  }
  return -1;
}

void HomeHandlers::onCameraGet(const PeerFrame& frame) {
  Json::Value v;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    int index = askedCamera(frame);
    if (index < 0) {
      v = refusal("The camera does not exist.");
    } else {
      v["status"] = 1;
      v["info"] = cameras_[index];
    }
  }
  peer_.reply(frame, compact(v));
}

void HomeHandlers::onCameraDelete(const PeerFrame& frame) {
  Json::Value v;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    int index = askedCamera(frame);
    if (index < 0) {
      v = refusal("The camera does not exist.");
    } else {
      Json::Value removed;
      // Cameras after this one move down a place, so index is spent once this has run.
      cameras_.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
      v["status"] = 1;
    }
  }
  peer_.reply(frame, compact(v));
}

// A camera of the account that answers commands is in camera mode (2).
void HomeHandlers::onDeviceCheck(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  Json::Value v = refusal("The device is offline.");
  if (frame.mode == kModeAes && body.isObject() && body["addrId"].isIntegral()) {
    int addrId = body["addrId"].asInt();
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Json::Value& camera : cameras_) {
      // A camera set silent counts as offline here, in line with its leaving commands unanswered.
      // An address with no camera keeps the refusal from above.
      if (number(camera, "addr_id") != addrId || silent_[addrId]) continue;
      v = Json::Value();
      v["status"] = 1;
      v["mode"] = 2;
    }
  }
  peer_.reply(frame, compact(v));
}

// The camera takes an edit of its own record, sent plain, and keeps it.
void HomeHandlers::onCameraEdit(int addrId, const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  Json::Value v = refusal("Bad camera edit.");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    edits_[addrId].push_back(body);
    if (silent_[addrId]) return;
    for (Json::Value& camera : cameras_) {
      // Address and id must both fit: cameras behind one hub share an address, and only the one
      // whose id is named may change.
      if (number(camera, "addr_id") != addrId || !body.isObject() || !body["cameraId"].isIntegral() ||
          body["cameraId"].asInt() != number(camera, "id") || !body["name"].isString() ||
          !body["parameters"].isString() || !parse(body["parameters"].asString()).isObject())
        continue;
      camera["name"] = body["name"];
      camera["parameters"] = body["parameters"];
      v = Json::Value();
      v["status"] = 1;
    }
  }
  peer_.pushFrame(frame.connId, kCmdCameraEdit, 1, compact(v), addrId, frame.seq);
}

// The server keeps an edit of a camera of the account under the session
// key: the record's fields the form sends, with the parameters as a JSON
// object's text and real ports.
void HomeHandlers::onServerCameraEdit(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  Json::Value v = refusal("The camera does not exist.");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Kept before the checks, so serverCameraEdits() also shows the refused edits.
    serverEdits_.push_back(body);
    int index = askedCamera(frame);
    // Whole numbers from 0 to 65535: 554 passes, 70000 and the string "554" do not. isIntegral()
    // goes first so that asInt() is not tried on a string.
    auto isPort = [](const Json::Value& p) { return p.isIntegral() && p.asInt() >= 0 && p.asInt() <= 65535; };
    // index >= 0 leads the chain because askedCamera has then shown the body to be an object,
    // which the lookups by key need.
    bool wellFormed = index >= 0 && body["name"].isString() && !body["name"].asString().empty() &&
                      body["parameters"].isString() && parse(body["parameters"].asString()).isObject() &&
                      body["username"].isString() && body["password"].isString() && body["ip_address"].isString() &&
                      isPort(body["rtsp_port"]) && isPort(body["http_port"]) && body["hub_id"].isIntegral();
    // Two refusals: a camera that was not found keeps "does not exist", while one that was found
    // but came with bad fields gets this one.
    if (index >= 0 && !wellFormed) v = refusal("Bad camera edit.");
    if (wellFormed) {
      Json::Value& camera = cameras_[static_cast<Json::ArrayIndex>(index)];
      // Only the named keys are copied, so an edit cannot change the record's id, addr_id or type,
      // whatever else the body holds.
      for (const char* key : {"name", "username", "password", "ip_address", "rtsp_port", "http_port", "hub_id",
                              "parameters"}) {
        camera[key] = body[key];
      }
      v = Json::Value();
      v["status"] = 1;
    }
  }
  peer_.reply(frame, compact(v));
}

std::vector<Json::Value> HomeHandlers::serverCameraEdits() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return serverEdits_;
}

std::vector<Json::Value> HomeHandlers::cameraEdits(int addrId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = edits_.find(addrId);
  return it == edits_.end() ? std::vector<Json::Value>() : it->second;
}

// A camera of the account: it takes only plain commands it knows, and
// answers from its own address.
void HomeHandlers::onDeviceCommand(int addrId, const PeerFrame& frame) {
  // Only requests (type 0) are refused this way, whatever their command. This runs before the
  // lock, since isGone takes mutex_ itself, and the command does not reach deviceCommands().
  if (frame.type == 0 && isGone(addrId)) {
    Json::Value v = refusal("The device is offline.");
    v["code"] = kCodeDeviceOffline;
    peer_.reply(frame, compact(v));
    return;
  }
  if (frame.cmd == kCmdCameraEdit && frame.type == 0 && frame.mode == kModePlain) {
    onCameraEdit(addrId, frame);
    return;
  }
  if (frame.cmd != kCmdDeviceCommand || frame.type != 0 || frame.mode != kModePlain) return;
  Json::Value body = parse(frame.payload);
  Json::Value answer;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    commands_[addrId].push_back(body);
    if (silent_[addrId]) return;
    if (!isWellFormedCommand(body)) {
      // The refusal carries command 0 in place of the number that was asked.
      answer["command"] = 0;
      answer["status"] = 1;
      answer["message"] = "unknown command";
    } else {
      int command = body["command"].asInt();
      auto it = answers_[addrId].find(command);
      // A card's figures sit at fixed places of the camera's text.
      std::string figures = command == kCommandSdInfo ? text(store_, "sdCardMessage") : "";
      answer["command"] = command;
      // Without a set answer a command gets status 1 and an empty message, or the store's card
      // text for kCommandSdInfo. After setCameraAnswer(12, 6, 0, "none"), command 6 at address 12
      // gives status 0 and "none", while command 7 there still gives status 1.
      answer["status"] = it == answers_[addrId].end() ? 1 : it->second.first;
      answer["message"] = it == answers_[addrId].end() ? figures : it->second.second;
    }
  }
  peer_.pushFrame(frame.connId, kCmdDeviceCommand, 1, compact(answer), addrId, frame.seq);
}

// Replaces an earlier answer for the same address and command, and stays in force for later
// requests until it is set again.
void HomeHandlers::setCameraAnswer(int addrId, int command, int status, const std::string& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  answers_[addrId][command] = {status, message};
}

// A silent device still receives and records what it is sent but does not answer, so the asker
// runs into its own timeout. The flag goes by address, so it works for a hub as well.
void HomeHandlers::setCameraSilent(int addrId, bool silent) {
  std::lock_guard<std::mutex> guard(mutex_);
  silent_[addrId] = silent;
}

// Unlike silence, this gets the asker an immediate refusal from the server with
// kCodeDeviceOffline, and nothing is recorded. It also goes by address, for cameras and hubs.
void HomeHandlers::setCameraGone(int addrId, bool gone) {
  std::lock_guard<std::mutex> guard(mutex_);
  gone_[addrId] = gone;
}

bool HomeHandlers::isGone(int addrId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = gone_.find(addrId);
  return it != gone_.end() && it->second;
}

// Sends a command answer that no request led to: the type is 1, as in a real one, but the sequence
// is the default 0. It goes to the account's logged-in connections, data channels left out.
void HomeHandlers::sendUnaskedReply(int addrId, int command, int status) {
  Json::Value answer;
  answer["command"] = command;
  answer["status"] = status;
  answer["message"] = "";
  for (const ConnInfo& conn : peer_.connections()) {
    if (conn.userId == userId_ && !conn.dataChannel) {
      peer_.pushFrame(conn.id, kCmdDeviceCommand, 1, compact(answer), addrId);
    }
  }
}

// Works on a snapshot of the connections. The callers here change the lists under mutex_ and let
// go of it before they call this.
void HomeHandlers::push(const std::string& type, const Json::Value& info) {
  Json::Value v;
  v["type"] = type;
  v["info"] = info;
  for (const ConnInfo& conn : peer_.connections()) {
    if (conn.userId == userId_ && !conn.dataChannel) peer_.pushFrame(conn.id, kCmdBroadcast, 0, compact(v));
  }
}

// The list is changed before the push goes out, so a client that answers the news by asking for
// the list finds the camera in it. The record is appended without a search for its id; serveCamera
// is the one that replaces.
void HomeHandlers::pushCameraAdd(const Json::Value& camera) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    cameras_.append(camera);
  }
  push("camera add", camera);
}

void HomeHandlers::pushCameraEdit(const Json::Value& camera) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    for (Json::Value& existing : cameras_) {
      // The whole record is replaced, so a field absent from the new one is lost. An unknown id
      // leaves the list alone, yet the push is still sent.
      if (number(existing, "id") == number(camera, "id")) existing = camera;
    }
  }
  push("camera edit", camera);
}

// Changes what the server answers without telling the clients, who see it at their next request.
// For a camera whose address should take commands, call this before install().
void HomeHandlers::serveCamera(const Json::Value& camera) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (Json::Value& existing : cameras_) {
    if (number(existing, "id") == number(camera, "id")) {
      existing = camera;
      return;
    }
  }
  cameras_.append(camera);
}

void HomeHandlers::pushCameraRemove(int cameraId) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Starts as an array so that removing the last camera leaves [] in the list answer, not null.
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& existing : cameras_) {
      if (number(existing, "id") != cameraId) kept.append(existing);
    }
    cameras_ = kept;
  }
  Json::Value info;
  info["id"] = cameraId;
  push("camera remove", info);
}

// The account's Google Drive access, asked with {} under the session key:
// the tokens while the account has linked its Drive, else the plain "no".
void HomeHandlers::onDriveTokens(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  Json::Value v = refusal("Bad request.");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Counted before the checks, so driveRequests() includes refused requests.
    ++driveRequests_;
    const Json::Value& drive = store_["drive"];
    // empty() is also true for null and for [], so isObject() is needed to take {} alone.
    if (frame.mode == kModeAes && body.isObject() && body.empty()) {
      v = refusal("Google Drive is not linked.");
      if (driveLinked_ && drive.isObject()) {
        v = Json::Value();
        v["status"] = 1;
        for (const char* key : {"accessToken", "refreshToken", "folderId"}) v[key] = drive[key];
      }
    }
  }
  peer_.reply(frame, compact(v));
}

// Takes effect from the next token request; no push tells the clients. Linking also needs a
// "drive" object in the store, or the answer stays "not linked".
void HomeHandlers::setDriveLinked(bool linked) {
  std::lock_guard<std::mutex> guard(mutex_);
  driveLinked_ = linked;
}

int HomeHandlers::driveRequests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return driveRequests_;
}

std::vector<Json::Value> HomeHandlers::deviceCommands(int addrId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = commands_.find(addrId);
  return it == commands_.end() ? std::vector<Json::Value>() : it->second;
}

// Includes those keepAcksIn loaded from its file, in the order they were added.
std::vector<Json::Value> HomeHandlers::acks() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return acks_;
}

int HomeHandlers::refusedAcks() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return refusedAcks_;
}

Json::Value HomeHandlers::cameras() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return cameras_;
}

}  // namespace gatewaypeer
