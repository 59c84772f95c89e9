#include "zwave/icons/ZWaveIconContactSensorAll.h"

#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/models/ZWaveSensorStart.h"

namespace {
const ZWaveValueKey kBasicKey{1, kZWaveClassBasic, 0};
const ZWaveValueKey kSensorKey{1, kZWaveClassSensorBinary, 0};
constexpr uint8_t kBasicOn = 255;
}  // namespace

bool ZWaveIconContactSensorAll::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  ZWaveSensorStart::Result start = ZWaveSensorStart::contact(device);
  for (const ZWaveValueKey& key : start.reads) requestValue(key);
  open = start.active;
  redraw();
  return true;
}

// The file names run opposite to the states they show.
void ZWaveIconContactSensorAll::redraw() {
  drawImage(open ? "main_icon_close.png" : "main_icon_open.png");
  record.clear();
}

void ZWaveIconContactSensorAll::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (data.isNull()) return;
  if (ZWaveReport::matchesKey(data, kBasicKey)) {
    uint8_t v = ZWaveDeviceModel::valueAsByte(data["value"]);
    if (v == kBasicOn) open = true;
    if (v == 0) open = false;
    redraw();
  } else if (ZWaveReport::matchesKey(data, kSensorKey)) {
    open = ZWaveDeviceModel::valueAsBool(data["value"]);
    redraw();
  }
  if (!ZWaveReport::matchesClass(data, kZWaveClassAlarm)) return;
  // An index that does not read as a byte names no alarm field: not the type (0).
  uint8_t index = 0;
  if (!ZWaveReport::readByte(data, "index", &index)) return;
  bool state = open;
  if (record.apply(ZWaveAlarmRecord::Sensor::Contact, index,
                   ZWaveReport::byteOf(data, "value"), &state)) {
    open = state;
    redraw();
  }
}
