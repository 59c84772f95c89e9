// What a door or motion sensor shows: its start-up state (ZWaveSensorStart)
// and then its node's value reports. A door follows the Basic value (255
// open, 0 closed, any other leaves it) and the binary sensor, a motion
// sensor the binary sensor; both follow the alarm reports gathered in
// their record until they say something. The latest report that moves it
// wins. The panels and the home buttons share it, so one node reads the same
// in both. Value type; UI thread only.
#pragma once

#include <json/value.h>

#include "zwave/models/ZWaveSensorStart.h"
#include "zwave/store/ZWaveAlarmRecord.h"
#include "zwave/store/ZWaveRecords.h"

class ZWaveSensorState {
 public:
  using Sensor = ZWaveAlarmRecord::Sensor;
  explicit ZWaveSensorState(Sensor sensor) : sensor_(sensor) {}

  // Takes the state the device's value tree holds; the result says whether
  // one was read and what to ask the hub again (151).
  ZWaveSensorStart::Result start(const ZWaveDevice& device);
  // One value report about the node. True when the sensor is drawn again,
  // showing active().
  bool onReport(const Json::Value& data);

  bool active() const { return active_; }  // open, or motion
  const ZWaveAlarmRecord& alarmRecord() const { return record_; }

 private:
  Sensor sensor_;
  bool active_ = false;
  ZWaveAlarmRecord record_;
};
