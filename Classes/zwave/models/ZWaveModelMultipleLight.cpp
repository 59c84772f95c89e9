/*
 * Creates the multilevel base panel under its own type and adds no behavior to it.
 */
#include "zwave/models/ZWaveModelMultipleLight.h"

ZWaveModelMultipleLight* ZWaveModelMultipleLight::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelMultipleLight();
  if (panel && panel->init() && panel->initPanel(deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}
