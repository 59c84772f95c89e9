#include "security/SecurityData.h"

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"

SecurityData* SecurityData::getInstance() {
  static SecurityData* instance = [] {
    auto* made = new SecurityData();
    made->init();
    return made;
  }();
  return instance;
}

void SecurityData::init() {
  // The model's own frame handling (48 pushes, 49 replies) belongs to the
  // security screens; nothing to register for the session's part.
}

void SecurityData::reset() {
  enabled_ = false;
  stateName_.clear();
  armLevel_ = -1;
  armStatus_ = -1;
  requestPending_ = false;
}

void SecurityData::updateState(int armLevel, int armStatus) {
  armLevel_ = armLevel;
  armStatus_ = armStatus;
  // The state's name, the alarm and the home screen's security layers are
  // the security screens' part; the session only keeps the numbers.
}

void SecurityData::setEnabled(bool enabled) { enabled_ = enabled; }

void SecurityData::requestStatus() {
  if (!enabled_) return;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_SECURITY_GET_STATUS, 0, "{}", GatewayFrame::kModeAes,
                                    GatewayFrame::kServerAddrId);
  requestPending_ = true;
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
  return GatewayLinkPort::get()->sendFrame(static_cast<uint8_t>(cmd), 0, jsonToString(body), GatewayFrame::kModeAes,
                                           GatewayFrame::kServerAddrId);
}
