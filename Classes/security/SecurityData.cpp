/*
 * Turns the server's frames into one arm level, arm status and state name, and sends the mode
 * changes and status requests that bring such frames about. Pushes and status replies both end in
 * updateState, which drops repeats, raises or dismisses the siren and then has the views redraw. A
 * mode change alters no stored state by itself: applyMode sends it and starts a one-shot timer,
 * which asks for the status unless a changed state, a refusal, a reset or switching off cancels it
 * first.
 */
#include "security/SecurityData.h"

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "security/ShowMessage.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/CommonTextIds.h"
#include "ui/texts/LanguageManager.h"

namespace {

// The key and the this pointer together identify the confirmation timer, so scheduling, asking and
// cancelling must all use the same pair.
constexpr const char* kAwaitPushKey = "SecurityData::awaitPush";

SecurityData::Hooks& hooks() {
  static SecurityData::Hooks installed;
  return installed;
}

struct StateName {
  int level;  // 0: any level
  int status;
  const char* name;
};

// nameOf takes the first row that fits. The rows with level 0 use statuses that no other row has,
// so the order does not matter now; a level 0 row sharing its status with exact rows would have to
// come after them.
constexpr StateName kStateNames[] = {
    {SecurityData::kDisarmed, SecurityData::kSteady, "disarmed"},
    {SecurityData::kArmedStay, SecurityData::kSteady, "armed_stay"},
    {SecurityData::kArmedAway, SecurityData::kSteady, "armed_away"},
    {SecurityData::kArmedStay, SecurityData::kExitDelay, "exit_delay_stay"},
    {SecurityData::kArmedAway, SecurityData::kExitDelay, "exit_delay_away"},
    {0, SecurityData::kEntryDelay, "entry_delay"},
    {0, SecurityData::kAlarm, "alarm"},
};

// Replies to these commands go to onModeReply. A mode added to setMode needs its command here too,
// or a refusal would go unreported.
bool isModeCommand(int cmd) {
  return cmd == FRAME_CMD_SECURITY_DISARM || cmd == FRAME_CMD_SECURITY_AWAY || cmd == FRAME_CMD_SECURITY_STAY;
}

}  // namespace

void SecurityData::setHooks(Hooks installed) { hooks() = std::move(installed); }

const SecurityData::Hooks& SecurityData::installedHooks() { return hooks(); }

SecurityData* SecurityData::getInstance() {
  static SecurityData* instance = [] {
    auto* made = new SecurityData();
    made->init();
    return made;
  }();
  return instance;
}

SecurityData::~SecurityData() {
  // The timer's callback holds a bare this, so it has to be cancelled before the object goes.
  stopAwaitingPush();
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

bool SecurityData::init() {
  // Once on the bus, however often asked (a test's fresh bus asks again).
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  return true;
}

void SecurityData::reset() {
  enabled_ = false;
  stateName_.clear();
  // -1 is no level or status of the enums, so the first real state after the next sign-in differs
  // from the stored pair and passes the repeat check in updateState.
  armLevel_ = -1;
  armStatus_ = -1;
  requestPending_ = false;
  // The next sign-in may be another account: this one's siren is not its.
  alarmPending_ = false;
  stopAwaitingPush();
}

std::optional<std::pair<int, int>> SecurityData::parseState(const std::string& text) {
  Json::Value state = stringToJson(text);
  if (!state.isObject()) return std::nullopt;
  const Json::Value& level = jsonfields::member(state, "arm_level");
  const Json::Value& status = jsonfields::member(state, "arm_status");
  // A level sent as the text "2" is refused, and asInt below is reached only with values it can
  // convert.
  if (!level.isInt() || !status.isInt()) return std::nullopt;
  return std::make_pair(level.asInt(), status.asInt());
}

// For example (2, 1) passes over the steady rows and gives "exit_delay_stay", (3, 9) fits the
// alarm row whatever its level, and (1, 1) fits no row.
std::string SecurityData::nameOf(int armLevel, int armStatus) {
  for (const StateName& entry : kStateNames) {
    if (entry.status == armStatus && (entry.level == 0 || entry.level == armLevel)) return entry.name;
  }
  return "";
}

void SecurityData::updateState(int armLevel, int armStatus) {
  // A repeated state ends here: it neither redraws the views nor cancels a running confirmation
  // timer.
  if (armLevel == armLevel_ && armStatus == armStatus_) return;
  armLevel_ = armLevel;
  armStatus_ = armStatus;
  // A siren held back belonged to the previous state; the alarm branch below sets the flag again
  // if it is needed.
  alarmPending_ = false;
  stopAwaitingPush();
  if (armStatus == kAlarm) {
    stateName_ = nameOf(armLevel, armStatus);
    // Before a session mode is set no home screen exists to carry the siren:
    // the first one that updates shows it.
    if (AccountData::getInstance()->getMode() != 0) {
      showAlarm();
    } else {
      alarmPending_ = true;
    }
  } else {
    dismissAlarm();
    std::string name = nameOf(armLevel, armStatus);
    // A pair without a name keeps the previous name, although level and status have already moved
    // on.
    if (!name.empty()) stateName_ = name;
  }
  // Redrawn last, because SecurityLayer::refresh picks its page by the name set above.
  GlobalMethod::getInstance()->refreshView("SecurityLayer");
  GlobalMethod::getInstance()->refreshView("Main");
}

void SecurityData::showAlarm() {
  AccountData* session = AccountData::getInstance();
  // Going from (2, 9) to (3, 9) is a change of state and comes here again; the session's flag
  // keeps the hook from running twice.
  if (session->isAlarmShown()) return;
  session->setAlarmShown(true);
  if (hooks().showSiren) hooks().showSiren();
}

void SecurityData::dismissAlarm() {
  AccountData* session = AccountData::getInstance();
  // updateState calls this for every state but the alarm, so without the check each arming would
  // run the dismiss hook.
  if (!session->isAlarmShown()) return;
  session->setAlarmShown(false);
  if (hooks().dismissSiren) hooks().dismissSiren();
}

void SecurityData::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) stopAwaitingPush();
}

