#include "devicehost/HubContral.h"

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/session/AccountData.h"

namespace {

constexpr float kUpdateInterval = 0.1f;

int localAlarmMode() {
  Json::Value params = stringToJson(AccountData::getInstance()->getLocalCameraInfo().parameters);
  if (!params.isObject()) return 0;
  const Json::Value& mode = params["alarm_mode"];
  if (mode.isInt()) return mode.asInt();
  if (mode.isString()) return atoi(mode.asCString());
  return 0;
}

}  // namespace

HubContral::HubContral() = default;

HubContral* HubContral::getInstance() {
  // A function-local static: detection threads and the UI thread may ask
  // for it first at the same moment.
  static HubContral* instance = [] {
    auto* made = new HubContral();
    // The countdown job belongs to the UI thread's scheduler.
    cocos2d::Director::getInstance()->getScheduler()->performFunctionInCocosThread([made] {
      cocos2d::Director::getInstance()->getScheduler()->schedule(
          [made](float dt) { made->updateData(dt); }, made, kUpdateInterval, false, kUpdateJob);
    });
    return made;
  }();
  return instance;
}

void HubContral::stopCameraP2P(int cameraId) {
  // The relays of this PC's cameras come with the recorders; until one runs
  // for the id there is no P2P output to remove.
  cocos2d::log("HubContral::stopCameraP2P %d", cameraId);
}

void HubContral::raiseAlarm(int cameraId) {
  ScopedLock guard(alarmLock_);
  alarms_[cameraId] = kAlarmSeconds;
}

float HubContral::getAlarmCountdown(int cameraId) {
  ScopedLock guard(alarmLock_);
  auto it = alarms_.find(cameraId);
  return it == alarms_.end() ? 0.0f : it->second;
}

void HubContral::updateData(float dt) {
  ScopedLock guard(alarmLock_);
  for (auto it = alarms_.begin(); it != alarms_.end();) {
    it->second -= dt;
    if (it->second <= 0) {
      it = alarms_.erase(it);
    } else {
      ++it;
    }
  }
}

bool HubContral::alarmModeCovers(int alarmMode, int cause) {
  switch (cause) {
    case kCauseMotion:
      return alarmMode == 1 || alarmMode == 3;
    case kCauseFace:
      return alarmMode == 4;
    case kCauseSound:
      return alarmMode == 2 || alarmMode == 3;
    default:
      return false;
  }
}

void HubContral::onMotionAlarm() { markAlarmedRecording(kCauseMotion); }
void HubContral::onFaceAlarm() { markAlarmedRecording(kCauseFace); }
void HubContral::onSoundAlarm() { markAlarmedRecording(kCauseSound); }

void HubContral::markAlarmedRecording(int cause) {
  if (!alarmModeCovers(localAlarmMode(), cause)) return;
  // Continuous recordings come with the device host's recorders; with none
  // running there is nothing to mark.
}

void HubContral::startP2PPlay() {
  cocos2d::log("HubContral::startP2PPlay");
  ScopedLock guard(p2pLock_);
  p2pPlaying_ = true;
  p2pIdleCount_ = 0;
}

void HubContral::stopP2PPlay() {
  cocos2d::log("HubContral::stopP2PPlay");
  ScopedLock guard(p2pLock_);
  p2pPlaying_ = false;
}

void HubContral::p2pPlayAck() {
  cocos2d::log("HubContral::p2pPlayAck");
  ScopedLock guard(p2pLock_);
  if (p2pPlaying_) p2pIdleCount_ = 0;
}

bool HubContral::isP2PPlaying() {
  ScopedLock guard(p2pLock_);
  return p2pPlaying_;
}

void HubContral::resetForTest() {
  {
    ScopedLock guard(alarmLock_);
    alarms_.clear();
  }
  ScopedLock guard(p2pLock_);
  p2pPlaying_ = false;
  p2pIdleCount_ = 0;
}
