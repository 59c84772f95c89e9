#include "security/SecurityData.h"

#include "core/base/FrameCmd.h"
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
