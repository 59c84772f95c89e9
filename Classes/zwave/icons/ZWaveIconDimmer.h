// The home-screen button of a multilevel switch or light: a dial whose pointer turns 210 degrees from level 0 to 99. UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"

class ZWaveIconDimmer : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconDimmer* create(int deviceId) { return make<ZWaveIconDimmer>(deviceId); }
  bool initWithDevice(int deviceId);
  static constexpr float kFullTurn = 210;
  void onEvent(EventCustonServerFrame* frame) override;
  uint8_t level() const { return value; }
  float pointerAngle() const;
  static float angleFor(int level);

 private:
  void redraw();
  uint8_t value = 0;
};
