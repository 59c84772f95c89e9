/*
 * Builds the contact sensor panel with the generic start picture, the same one imageFor returns,
 * so updateView never reloads it.
 */
#include "zwave/models/ZWaveModelOtherSensor.h"

ZWaveModelOtherSensor* ZWaveModelOtherSensor::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelOtherSensor();
  if (panel && panel->init() && panel->initPanel(deviceId, "zwave_device/zwave_device_unknow.png")) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}
