// The on/off light panel (model 3): Switch Binary at the device's hub; the bulb is yellow while on. UI thread only.
#pragma once

#include "zwave/models/ZWaveTwoButtonPanel.h"

class ZWaveModelLight : public ZWaveTwoButtonPanel {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveModelLight* create(int deviceId);

};
