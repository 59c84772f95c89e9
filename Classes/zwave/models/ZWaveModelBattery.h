// The battery panel (model 100): the charge in percent; the Battery class's
// 0xFF ("battery low") shows as "Low". UI thread only.
#pragma once

#include <string>

#include "zwave/models/ZWaveDeviceModel.h"

class ZWaveModelBattery : public ZWaveDeviceModel {
 public:
  static constexpr float kHeight = 50;
  static ZWaveModelBattery* create(int deviceId);

  void onEvent(EventCustonServerFrame* frame) override;
  std::string valueText() const;
  static std::string textFor(uint8_t percent);

 private:
  bool initPanel(int deviceId);
  void updateView();

  ZWaveValueSlot slot{{1, kZWaveClassBattery, 0}, 0};
  cocos2d::ui::Text* value = nullptr;
};
