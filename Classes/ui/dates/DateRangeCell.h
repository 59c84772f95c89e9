// The calendar's month grid: header with month navigation, weekday headings
// and 42 day cells, Sunday first; owns the shown month and the selectable
// limit. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "cocos2d.h"
#include "ui/dates/DateCell.h"
#include "ui/dates/SGTime.h"

class DateRangeCell : public cocos2d::ui::Layout {
 public:
  static constexpr int kCellCount = 42;

  static DateRangeCell* create(const cocos2d::Size& size);
  ~DateRangeCell() override;
  virtual bool init(const cocos2d::Size& size);

  void setDate(SGTime* date);
  void refreshGrid();
  void selectCell(DateCell* cell);
  void showPreviousMonth();
  void showNextMonth();

  SGTime* current = nullptr;  // owned: shown month, chosen day and hour
  SGTime* limit = nullptr;    // owned: the latest selectable day
  std::vector<DateCell*> cells;
  cocos2d::ui::Text* monthLabel = nullptr;
  int offset = -1;  // leading cells of the previous month
  DateCell* selectedCell = nullptr;
  cocos2d::ui::Button* prevButton = nullptr;
  cocos2d::ui::Button* nextButton = nullptr;
  cocos2d::ui::Layout* header = nullptr;

 private:
  cocos2d::ui::Button* makeMonthButton(float centreX, bool pointsRight);
  void clearSelection();
  // A day past the month's end (31 moved into April) becomes its last day.
  void clampDay();
  bool isBeforeThisMonth() const;
};
