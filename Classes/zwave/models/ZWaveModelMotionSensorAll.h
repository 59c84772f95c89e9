// The motion sensor panel (model 8): motion or idle from the alarm in its
// notification or alarm-type form, or from the binary sensor; the sensor
// and alarm reports each draw their own state, the latest one shown.
// UI thread only.
#pragma once

#include <string>

#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/models/ZWaveSensorState.h"

class ZWaveModelMotionSensorAll : public ZWaveDeviceModel {
 public:
  static constexpr float kHeight = 200;
  static ZWaveModelMotionSensorAll* create(int deviceId);

  void onEvent(EventCustonServerFrame* frame) override;
  bool showsMotion() const { return shownMotion; }
  std::string stateText() const;
  const ZWaveAlarmRecord& alarmRecord() const { return state.alarmRecord(); }

 private:
  bool initPanel(int deviceId);
  void updateView();

  ZWaveSensorState state{ZWaveSensorState::Sensor::Motion};
  bool shownMotion = false;
  cocos2d::ui::ImageView* image = nullptr;
  cocos2d::ui::Text* text = nullptr;
};
