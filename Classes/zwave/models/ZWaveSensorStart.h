// Where a sensor takes its start-up state from: the Access Control alarm,
// the binary sensor or the Basic value for a door sensor; the alarm in its
// notification or alarm-type form, or the binary sensor, for a motion
// sensor; whichever the node's value tree has. The panels and the home
// buttons share it. Pure functions; any thread.
#pragma once

#include <vector>

#include "zwave/store/ZWaveRecords.h"

class ZWaveSensorStart {
 public:
  struct Result {
    bool read = false;   // a value was read (else the idle/closed look stays)
    bool active = false;  // open, or motion
    std::vector<ZWaveValueKey> reads;  // what to ask the hub again (151)
  };

  static Result contact(const ZWaveDevice& device);
  static Result motion(const ZWaveDevice& device);
  // classes["1"][classId] (and [index] when given) exists.
  static bool has(const ZWaveDevice& device, int classId, int index = -1);
};
