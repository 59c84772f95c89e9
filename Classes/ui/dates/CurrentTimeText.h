// A text showing the local wall-clock time, refreshed every frame unless
// paused. UI thread only.
#pragma once

#include <ctime>
#include <string>

#include "cocos2d.h"

class CurrentTimeText : public cocos2d::ui::Text {
 public:
  static CurrentTimeText* create(const std::string& fontName, float fontSize);
  virtual bool initWithFont(const std::string& fontName, float fontSize);
  virtual bool isPaused() const { return paused; }
  virtual void setPaused(bool value) { paused = value; }
  void onEnter() override;
  void update(float delta) override;

  // Mode 1: "MM/DD/YY hh:mm:ss"; any other mode: "hh:mm:ss".
  static std::string formatNow(int mode);
  static std::string formatTime(int mode, std::time_t when);

 private:
  bool paused = false;
};
