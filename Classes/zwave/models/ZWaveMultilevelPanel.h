// The two multilevel panels (switch and light, models 2 and 4): ON/OFF
// buttons, a slider the user drags and a display slider over it that
// walks one position per 0.03 s towards the user's choice until the hub
// reports the level. Positions run opposite to levels: position = 99 -
// level. UI thread only.
#pragma once

#include "zwave/models/ZWaveDeviceModel.h"

class ZWaveMultilevelPanel : public ZWaveDeviceModel {
 public:
  static constexpr float kHeight = 250;
  static constexpr int kMaxLevel = 99;
  // One display step per 0.03 s: a full sweep takes 3 s, about as long as
  // a dimmer takes to get there.
  static constexpr float kStepInterval = 0.03f;
  static constexpr const char* kFalseMoveKey = "falseMove";

  void onEvent(EventCustonServerFrame* frame) override;

  void turnOn();
  void turnOff();
  void onSliderEvent(cocos2d::Ref* sender, cocos2d::ui::Slider::EventType type);
  void sendValue(int level);
  void startFalseMove();
  void falseMoveStep();

  uint8_t level() const { return slot.value; }
  uint8_t rememberedPosition() const { return remembered; }
  cocos2d::ui::Slider* userSlider() const { return user; }
  cocos2d::ui::Slider* displaySlider() const { return display; }
  cocos2d::Color3B imageTint() const;
  bool isOnMarked() const { return onMarked; }
  cocos2d::ui::Button* onButton() const { return onBtn; }
  cocos2d::ui::Button* offButton() const { return offBtn; }

  // The tint's blue part for a level: (99 - level) x 255 / 99, cut.
  static uint8_t tintBlue(int level);

 protected:
  bool initPanel(int deviceId);
  void updateView();

 private:
  uint8_t stepCount = 0;
  uint8_t remembered = kMaxLevel;
  ZWaveValueSlot slot{{1, kZWaveClassSwitchMultilevel, 0}, 0};
  int moveStart = 0;
  int moveStep = 0;
  bool onMarked = false;
  cocos2d::ui::Slider* user = nullptr;
  cocos2d::ui::Slider* display = nullptr;
  cocos2d::ui::ImageView* image = nullptr;
  cocos2d::ui::Button* onBtn = nullptr;
  cocos2d::ui::Button* offBtn = nullptr;
};
