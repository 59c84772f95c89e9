#include "zwave/models/ZWaveSensorState.h"

#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/store/ZWaveReport.h"

namespace {
const ZWaveValueKey kBasicValueKey{1, kZWaveClassBasic, 0};
const ZWaveValueKey kSensorValueKey{1, kZWaveClassSensorBinary, 0};
constexpr uint8_t kBasicOnValue = 255;
}  // namespace

ZWaveSensorStart::Result ZWaveSensorState::start(const ZWaveDevice& device) {
  ZWaveSensorStart::Result start =
      sensor_ == Sensor::Contact ? ZWaveSensorStart::contact(device) : ZWaveSensorStart::motion(device);
  if (start.read) active_ = start.active;
  return start;
}

bool ZWaveSensorState::onReport(const Json::Value& data) {
  bool door = sensor_ == Sensor::Contact;
  // A door's own value supersedes a half-gathered alarm: type and level are
  // asked for again. A motion sensor's alarm goes on gathering.
  if (door && ZWaveReport::matchesKey(data, kBasicValueKey)) {
    uint8_t v = ZWaveDeviceModel::valueAsByte(data["value"]);
    if (v == kBasicOnValue) active_ = true;
    if (v == 0) active_ = false;
    record_.clear();
    return true;
  }
  if (ZWaveReport::matchesKey(data, kSensorValueKey)) {
    active_ = ZWaveDeviceModel::valueAsBool(data["value"]);
    if (door) record_.clear();
    return true;
  }
  if (!ZWaveReport::matchesClass(data, kZWaveClassAlarm)) return false;
  // An index that does not read as a byte names no alarm field: not the type (0).
  uint8_t index = 0;
  if (!ZWaveReport::readByte(data, "index", &index)) return false;
  // apply() writes the state only when it says something, and then clears the record.
  return record_.apply(sensor_, index, ZWaveReport::byteOf(data, "value"), &active_);
}
