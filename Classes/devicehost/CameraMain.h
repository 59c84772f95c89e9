// This PC's camera screen (account mode 2). This is its least form: an empty
// full-screen layout that registers itself as the session's camera screen;
// the capture, preview and controls are built on it. UI thread only.
#pragma once

#include "cocos2d.h"

class CameraMain : public cocos2d::ui::Layout {
 public:
  // A new scene holding the screen at the window size; null when it cannot
  // be built.
  static cocos2d::Scene* createScene();
  static CameraMain* create(const cocos2d::Size& size);
  virtual bool initWithSize(const cocos2d::Size& size);

 protected:
  CameraMain() = default;
  ~CameraMain() override;
};
