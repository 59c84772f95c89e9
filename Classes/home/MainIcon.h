// The common base of the home screen's tiles: a button with nothing of its
// own, so camera, hub and Z-Wave device tiles share one grid. UI thread only.
#pragma once

#include "cocos2d.h"

class MainIcon : public cocos2d::ui::Button {
 public:
  static constexpr float kSide = 180;
};
