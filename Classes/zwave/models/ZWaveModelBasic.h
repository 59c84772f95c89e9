// The panel of a device of no known kind (model 99): the Basic value, 255 on and 0 off. UI thread only.
#pragma once

#include "zwave/models/ZWaveTwoButtonPanel.h"

class ZWaveModelBasic : public ZWaveTwoButtonPanel {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveModelBasic* create(int deviceId);

};
