// The action bar at the bottom of edit and settings screens: a main button at
// the right and an optional plain text button left of it. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class BottomButton : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void(cocos2d::Ref*)>;

  static BottomButton* create(const cocos2d::Size& size, const std::string& secondCaption,
                              const std::string& mainCaption, const Callback& secondCallback,
                              const Callback& mainCallback);
  bool init() override { return cocos2d::ui::Layout::init(); }

  void setMainCallback(const Callback& callback) { mainCallback = callback; }
  void setSecondCallback(const Callback& callback) { secondCallback = callback; }

  Callback mainCallback;
  Callback secondCallback;

 private:
  void build(const cocos2d::Size& size, const std::string& secondCaption, const std::string& mainCaption);
  void runCallback(const Callback& callback);
};
