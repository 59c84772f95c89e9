// The home-screen button of a motion sensor: motion or idle from the alarm (Home Security) reports or the binary sensor. UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"
#include "zwave/models/ZWaveSensorState.h"

class ZWaveIconMotionSensorAll : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconMotionSensorAll* create(int deviceId) { return make<ZWaveIconMotionSensorAll>(deviceId); }
  bool initWithDevice(int deviceId);
  void onEvent(EventCustonServerFrame* frame) override;
  bool showsMotion() const { return shownMotion; }
  const ZWaveAlarmRecord& alarmRecord() const { return state.alarmRecord(); }

 private:
  void redraw();
  ZWaveSensorState state{ZWaveSensorState::Sensor::Motion};
  bool shownMotion = false;
};
