/*
 * Shows the on or off picture from the stored value at first, without asking the hub, and then
 * follows reports whose key matches kSwitchKey.
 */
#include "zwave/icons/ZWaveIconSwitch.h"

#include "zwave/models/ZWaveDeviceModel.h"

namespace {
const ZWaveValueKey kSwitchKey{1, kZWaveClassSwitchBinary, 0};
}

bool ZWaveIconSwitch::initWithDevice(int deviceId) {
  ZWaveDevice device;
  if (!initCommon(deviceId, &device)) return false;
  on = ZWaveDeviceModel::valueAsBool(valueAt(device, kSwitchKey));
  redraw();
  return true;
}

void ZWaveIconSwitch::redraw() { drawImage(on ? "main_icon_switch_on.png" : "main_icon_switch_off.png"); }

void ZWaveIconSwitch::onEvent(EventCustonServerFrame* frame) {
  Json::Value data = nodeData(frame);
  if (data.isNull() || !ZWaveReport::matchesKey(data, kSwitchKey)) return;
  // A null or unreadable value counts as off.
  on = ZWaveDeviceModel::valueAsBool(data["value"]);
  redraw();
}