void SecurityData::requestStatus() {
  if (!enabled_) return;
  // Pending only if the frame could be sent; onEvent clears it on the reply, even on one that
  // reports a failure.
  requestPending_ = GatewayLinkPort::get()->sendFrame(FRAME_CMD_SECURITY_GET_STATUS, FRAME_CMD_REQ, "{}",
                                                      GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

std::string SecurityData::panelPin() {
  cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
  std::string pin = settings ? settings->getStringForKey(kPinSetting, kDefaultPin) : kDefaultPin;
  return pin.empty() ? kDefaultPin : pin;
}

bool SecurityData::setMode(const std::string& mode) {
  int cmd = 0;
  if (mode == "disarm") cmd = FRAME_CMD_SECURITY_DISARM;
  if (mode == "arm_away") cmd = FRAME_CMD_SECURITY_AWAY;
  if (mode == "arm_stay") cmd = FRAME_CMD_SECURITY_STAY;
  if (cmd == 0) return false;
  Json::Value body(Json::objectValue);
  body["pin"] = panelPin();
  return GatewayLinkPort::get()->sendFrame(static_cast<uint8_t>(cmd), FRAME_CMD_REQ, jsonToString(body),
                                           GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}

bool SecurityData::applyMode(const std::string& mode) {
  // Checked ahead of setMode, whose false covers both an unknown mode and a failed send; only the
  // failed send should tell the user that there is no connection.
  if (mode != "disarm" && mode != "arm_away" && mode != "arm_stay") return false;
  if (!setMode(mode)) {
    showMessage(getLangString(kTextCannotConnect));
    return false;
  }
  awaitPush();
  return true;
}

bool SecurityData::isAwaitingPush() const {
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  return scheduler && scheduler->isScheduled(kAwaitPushKey, this);
}

void SecurityData::awaitPush() {
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  if (!scheduler) return;
  // Interval 0 and repeat 0 with a delay of kConfirmSeconds make the timer fire once, 10 seconds
  // after the change was sent.
  scheduler->schedule([this](float) { requestStatus(); }, this, 0, 0, kConfirmSeconds, false, kAwaitPushKey);
}

void SecurityData::stopAwaitingPush() {
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  if (scheduler) scheduler->unschedule(kAwaitPushKey, this);
}

void SecurityData::onModeReply(const std::string& body) {
  Json::Value reply = stringToJson(body);
  // An accepted change leaves the timer running: the new state comes with the push, or with the
  // status asked for when the timer fires.
  if (jsonfields::isStatusOk(reply)) return;
  stopAwaitingPush();
  std::string message = jsonfields::getText(reply, "message");
  showMessage(message.empty() ? getLangString(kTextSomethingWrong) : message);
}

void SecurityData::onEvent(EventCustonServerFrame* frame) {
  if (!enabled_) return;
  // A device of the account could send these too: a forged siren or a
  // forced logout must come from the server itself.
  if (frame->getSender() != GatewayFrame::kServerAddrId) return;
  int cmd = frame->getCmd();
  // Looked at before the frame type, so a session error counts whether it is marked as a request
  // or as a reply.
  if (cmd == FRAME_CMD_NET_ERROR) {
    if (hooks().sessionError) hooks().sessionError(frame->getBody());
    return;
  }
  // A push has the request type, so it must be taken before the filter below, which lets only
  // replies through.
  if (cmd == FRAME_CMD_SECURITY_STATUS_BROADCAST && frame->getType() == FRAME_CMD_REQ) {
    std::optional<std::pair<int, int>> state = parseState(frame->getBody());
    if (state) updateState(state->first, state->second);
    return;
  }
  if (frame->getType() != FRAME_CMD_RES) return;
  if (cmd == FRAME_CMD_SECURITY_GET_STATUS) {
    requestPending_ = false;
    Json::Value reply = stringToJson(frame->getBody());
    if (!jsonfields::isStatusOk(reply)) return;
    // The state is text inside the reply, so it is taken out first and then parsed just as a push
    // body is.
    std::optional<std::pair<int, int>> state = parseState(jsonfields::getText(reply, "security_status"));
    if (state) updateState(state->first, state->second);
    return;
  }
  if (isModeCommand(cmd)) onModeReply(frame->getBody());
}
