// The multilevel light panel (model 4). UI thread only.
#pragma once

#include "zwave/models/ZWaveMultilevelPanel.h"

class ZWaveModelMultipleLight : public ZWaveMultilevelPanel {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveModelMultipleLight* create(int deviceId);
};
