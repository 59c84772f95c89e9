#include "zwave/icons/ZWaveIconMotionSensorAll.h"

#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/models/ZWaveSensorStart.h"

namespace {
const ZWaveValueKey kSensorKey{1, kZWaveClassSensorBinary, 0};
}  // namespace

bool ZWaveIconMotionSensorAll::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  drawImage("main_icon_stop.png");
  ZWaveSensorStart::Result start = ZWaveSensorStart::motion(device);
  for (const ZWaveValueKey& key : start.reads) requestValue(key);
  if (start.read) {
    sensorState = start.active;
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
  // An index that does not read as a byte names no alarm field: not the type (0).
  uint8_t index = 0;
  if (!ZWaveReport::readByte(data, "index", &index)) return;
  bool state = alarmState;
  if (record.apply(ZWaveAlarmRecord::Sensor::Motion, index,
                   ZWaveReport::byteOf(data, "value"), &state)) {
    alarmState = state;
    redrawFrom(alarmState);
  }
}
