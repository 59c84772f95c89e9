/*
 * Creates the multilevel base panel for a switch; layout and control stay in the base class.
 */
#include "zwave/models/ZWaveModelMultipleSwitch.h"

ZWaveModelMultipleSwitch* ZWaveModelMultipleSwitch::create(int deviceId) {
  auto* panel = new (std::nothrow) ZWaveModelMultipleSwitch();
  if (panel && panel->init() && panel->initPanel(deviceId)) {
    panel->autorelease();
    return panel;
  }
  delete panel;
  return nullptr;
}
