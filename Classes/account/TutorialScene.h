// The first-run tutorial screen: its pages and the way on to the login
// screen. UI thread only.
#pragma once

#include "cocos2d.h"

class TutorialScene : public cocos2d::Layer {
 public:
  // Autoreleased; null when it cannot be built.
  static TutorialScene* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  // Shown no more on later starts; the login screen follows.
  void finish();

 protected:
  TutorialScene() = default;
};
