// The viewer container's full-screen touch layer: hands every touch to the
// container, which decides whether it closes a side panel. UI thread only.
#pragma once

#include "cocos2d.h"

class BaseSceneControl;

class BaseSceneTouchLayout : public cocos2d::ui::Layout {
 public:
  static BaseSceneTouchLayout* create();
  bool init() override;
  void onEnter() override;
  void onExit() override;

  BaseSceneControl* control = nullptr;  // the container that owns this layer
};
