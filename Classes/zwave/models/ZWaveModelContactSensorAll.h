// The door or window sensor panel (model 7): open or closed from whichever
// value the node has (Access Control alarm, binary sensor, Basic), re-read
// from the hub at start, then followed through value and alarm reports.
// UI thread only.
#pragma once

#include <string>

#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/models/ZWaveSensorState.h"

class ZWaveModelContactSensorAll : public ZWaveDeviceModel {
 public:
  static constexpr float kHeight = 200;
  // Autoreleased; null when the device is not stored.
  static ZWaveModelContactSensorAll* create(int deviceId);

  void onEvent(EventCustonServerFrame* frame) override;
  bool isOpen() const { return state.active(); }
  const std::string& stateImage() const { return shownImage; }
  std::string stateText() const;

 protected:
  bool initPanel(int deviceId, const std::string& startImage);
  void updateView();
  virtual std::string imageFor(bool isOpen) const;

 private:
  ZWaveSensorState state{ZWaveSensorState::Sensor::Contact};
  cocos2d::ui::ImageView* image = nullptr;
  cocos2d::ui::Text* text = nullptr;
  std::string shownImage;
};
