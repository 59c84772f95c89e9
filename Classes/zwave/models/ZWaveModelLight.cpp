/*
 * Sets up a two-button panel over Switch Binary that shows its state by tinting one picture, so
 * the Spec names no on or off image.
 */
#include "zwave/models/ZWaveModelLight.h"

ZWaveModelLight* ZWaveModelLight::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelLight();
  Spec spec;
  spec.key = {1, kZWaveClassSwitchBinary, 0};
  spec.startImage = "zwave_device/zwave_device_light.png";
  spec.tint = true;
  spec.upperCaption = "ON";
  spec.lowerCaption = "OFF";
  if (panel && panel->init() && panel->initPanel(spec, deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}
