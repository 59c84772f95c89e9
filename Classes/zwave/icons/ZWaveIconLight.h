// The home-screen button of an on/off light: the bulb yellow while on. UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"

class ZWaveIconLight : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconLight* create(int deviceId) { return make<ZWaveIconLight>(deviceId); }
  bool initWithDevice(int deviceId);
  void onEvent(EventCustonServerFrame* frame) override;
  bool isOn() const { return on; }
  cocos2d::Color3B bulbColour() const;

 private:
  void redraw();
  bool on = false;
};
