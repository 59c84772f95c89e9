#include "core/session/CameraAlarmState.h"

#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"

using GatewayFrame::kModeAes;
using GatewayFrame::kServerAddrId;

namespace {

}  // namespace

CameraAlarmState* CameraAlarmState::getInstance() {
  // A function-local static: the detection threads and the UI thread may
  // ask for it first at the same moment.
  static CameraAlarmState* instance = new CameraAlarmState();
  return instance;
}

void CameraAlarmState::setAlarmListener(AlarmListener listener) {
  std::lock_guard<std::mutex> guard(listenerMutex_);
  listener_ = std::move(listener);
}

bool CameraAlarmState::isMotionAlarm() {
  std::lock_guard<std::mutex> guard(motion_.mutex);
  return motion_.value;
}

bool CameraAlarmState::isSoundAlarm() {
  std::lock_guard<std::mutex> guard(sound_.mutex);
  return sound_.value;
}

void CameraAlarmState::setMotion(bool detected) { onVerdict(motion_, motionEnabled_, detected, kTypeMotion); }

void CameraAlarmState::setFace(bool detected) { onVerdict(motion_, motionEnabled_, detected, kTypeFace); }

void CameraAlarmState::setSound(bool loud) { onVerdict(sound_, soundEnabled_, loud, kTypeSound); }

void CameraAlarmState::onVerdict(Flag& flag, bool enabled, bool detected, int type) {
  if (!enabled) {
    store(flag, false);
    return;
  }
  // The session store hands out a copy under its lock, so detection threads
  // may read this PC's camera record.
  CameraInfo camera = AccountData::getInstance()->getLocalCameraInfo();
  if (!camera.is_live) return;
  bool detectOn = type == kTypeSound ? camera.sound_detect : camera.motion_detect;
  if (!detectOn) {
    store(flag, false);
    return;
  }
  if (!store(flag, detected)) return;

  AlarmListener listener;
  {
    std::lock_guard<std::mutex> guard(listenerMutex_);
    listener = listener_;
  }
  if (listener) listener(camera.id, type);
  report(type);
}

bool CameraAlarmState::store(Flag& flag, bool detected) {
  // Compare and set in one step: motion and face verdicts share the flag.
  std::lock_guard<std::mutex> guard(flag.mutex);
  if (flag.value == detected) return false;
  flag.value = detected;
  return detected;
}

void CameraAlarmState::report(int type) {
  std::string body = "{\"type\":" + std::to_string(type) + "}";
  if (GatewayLinkPort::get()->sendFrame(FRAME_CMD_EVENT_PRODUCE, 0, body, kModeAes, kServerAddrId)) return;
  // The link cannot take it now (reconnecting): the request queue sends it
  // once the link is back (within its 60 s). The queue is the UI thread's.
  cocos2d::log("CameraAlarmState: link busy, alarm %d queued", type);
  cocos2d::Director::getInstance()->getScheduler()->performFunctionInCocosThread([body] {
    ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_EVENT_PRODUCE, 0, body, kModeAes, kServerAddrId);
  });
}

void CameraAlarmState::resetForTest() {
  store(motion_, false);
  store(sound_, false);
}
