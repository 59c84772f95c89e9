// One day (or weekday heading) of the calendar grid; its tag holds the day
// number. UI thread only.
#pragma once

#include "cocos2d.h"

class DateCell : public cocos2d::ui::Layout {
 public:
  enum State { kAdjacentMonth = 0, kShownMonth = 1 };

  static DateCell* create(const cocos2d::Size& size);
  virtual bool init(const cocos2d::Size& size);

  // Greys the day of an adjacent month; hides the highlight either way.
  void setState(int state);
  void setHighlighted(bool on);

  cocos2d::Size cellSize;
  cocos2d::ui::Text* dayText = nullptr;
  int state = kShownMonth;
  bool selected = false;
};
