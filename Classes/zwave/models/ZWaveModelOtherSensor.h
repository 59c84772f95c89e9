// The panel of a sensor of another kind (model 98): read and followed as a
// door sensor, drawn with the generic picture. UI thread only.
#pragma once

#include "zwave/models/ZWaveModelContactSensorAll.h"

class ZWaveModelOtherSensor : public ZWaveModelContactSensorAll {
 public:
  static ZWaveModelOtherSensor* create(int deviceId);

 protected:
  std::string imageFor(bool) const override { return "zwave_device/zwave_device_unknow.png"; }
};
