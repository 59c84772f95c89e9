/*
 * Sets up a two-button panel over Switch Binary, with the open picture for on and the closed one
 * for off and at the start; toServer sends the writes through the server.
 */
#include "zwave/models/ZWaveModelSwitch.h"

ZWaveModelSwitch* ZWaveModelSwitch::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelSwitch();
  Spec spec;
  spec.key = {1, kZWaveClassSwitchBinary, 0};
  spec.startImage = "zwave_device/zwave_device_switch_close.png";
  spec.onImage = "zwave_device/zwave_device_switch_open.png";
  spec.offImage = "zwave_device/zwave_device_switch_close.png";
  spec.upperCaption = "ON";
  spec.lowerCaption = "OFF";
  spec.toServer = true;
  if (panel && panel->init() && panel->initPanel(spec, deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}
