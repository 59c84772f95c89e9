#include "security/SecurityData.h"

#include "core/link/GatewayLinkPort.h"

namespace {
constexpr uint8_t kCmdSecurityGetStatus = 49;
constexpr int kModeAes = 0xFE;
}  // namespace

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
  GatewayLinkPort::get()->sendFrame(kCmdSecurityGetStatus, 0, "{}", kModeAes, -1);
  requestPending_ = true;
}
