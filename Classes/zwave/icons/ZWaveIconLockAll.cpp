#include "zwave/icons/ZWaveIconLockAll.h"

#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/store/ZWaveAlarmRecord.h"

namespace {
const ZWaveValueKey kDoorLockKey{1, kZWaveClassDoorLock, 0};
const ZWaveValueKey kAccessAlarmKey{1, kZWaveClassAlarm, 9};
}  // namespace

bool ZWaveIconLockAll::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  requestValue(kDoorLockKey);
  locked = ZWaveDeviceModel::valueAsBool(valueAt(device, kDoorLockKey));
  redraw();
  return true;
}

void ZWaveIconLockAll::redraw() { drawImage(locked ? "main_icon_lock.png" : "main_icon_unlock.png"); }

void ZWaveIconLockAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (data.isNull()) return;
  if (ZWaveReport::matchesKey(data, kDoorLockKey)) {
    locked = ZWaveDeviceModel::valueAsBool(data["value"]);
    redraw();
    return;
  }
  if (!ZWaveReport::matchesKey(data, kAccessAlarmKey)) return;
  ZWaveAlarmRecord::lockEvent(ZWaveDeviceModel::valueAsByte(data["value"]), &locked);
  // Confirmed by the hub's own lock value; a re-read right after an event
  // is not held back by the home screen's limit.
  ZWaveReport::requestValue(node, kDoorLockKey);
  redraw();
}
