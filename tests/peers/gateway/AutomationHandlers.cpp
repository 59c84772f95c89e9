/*
 * Answers the scene, trigger and schedule commands of one account from JSON arrays held in memory.
 * install() registers one lambda per command, and on() wraps each so that the session is checked
 * first, then the body parsed and the action run under mutex_; the answer leaves once that lock is
 * released. The private action methods therefore take no lock themselves, while the public
 * accessors lock and return copies. Scenes, triggers and schedules draw their ids from one
 * counter, and a successful schedule change is also pushed to the account's other connections.
 */
#include "gateway/AutomationHandlers.h"

#include <fstream>
#include <iterator>

#include "gateway/PeerCommands.h"
#include "gateway/PeerJson.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdScheduleAdd = 96;
constexpr uint8_t kCmdSceneRun = 97;
constexpr uint8_t kCmdSceneGet = 98;
constexpr uint8_t kCmdScheduleChange = 99;
constexpr uint8_t kCmdScheduleDelete = 100;
constexpr uint8_t kCmdSceneAdd = 101;
constexpr uint8_t kCmdScheduleList = 102;
constexpr uint8_t kCmdSceneChange = 103;
constexpr uint8_t kCmdSceneDelete = 104;
constexpr uint8_t kCmdTriggerAdd = 105;
constexpr uint8_t kCmdTriggerGet = 106;
constexpr uint8_t kCmdTriggerChange = 107;
constexpr uint8_t kCmdTriggerDelete = 108;
constexpr int kSecurityAction = 1;
constexpr int kDeviceAction = 2;

Json::Value statusOk() {
  Json::Value v;
  v["status"] = 1;
  return v;
}

// A whole non-negative number, as ids come; -1 for anything else.
int idOf(const Json::Value& body, const char* key) {
  // Tested first because jsoncpp raises an error when isMember is asked of a number, text or
  // array. The -1 goes straight on to indexOf or cameraKnown, where it finds no record with an
  // ordinary id.
  if (!body.isObject() || !body.isMember(key)) return -1;
  const Json::Value& v = body[key];
  if (v.isInt() && v.asInt() >= 0) return v.asInt();
  if (v.isUInt() && v.asUInt() <= 0x7fffffffu) return static_cast<int>(v.asUInt());
  return -1;
}

bool hasText(const Json::Value& body, const char* key) {
  // A missing key reads as null on a const value, and isString turns null down, so absent,
  // non-text and empty all give false.
  return body.isObject() && body[key].isString() && !body[key].asString().empty();
}

// "HHMM" from "0000" to "2400".
bool isTimeText(const Json::Value& v) {
  if (!v.isString() || v.asString().size() != 4) return false;
  for (char c : v.asString())
    if (c < '0' || c > '9') return false;
  // Both halves are certain to be digits here, so stoi cannot throw. "2400" gives 24 and 0 and
  // passes as the end of the day; "2401" and "1260" do not.
  int hours = std::stoi(v.asString().substr(0, 2));
  int minutes = std::stoi(v.asString().substr(2));
  return minutes < 60 && (hours < 24 || (hours == 24 && minutes == 0));
}

}  // namespace

Json::Value AutomationHandlers::defaultStore() {
  std::string path = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/gateway/fixtures/automation.json";
  // A file that cannot be opened raises nothing here: content stays empty and parse is handed an
  // empty text.
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(content);
}

// Scenes and triggers come from the store, cameras and schedules from the account. A list that is
// missing or no array starts as an empty array, so that size, append and removeIndex later work on
// one.
AutomationHandlers::AutomationHandlers(GatewayPeer& peer, const Json::Value& account, const Json::Value& store)
    : peer_(peer),
      userId_(number(account, "userId")),
      accountId_(number(account["userInfo"], "account_id")),
      cameras_(account["cameras"]),
      scenes_(store["scenes"].isArray() ? store["scenes"] : Json::Value(Json::arrayValue)),
      triggers_(store["triggers"].isArray() ? store["triggers"] : Json::Value(Json::arrayValue)),
      schedules_(account["schedules"].isArray() ? account["schedules"] : Json::Value(Json::arrayValue)) {}

