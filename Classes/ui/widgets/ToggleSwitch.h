// An on/off switch: a knob that sits at the left end when on and at the right
// end when off, over an "on" and an "off" image. UI thread only.
#pragma once

#include "cocos2d.h"

class ToggleSwitch : public cocos2d::ui::Button {
 public:
  static ToggleSwitch* create();
  bool init() override;

  // Raises no callback.
  void setOn(bool value);
  bool isOn() const { return on; }
  void layoutKnob();

  bool on = false;
  cocos2d::ui::Widget* knob = nullptr;
  cocos2d::ui::Widget* onImage = nullptr;
  cocos2d::ui::Widget* offImage = nullptr;
};
