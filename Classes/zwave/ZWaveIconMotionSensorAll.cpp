/*
 * Shows motion or rest from alarm or binary sensor values. Start-up draws the rest image, then
 * refines it from the stored values, with the alarm pair at index 0 and 1 tried first. Binary and
 * alarm reports keep separate states, and the image follows whichever was drawn last rather than a
 * combination of both.
 */
#include "zwave/ZWaveIconMotionSensorAll.h"

#include "zwave/ZWaveDeviceModel.h"

namespace {
const ZWaveValueKey kSensorKey{1, kZWaveClassSensorBinary, 0};
const ZWaveValueKey kAlarmKey{1, kZWaveClassAlarm, 10};
const ZWaveValueKey kTypeKey{1, kZWaveClassAlarm, 0};
const ZWaveValueKey kLevelKey{1, kZWaveClassAlarm, 1};
}  // namespace

bool ZWaveIconMotionSensorAll::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  // Drawn first because some paths below return without drawing.
  drawImage("main_icon_stop.png");
  if (has(device, kZWaveClassAlarm, 0) && has(device, kZWaveClassAlarm, 1)) {
    uint8_t type = ZWaveDeviceModel::valueAsByte(valueAt(device, kTypeKey));
    uint8_t level = ZWaveDeviceModel::valueAsByte(valueAt(device, kLevelKey));
    // A pair of zeros tells nothing here, so index 10 decides; without it the rest image stays.
    // Type 0 with level 255 takes the other branch and shows motion.
    if (type == 0 && level == 0) {
      if (!has(device, kZWaveClassAlarm, 10)) return true;
      requestValue(kAlarmKey);
      sensorState = ZWaveDeviceModel::valueAsByte(valueAt(device, kAlarmKey)) != 0;
    } else {
      requestValue(kLevelKey);
      sensorState = level != 0;
    }
    redrawFrom(sensorState);
  } else if (has(device, kZWaveClassSensorBinary, 0)) {
    requestValue(kSensorKey);
    sensorState = ZWaveDeviceModel::valueAsBool(valueAt(device, kSensorKey));
    redrawFrom(sensorState);
  }
  return true;
}

void ZWaveIconMotionSensorAll::redrawFrom(bool state) {
  shownMotion = state;
  drawImage(state ? "main_icon_motion.png" : "main_icon_stop.png");
}

void ZWaveIconMotionSensorAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (data.isNull()) return;
  if (ZWaveReport::matchesKey(data, kSensorKey)) {
    sensorState = ZWaveDeviceModel::valueAsBool(data["value"]);
    redrawFrom(sensorState);
  }
  if (!ZWaveReport::matchesClass(data, kZWaveClassAlarm)) return;
  // Starts from the last alarm state, not the binary one, and is stored only when the record
  // accepts the report.
  bool state = alarmState;
  if (record.apply(ZWaveAlarmRecord::Sensor::Motion, ZWaveReport::byteOf(data, "index"),
                   ZWaveReport::byteOf(data, "value"), &state)) {
    alarmState = state;
    redrawFrom(alarmState);
  }
}