// Create and change share one method, told apart by the bool. The peer keeps lambdas that hold
// this, so the object has to stay alive as long as the peer can still dispatch these commands.
void AutomationHandlers::install() {
  on(kCmdSceneGet, [this](const Json::Value& b) { return sceneList(b); });
  on(kCmdSceneRun, [this](const Json::Value& b) { return runScene(b); });
  on(kCmdSceneAdd, [this](const Json::Value& b) { return saveScene(b, false); });
  on(kCmdSceneChange, [this](const Json::Value& b) { return saveScene(b, true); });
  on(kCmdSceneDelete, [this](const Json::Value& b) { return deleteScene(b); });
  on(kCmdTriggerGet, [this](const Json::Value& b) { return triggerList(b); });
  on(kCmdTriggerAdd, [this](const Json::Value& b) { return saveTrigger(b, false); });
  on(kCmdTriggerChange, [this](const Json::Value& b) { return saveTrigger(b, true); });
  on(kCmdTriggerDelete, [this](const Json::Value& b) { return deleteTrigger(b); });
  on(kCmdScheduleList, [this](const Json::Value&) { return scheduleList(); });
  on(kCmdScheduleAdd, [this](const Json::Value& b) { return saveSchedule(b, false); });
  on(kCmdScheduleChange, [this](const Json::Value& b) { return saveSchedule(b, true); });
  on(kCmdScheduleDelete, [this](const Json::Value& b) { return deleteSchedule(b); });
}

void AutomationHandlers::on(uint8_t cmd, Action action) {
  peer_.setHandler(cmd, [this, cmd, action](GatewayPeer&, const PeerFrame& frame) {
    Json::Value answer;
    // sessionUser asks the peer, which takes its own lock, so this happens before mutex_ is taken.
    // A connection that has gone meanwhile gives user 0.
    if (frame.mode != kModeAes || sessionUser(frame) != userId_) {
      answer = refusal("Not signed in.");
    } else {
      Json::Value body = parse(frame.payload);
      std::lock_guard<std::mutex> guard(mutex_);
      // A set refusal comes ahead of the body check, so even a malformed body gets the message a
      // test has chosen.
      if (!refusal_.empty()) {
        answer = refusal(refusal_);
      } else if (!body.isObject()) {
        answer = refusal("Bad request.");
      } else {
        answer = action(body);
      }
      // The action has already recorded the run, and just its answer is kept back. The flag serves
      // one run, and a run refused for its body or its scene uses it up too; one turned away for
      // its session does not get here.
      if (cmd == kCmdSceneRun && holdNextRun_) {
        holdNextRun_ = false;
        heldRun_ = HeldReply{frame, compact(answer)};
        return;
      }
    }
    peer_.reply(frame, compact(answer));
    // As the server does, a changed schedule reaches every client of the
    // account: the change itself, then the whole list.
    bool scheduleChange = cmd == kCmdScheduleAdd || cmd == kCmdScheduleChange || cmd == kCmdScheduleDelete;
    // A refused change has altered nothing and is not announced. The reply was queued first, so
    // the client that asked gets its answer ahead of the two pushes.
    if (scheduleChange && number(answer, "status") == 1) pushScheduleChange();
  });
}

// Both texts are made under one lock, so the change and the list describe the same state. Sending
// follows outside it, as each pushFrame takes the peer's lock.
void AutomationHandlers::pushScheduleChange() {
  std::string broadcast;
  std::string list;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    broadcast = compact(scheduleBroadcast_);
    list = compact(scheduleList());
  }
  for (const ConnInfo& conn : peer_.connections()) {
    // A data channel carries the user id of its session after its login, so without the second
    // test a client would be sent to on both of its connections.
    if (conn.userId != userId_ || conn.dataChannel) continue;
    peer_.pushFrame(conn.id, kCmdBroadcast, 0, broadcast);
    peer_.pushFrame(conn.id, kCmdScheduleList, 0, list);
  }
}

int AutomationHandlers::sessionUser(const PeerFrame& frame) const {
  for (const ConnInfo& conn : peer_.connections()) {
    if (conn.id == frame.connId) return conn.userId;
  }
  return 0;
}

// The check is called from the actions while mutex_ is held. It must not call this object's public
// methods, since std::mutex cannot be taken twice by one thread.
void AutomationHandlers::setDeviceCheck(std::function<bool(int)> check) {
  std::lock_guard<std::mutex> guard(mutex_);
  deviceCheck_ = std::move(check);
}

void AutomationHandlers::setRefusal(const std::string& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  refusal_ = message;
}

// The copy lets a test walk the list while the I/O thread goes on changing the store.
Json::Value AutomationHandlers::scenes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return scenes_;
}

Json::Value AutomationHandlers::triggers() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return triggers_;
}

Json::Value AutomationHandlers::schedules() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return schedules_;
}

std::vector<int> AutomationHandlers::runs() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return runs_;
}

void AutomationHandlers::holdNextRunReply() {
  std::lock_guard<std::mutex> guard(mutex_);
  holdNextRun_ = true;
}

bool AutomationHandlers::releaseRunReply() {
  std::optional<HeldReply> held;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The swap takes the answer out, so a second call finds nothing and returns false. If the
    // client has disconnected by now, peer_.reply drops the answer and this still returns true.
    held.swap(heldRun_);
  }
  if (!held) return false;
  peer_.reply(held->request, held->answer);
  return true;
}

