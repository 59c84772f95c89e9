// The pop-up date and hour picker: month grid, hour slider with its HH:MM
// label and DONE; a touch that starts and ends well outside closes it.
// UI thread only.
#pragma once

#include <functional>

#include "cocos2d.h"
#include "ui/dates/DateRangeCell.h"
#include "ui/dates/SGTime.h"

class CalenderView : public cocos2d::ui::Layout {
 public:
  static CalenderView* create(const cocos2d::Size& size);
  virtual bool init(const cocos2d::Size& size);
  void onEnter() override;
  void onExit() override;

  // Shows the date's month with its day selected, at its hour (minute 0).
  void setDate(SGTime* date);

  DateRangeCell* grid = nullptr;
  cocos2d::ui::Text* timeLabel = nullptr;
  cocos2d::ui::Slider* hourSlider = nullptr;
  std::function<void(cocos2d::Ref*)> doneCallback;

 private:
  void onHourChanged();
  bool isFarOutside(const cocos2d::Vec2& point) const;
  bool isOutside(const cocos2d::Vec2& point) const;
};
