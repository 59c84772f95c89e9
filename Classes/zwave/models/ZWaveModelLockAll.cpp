/*
 * Sets up a two-button panel over the Door Lock value, where on means locked, and follows the
 * node's Access Control alarm beside it. An alarm event moves the look at once when it tells the
 * lock state, and a fresh read of the lock value then confirms or corrects it.
 */
#include "zwave/models/ZWaveModelLockAll.h"

#include "zwave/store/ZWaveAlarmRecord.h"
#include "zwave/store/ZWaveJson.h"

namespace {
const ZWaveValueKey kLockKey{1, kZWaveClassDoorLock, 0};
const ZWaveValueKey kAccessControlKey{1, kZWaveClassAlarm, 9};
}  // namespace

ZWaveModelLockAll* ZWaveModelLockAll::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelLockAll();
  Spec spec;
  spec.key = kLockKey;
  spec.startImage = "zwave_device/zwave_device_unlock.png";
  spec.onImage = "zwave_device/zwave_device_lock.png";
  spec.offImage = "zwave_device/zwave_device_unlock.png";
  spec.upperCaption = "Unlock";
  spec.lowerCaption = "Lock";
  // The upper button is "Unlock" and on means locked, so the upper button has to write off.
  spec.upperTurnsOn = false;
  if (panel && panel->init() && panel->initPanel(spec, deviceId)) {
    // The store may be stale: the hub reports the lock as it is now.
    panel->requestValue(kLockKey);
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}

void ZWaveModelLockAll::onOtherReport(const Json::Value& data) {
  if (!matchesKey(data, kAccessControlKey)) return;
  // Starts from the present look; for a manual unlock (2) on a locked panel, lockEvent turns it
  // false and setOn(false) follows.
  bool locked = isOn();
  if (ZWaveAlarmRecord::lockEvent(valueAsByte(data["value"]), &locked)) setOn(locked);
  // Asked after each Access Control event, even one lockEvent does not take, since the lock value
  // itself decides.
  requestValue(kLockKey);
  updateView();
}
