/*
 * Sets up a two-button panel over Switch Binary: the upper button is Open, the lower Close, the
 * closed picture is also the start picture, and toServer sends the writes through the server.
 */
#include "zwave/models/ZWaveModelGarageDoor.h"

ZWaveModelGarageDoor* ZWaveModelGarageDoor::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelGarageDoor();
  Spec spec;
  spec.key = {1, kZWaveClassSwitchBinary, 0};
  spec.startImage = "zwave_device/zwave_device_garage_door_close.png";
  spec.onImage = "zwave_device/zwave_device_garage_door_open.png";
  spec.offImage = "zwave_device/zwave_device_garage_door_close.png";
  spec.upperCaption = "Open";
  spec.lowerCaption = "Close";
  spec.toServer = true;
  if (panel && panel->init() && panel->initPanel(spec, deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}
