/*
 * Shows a contact sensor as open or closed. Start-up takes the state from one stored value, with
 * alarm index 9 preferred over the binary sensor and that over Basic, and asks for the same value
 * again. Later reports of these kinds update the same flag and redraw, so the latest one decides
 * the image.
 */
#include "zwave/ZWaveIconContactSensorAll.h"

#include "zwave/ZWaveDeviceModel.h"

namespace {
const ZWaveValueKey kBasicKey{1, kZWaveClassBasic, 0};
const ZWaveValueKey kSensorKey{1, kZWaveClassSensorBinary, 0};
const ZWaveValueKey kAlarmKey{1, kZWaveClassAlarm, 9};
constexpr uint8_t kBasicOn = 255;
}  // namespace

bool ZWaveIconContactSensorAll::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  auto binary = [&] {
    requestValue(kSensorKey);
    open = ZWaveDeviceModel::valueAsBool(valueAt(device, kSensorKey));
  };
  // Only 255 and 0 change the state; a value such as 99 leaves it as it was.
  auto basic = [&] {
    requestValue(kBasicKey);
    uint8_t v = ZWaveDeviceModel::valueAsByte(valueAt(device, kBasicKey));
    if (v == kBasicOn) open = true;
    if (v == 0) open = false;
  };
  // With the alarm class present but no index 9, Basic is reached only if the binary sensor class
  // exists without its index 0.
  if (has(device, kZWaveClassAlarm)) {
    if (has(device, kZWaveClassAlarm, 9)) {
      requestValue(kAlarmKey);
      uint8_t v = ZWaveDeviceModel::valueAsByte(valueAt(device, kAlarmKey));
      if (v == ZWaveAlarmRecord::kDoorOpen) open = true;
      if (v == ZWaveAlarmRecord::kDoorClosed) open = false;
    } else if (has(device, kZWaveClassSensorBinary)) {
      if (has(device, kZWaveClassSensorBinary, 0)) {
        binary();
      } else if (has(device, kZWaveClassBasic, 0)) {
        basic();
      }
    }
  } else if (has(device, kZWaveClassSensorBinary, 0)) {
    binary();
  } else if (has(device, kZWaveClassBasic, 0)) {
    basic();
  }
  redraw();
  return true;
}

// The file names run opposite to the states they show.
void ZWaveIconContactSensorAll::redraw() {
  drawImage(open ? "main_icon_close.png" : "main_icon_open.png");
  // Each redraw also empties the alarm record, so alarm reports gathered before it no longer
  // count, whichever report caused the redraw.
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
  // Work on a copy: the flag changes only when the record accepts the report.
  bool state = open;
  if (record.apply(ZWaveAlarmRecord::Sensor::Contact, ZWaveReport::byteOf(data, "index"),
                   ZWaveReport::byteOf(data, "value"), &state)) {
    open = state;
    redraw();
  }
}
