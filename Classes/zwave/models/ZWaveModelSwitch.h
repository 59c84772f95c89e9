// The on/off switch panel (model 1): Switch Binary, written through the server. UI thread only.
#pragma once

#include "zwave/models/ZWaveTwoButtonPanel.h"

class ZWaveModelSwitch : public ZWaveTwoButtonPanel {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveModelSwitch* create(int deviceId);

};
