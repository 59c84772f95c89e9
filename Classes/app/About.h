// The About screen: title bar with a back button, the product logo, the
// credit line and the version and build lines. UI thread only.
#pragma once

#include "cocos2d.h"
#include "ui/frame/BaseLayout.h"

class About : public BaseLayout {
 public:
  CREATE_FUNC(About);
  static About* createWithSize(const cocos2d::Size& size);

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void buildLayout();
  // Back to the home screen.
  void onBack(cocos2d::Ref* sender) override;

 private:
  cocos2d::Size viewSize;
};
