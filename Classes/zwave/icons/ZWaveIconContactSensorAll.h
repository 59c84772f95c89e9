// The home-screen button of a door or window sensor: open or closed from the Access Control alarm, the binary sensor or the Basic value, whichever the node has. UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"
#include "zwave/models/ZWaveSensorState.h"

class ZWaveIconContactSensorAll : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconContactSensorAll* create(int deviceId) { return make<ZWaveIconContactSensorAll>(deviceId); }
  bool initWithDevice(int deviceId);
  void onEvent(EventCustonServerFrame* frame) override;
  bool isOpen() const { return state.active(); }
  const ZWaveAlarmRecord& alarmRecord() const { return state.alarmRecord(); }

 private:
  void redraw();
  ZWaveSensorState state{ZWaveSensorState::Sensor::Contact};
};
