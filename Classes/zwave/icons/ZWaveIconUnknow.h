// The home-screen button of any other device: its name and a generic picture. UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"

class ZWaveIconUnknow : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconUnknow* create(int deviceId) { return make<ZWaveIconUnknow>(deviceId); }
  bool initWithDevice(int deviceId);

};
