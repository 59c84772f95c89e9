/*
 * Keeps one arm level and one arm status for the account and moves them on mode requests, sensor
 * trips, raised alarms and the end of a delay. After construction each change goes through
 * setLocked, which also sets the deadline and returns the body to push; the caller sends it once
 * the mutex is free. The clock thread watches the deadline and calls endDelay when it has passed.
 * Without that thread a delay lasts until endDelay is called or another change replaces it.
 */
#include "gateway/SecurityHandlers.h"

#include "gateway/PeerJson.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdPush = 48;
constexpr uint8_t kCmdStatus = 49;
constexpr uint8_t kCmdDisarm = 50;
constexpr uint8_t kCmdAway = 51;
constexpr uint8_t kCmdStay = 52;
constexpr int kDisarmed = 1;
constexpr int kStay = 2;
constexpr int kAway = 3;
constexpr int kSteady = 0;
constexpr int kExitDelay = 1;
constexpr int kEntryDelay = 2;
constexpr int kAlarm = 9;
constexpr const char* kDefaultPin = "1234";

Json::Value reply(int status, const std::string& message) {
  Json::Value v;
  v["status"] = status;
  v["message"] = message;
  return v;
}

// A switch that is off gives 0 whatever the length, and a negative length counts as 0: on with 30
// gives 30, on with -5 gives 0.
int delaySeconds(const Json::Value& delays, const char* on, const char* length) {
  if (number(delays, on) == 0) return 0;
  return std::max(0, number(delays, length));
}

}  // namespace

SecurityHandlers::SecurityHandlers(GatewayPeer& peer, const Json::Value& account)
    : peer_(peer),
      userId_(number(account, "userId")),
      pin_(text(account, "panelPin").empty() ? kDefaultPin : text(account, "panelPin")) {
  const Json::Value& panel = account["panel"];
  if (panel.isObject()) {
    level_ = number(panel, "arm_level");
    status_ = number(panel, "arm_status");
  }
}

// Destroying a std::thread that is still joinable ends the program, so the clock is stopped and
// joined first.
SecurityHandlers::~SecurityHandlers() { stopClock(); }

void SecurityHandlers::install() {
  peer_.setHandler(kCmdStatus, [this](GatewayPeer&, const PeerFrame& frame) { onStatus(frame); });
  for (uint8_t cmd : {kCmdDisarm, kCmdAway, kCmdStay}) {
    peer_.setHandler(cmd, [this](GatewayPeer&, const PeerFrame& frame) { onMode(frame); });
  }
}

void SecurityHandlers::setDelaySource(std::function<std::string()> source) {
  // The source is later called with the mutex held, so it must not call back into a method of this
  // object that locks.
  std::lock_guard<std::mutex> guard(mutex_);
  delaySource_ = std::move(source);
}

Json::Value SecurityHandlers::state() const {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value v;
  v["arm_status"] = status_;
  v["arm_level"] = level_;
  return v;
}

std::vector<Json::Value> SecurityHandlers::modeRequests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return requests_;
}

void SecurityHandlers::setRefusal(const std::string& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  refusal_ = message;
}

Json::Value SecurityHandlers::delaysLocked() const {
  return delaySource_ ? parse(delaySource_()) : Json::Value(Json::objectValue);
}

std::string SecurityHandlers::setLocked(int level, int status, int seconds) {
  level_ = level;
  status_ = status;
  // Zero seconds clears a running delay as well, so disarming during an exit delay leaves no
  // deadline behind to fire later.
  deadline_ = seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point{};
  wake_.notify_all();
  Json::Value v;
  v["arm_status"] = status_;
  v["arm_level"] = level_;
  return compact(v);
}

// Every client of the account hears it: the viewers show it, camera and hub
// PCs sound their sirens.
void SecurityHandlers::pushToAccount(const std::string& body) {
  for (const ConnInfo& conn : peer_.connections()) {
    if (conn.userId == userId_ && !conn.dataChannel) peer_.pushFrame(conn.id, kCmdPush, 0, body);
  }
}

void SecurityHandlers::onStatus(const PeerFrame& frame) {
  Json::Value v = reply(1, "");
  // state() takes the mutex itself, so it must not be held here. Its result travels as JSON text
  // inside the reply.
  v["security_status"] = compact(state());
  peer_.reply(frame, compact(v));
}

void SecurityHandlers::onMode(const PeerFrame& frame) {
  Json::Value body = parse(frame.payload);
  std::string pushed;
  Json::Value answer;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Logged before the checks, so modeRequests() includes refused requests.
    requests_.push_back(body);
    if (!refusal_.empty()) {
      answer = reply(0, refusal_);
    } else if (!body.isObject() || !body["pin"].isString() || body["pin"].asString() != pin_) {
      answer = reply(0, "Wrong PIN");
    } else if (frame.cmd == kCmdDisarm) {
      answer = reply(1, "");
      pushed = setLocked(kDisarmed, kSteady, 0);
    } else if (level_ != kDisarmed) {
      answer = reply(0, "The system is armed already");
    } else {
      int level = frame.cmd == kCmdAway ? kAway : kStay;
      int exit = delaySeconds(delaysLocked(), "exitDelay", "exitDelayTime");
      answer = reply(1, "");
      // With an exit delay of 30 an away request gives level 3 and status 1, and status 0 once the
      // delay ends; without a delay the status is 0 at once.
      pushed = setLocked(level, exit > 0 ? kExitDelay : kSteady, exit);
    }
  }
  // The asker gets its answer before the push that tells the whole account.
  peer_.reply(frame, compact(answer));
  if (!pushed.empty()) pushToAccount(pushed);
}

void SecurityHandlers::endDelay() {
  std::string pushed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // At most one of the two applies, since the first leaves the status steady. With no delay
    // running nothing changes and nothing is pushed.
    if (status_ == kExitDelay) pushed = setLocked(level_, kSteady, 0);
    if (status_ == kEntryDelay) pushed = setLocked(level_, kAlarm, 0);
  }
  if (!pushed.empty()) pushToAccount(pushed);
}

void SecurityHandlers::trip() {
  std::string pushed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // A trip counts only while armed and steady, so a second sensor neither restarts an entry
    // delay nor touches a sounding alarm.
    if (level_ == kDisarmed || status_ != kSteady) return;
    int entry = delaySeconds(delaysLocked(), "entryDelay", "entryDelayTime");
    pushed = setLocked(level_, entry > 0 ? kEntryDelay : kAlarm, entry);
  }
  pushToAccount(pushed);
}

void SecurityHandlers::raiseAlarm() {
  std::string pushed;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Neither the level nor the status is checked, so this works while disarmed too, and it
    // cancels a running delay.
    pushed = setLocked(level_, kAlarm, 0);
  }
  pushToAccount(pushed);
}

bool SecurityHandlers::startClock() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (clock_.joinable()) return false;
  stop_ = false;
  clock_ = std::thread([this] { run(); });
  return true;
}

void SecurityHandlers::stopClock() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
    wake_.notify_all();
  }
  // Joined without the lock, because run needs the mutex to see stop_ and leave. For the same
  // reason this must not be called from the clock thread.
  if (clock_.joinable()) clock_.join();
}

void SecurityHandlers::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // A notification, a spurious wake-up and the tick all lead to the same checks below.
    wake_.wait_for(lock, std::chrono::milliseconds(kTickMs));
    if (stop_) break;
    if (deadline_ == Clock::time_point{} || Clock::now() < deadline_) continue;
    // endDelay locks the mutex itself, so it has to be released around the call.
    lock.unlock();
    endDelay();
    lock.lock();
  }
}

}  // namespace gatewaypeer