// An empty std::function tests false, so with no check set a device is unknown instead of the call
// throwing.
bool AutomationHandlers::deviceKnown(int id) const { return deviceCheck_ && deviceCheck_(id); }

bool AutomationHandlers::cameraKnown(int id) const {
  for (const Json::Value& camera : cameras_)
    if (number(camera, "id") == id) return true;
  return false;
}

// The position holds until the next removal from the list, so callers look it up and use it under
// the same lock.
int AutomationHandlers::indexOf(const Json::Value& list, int id) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i)
    if (number(list[i], "id") == id) return static_cast<int>(i);
  return -1;
}

// --- Scenes ------------------------------------------------------------------

Json::Value AutomationHandlers::sceneList(const Json::Value& body) const {
  // Only a missing sceneId asks for the whole list. One that is present but malformed becomes -1
  // and is refused, not answered with the list.
  if (!body.isMember("sceneId")) {
    Json::Value v = statusOk();
    v["sceneList"] = scenes_;
    return v;
  }
  int index = indexOf(scenes_, idOf(body, "sceneId"));
  if (index < 0) return refusal("The scene does not exist.");
  Json::Value v = statusOk();
  v["sceneInfo"] = scenes_[index];
  return v;
}

Json::Value AutomationHandlers::runScene(const Json::Value& body) {
  int id = idOf(body, "sceneId");
  // Nothing is carried out beyond noting the id, and the test comes first, so runs() lists
  // accepted runs only.
  if (indexOf(scenes_, id) < 0) return refusal("The scene does not exist.");
  runs_.push_back(id);
  return statusOk();
}

// The reason a scene's action list is refused, "" when it is taken.
std::string AutomationHandlers::sceneProblem(const Json::Value& actions) const {
  if (!actions.isArray() || actions.empty()) return "A scene needs at least one action.";
  int security = 0;
  for (const Json::Value& action : actions) {
    if (!action.isObject() || !action["type"].isInt()) return "Bad action.";
    int type = action["type"].asInt();
    if (type == kSecurityAction) {
      int level = number(action["operation"], "arm_level");
      // The count goes up before the level is looked at, so a second security action is refused
      // even when its level is within 1 to 3.
      if (++security > 1 || level < 1 || level > 3) return "Bad security action.";
    } else if (type == kDeviceAction) {
      if (!deviceKnown(idOf(action, "deviceId"))) return "The device does not exist.";
      const Json::Value& operation = action["operation"];
      // A device action takes exactly one operation: [{"value": 255}] passes, while an empty list
      // or two entries do not. A security action has an object in this place instead.
      if (!operation.isArray() || operation.size() != 1 || !operation[0].isObject() ||
          !operation[0].isMember("value")) {
        return "Bad device action.";
      }
    }
  }
  return "";
}

Json::Value AutomationHandlers::saveScene(const Json::Value& body, bool change) {
  if (!hasText(body, "name") || !body["parameters"].isString()) return refusal("Bad request.");
  int index = -1;
  if (change) {
    index = indexOf(scenes_, idOf(body, "sceneId"));
    if (index < 0) return refusal("The scene does not exist.");
  }
  // The action list arrives as JSON inside a text. It is parsed just for this check, and the text
  // itself is stored, so clients read back what was sent.
  std::string problem = sceneProblem(parse(body["parameters"].asString()));
  if (!problem.empty()) return refusal(problem);
  // The checks above precede the first write, so a refused request leaves the list and nextId_ as
  // they were. The record is built afresh on a change too, which drops stored fields other than
  // these three.
  Json::Value scene;
  // The counter is shared with triggers and schedules: after a first scene with 500, a new trigger
  // gets 501.
  scene["id"] = change ? number(scenes_[index], "id") : nextId_++;
  scene["name"] = body["name"];
  scene["parameters"] = body["parameters"];
  if (change) {
    scenes_[index] = scene;
  } else {
    scenes_.append(scene);
  }
  Json::Value v = statusOk();
  v["sceneId"] = scene["id"];
  return v;
}

Json::Value AutomationHandlers::deleteScene(const Json::Value& body) {
  int index = indexOf(scenes_, idOf(body, "sceneId"));
  if (index < 0) return refusal("The scene does not exist.");
  Json::Value removed;
  // Later entries move down one place, which is why positions are looked up anew for each request.
  scenes_.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
  return statusOk();
}

// --- Triggers ----------------------------------------------------------------

Json::Value AutomationHandlers::triggerList(const Json::Value& body) const {
  if (!body.isMember("triggerId")) {
    Json::Value v = statusOk();
    v["triggerList"] = triggers_;
    return v;
  }
  int index = indexOf(triggers_, idOf(body, "triggerId"));
  if (index < 0) return refusal("The trigger does not exist.");
  Json::Value v = statusOk();
  // The answer for a single trigger carries all scenes beside it, which the list answer does not.
  v["sceneList"] = scenes_;
  v["triggerInfo"] = triggers_[index];
  return v;
}

