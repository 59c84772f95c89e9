// The garage-door panel (model 9): Switch Binary through the server; true is open. UI thread only.
#pragma once

#include "zwave/models/ZWaveTwoButtonPanel.h"

class ZWaveModelGarageDoor : public ZWaveTwoButtonPanel {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveModelGarageDoor* create(int deviceId);

};
