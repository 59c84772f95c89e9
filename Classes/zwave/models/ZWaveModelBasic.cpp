/*
 * Sets up a two-button panel wholly through its Spec: the Basic key, one start picture, and a
 * value marked as a byte, 255 for ON and 0 for OFF.
 */
#include "zwave/models/ZWaveModelBasic.h"

ZWaveModelBasic* ZWaveModelBasic::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelBasic();
  Spec spec;
  spec.key = {1, kZWaveClassBasic, 0};
  spec.startImage = "zwave_device/zwave_device_unknow.png";
  spec.upperCaption = "ON";
  spec.lowerCaption = "OFF";
  spec.onValue = 255;
  spec.offValue = 0;
  spec.byteValue = true;
  if (panel && panel->init() && panel->initPanel(spec, deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}
