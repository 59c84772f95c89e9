// The multilevel switch panel (model 2). UI thread only.
#pragma once

#include "zwave/models/ZWaveMultilevelPanel.h"

class ZWaveModelMultipleSwitch : public ZWaveMultilevelPanel {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveModelMultipleSwitch* create(int deviceId);
};