Json::Value AutomationHandlers::saveTrigger(const Json::Value& body, bool change) {
  if (!hasText(body, "name") || !body["parameters"].isString() || !body["isActivated"].isBool() ||
      number(body, "type") != 2) {
    return refusal("Bad request.");
  }
  int index = -1;
  if (change) {
    index = indexOf(triggers_, idOf(body, "triggerId"));
    if (index < 0) return refusal("The trigger does not exist.");
  }
  int sceneId = idOf(body, "sceneId");
  if (indexOf(scenes_, sceneId) < 0) return refusal("The scene does not exist.");
  Json::Value condition = parse(body["parameters"].asString());
  int deviceId = idOf(condition, "deviceId");
  // A non-object stops the test before the device check is asked about an id of -1.
  if (!condition.isObject() || !deviceKnown(deviceId)) return refusal("The device does not exist.");
  // The request names the device twice, inside the parameters text and as objectId, and both have
  // to agree.
  if (idOf(body, "objectId") != deviceId) return refusal("Bad request.");
  Json::Value trigger;
  trigger["id"] = change ? number(triggers_[index], "id") : nextId_++;
  trigger["name"] = body["name"];
  trigger["scene_id"] = sceneId;
  // Requests and stored records differ in names and types: isActivated true becomes is_activated
  // 1, and sceneId becomes scene_id.
  trigger["is_activated"] = body["isActivated"].asBool() ? 1 : 0;
  trigger["type"] = 2;
  trigger["objectId"] = deviceId;
  trigger["parameters"] = body["parameters"];
  if (change) {
    triggers_[index] = trigger;
  } else {
    triggers_.append(trigger);
  }
  Json::Value v = statusOk();
  v["triggerId"] = trigger["id"];
  return v;
}

Json::Value AutomationHandlers::deleteTrigger(const Json::Value& body) {
  int index = indexOf(triggers_, idOf(body, "triggerId"));
  if (index < 0) return refusal("The trigger does not exist.");
  Json::Value removed;
  triggers_.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
  return statusOk();
}

// --- Schedules ---------------------------------------------------------------

Json::Value AutomationHandlers::scheduleList() const {
  // pushScheduleChange uses this too, with the lock held, so an asked and an unasked list have the
  // same form.
  Json::Value v = statusOk();
  v["data"] = schedules_;
  return v;
}

Json::Value AutomationHandlers::saveSchedule(const Json::Value& body, bool change) {
  int cameraId = idOf(body, "cameraId");
  if (!cameraKnown(cameraId)) return refusal("The camera does not exist.");
  // The two times are checked each for itself and not against each other, so "2200" to "0600" is
  // taken.
  if (!isTimeText(body["from"]) || !isTimeText(body["to"]) || !body["schedule_mask"].isIntegral() ||
      !body["name"].isString()) {
    return refusal("Bad request.");
  }
  int index = -1;
  if (change) {
    index = indexOf(schedules_, idOf(body, "scheduleId"));
    // A schedule stays with its camera: naming another camera of the account is answered as if the
    // schedule did not exist.
    if (index < 0 || number(schedules_[index], "camera_id") != cameraId) return refusal("The schedule does not exist.");
  }
  Json::Value schedule;
  schedule["account_id"] = accountId_;
  schedule["id"] = change ? number(schedules_[index], "id") : nextId_++;
  schedule["camera_id"] = cameraId;
  schedule["from"] = body["from"];
  schedule["to"] = body["to"];
  schedule["name"] = body["name"];
  schedule["schedule_mask"] = body["schedule_mask"].asInt();
  if (change) {
    schedules_[index] = schedule;
  } else {
    schedules_.append(schedule);
  }
  // Cleared first so that no field of the previous change remains. on() sends it after the reply,
  // through pushScheduleChange.
  scheduleBroadcast_ = Json::Value();
  scheduleBroadcast_["type"] = change ? "schedule edit" : "schedule add";
  scheduleBroadcast_["info"] = schedule;
  return statusOk();
}

Json::Value AutomationHandlers::deleteSchedule(const Json::Value& body) {
  int index = indexOf(schedules_, idOf(body, "scheduleId"));
  if (index < 0 || number(schedules_[index], "camera_id") != idOf(body, "cameraId")) {
    return refusal("The schedule does not exist.");
  }
  Json::Value removed;
  // The removed record is handed back here because the broadcast still has to describe it.
  schedules_.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
  scheduleBroadcast_ = Json::Value();
  scheduleBroadcast_["type"] = "schedule remove";
  scheduleBroadcast_["info"] = removed;
  return statusOk();
}

}  // namespace gatewaypeer
