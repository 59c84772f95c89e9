// The home-screen button of a thermostat: the temperature's whole degrees. UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"

class ZWaveIconThermostat : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconThermostat* create(int deviceId) { return make<ZWaveIconThermostat>(deviceId); }
  bool initWithDevice(int deviceId);
  void onEvent(EventCustonServerFrame* frame) override;
  // The whole degrees (cut towards zero) and the degree sign.
  static std::string temperatureText(double temperature);

 private:
  void redraw();
  double temperature = 0;
};
