// One row of a camera's schedule list: a clock icon, the schedule's name
// (its times and days), a second text after it and an arrow; the row itself
// takes the clicks. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class ScheduleEditItem : public cocos2d::ui::Layout {
 public:
  static ScheduleEditItem* create(const cocos2d::Size& size, const std::string& name, const std::string& second);

  // Shows the name ("Unknow" when empty) and moves the second text after it.
  void setScheduleName(const std::string& name);

  cocos2d::ui::Text* nameText = nullptr;
  cocos2d::ui::Text* secondText = nullptr;

 protected:
  bool initWithSize(const cocos2d::Size& size, const std::string& name, const std::string& second);
};
