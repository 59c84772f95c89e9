// The home-screen button of an on/off switch: Switch Binary. UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"

class ZWaveIconSwitch : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconSwitch* create(int deviceId) { return make<ZWaveIconSwitch>(deviceId); }
  bool initWithDevice(int deviceId);
  void onEvent(EventCustonServerFrame* frame) override;
  bool isOn() const { return on; }

 private:
  void redraw();
  bool on = false;
};
