/*
 * Shows a month as 42 day cells under a header with buttons for the month before and after.
 * current holds the shown month and chosen day, and limit bounds the day within its own month. The
 * month buttons update current, clamp its day, clear the selection and call refreshGrid(), which
 * relabels the same cells and recomputes offset, the index of the 1st. setDate() finds its cell by
 * that offset and selectCell() reads the day from the cell's tag, so the grid must be refreshed
 * before a cell is selected.
 */
#include "ui/dates/DateRangeCell.h"

#include <algorithm>

#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr const char* kRangeArrowImage = "video-setting-arrow-icon.png";
constexpr float kRowsInHeight = 8.5f;  // header, weekdays, six weeks and a half row of air
// Sunday comes first, as in the columns that refreshGrid() fills.
constexpr int kWeekdayTextIds[] = {198, 192, 193, 194, 195, 196, 197};  // Sun .. Sat
constexpr float kMonthButtonWidth = 100.0f;

std::unique_ptr<SGTime> now() { return std::unique_ptr<SGTime>(SGTime::create()); }

}  // namespace

DateRangeCell* DateRangeCell::create(const Size& size) {
  auto* grid = new (std::nothrow) DateRangeCell();
  if (grid && grid->init(size)) {
    grid->autorelease();
    return grid;
  }
  delete grid;
  return nullptr;
}

// Both are owned here; setDate() copies into current and does not keep the caller's pointer.
DateRangeCell::~DateRangeCell() {
  delete current;
  delete limit;
}

ui::Button* DateRangeCell::makeMonthButton(float centreX, bool pointsRight) {
  auto* button = ui::Button::create();
  button->setScale9Enabled(true);
  const float headerHeight = header->getContentSize().height;
  button->setContentSize(Size(kMonthButtonWidth, headerHeight));
  button->setPosition(Vec2(centreX, headerHeight * 0.5f));
  auto* arrow = ui::ImageView::create(kRangeArrowImage);
  if (pointsRight) {
    arrow->setAnchorPoint(Vec2(1, 0.5f));
    arrow->setPosition(Vec2(kMonthButtonWidth - marginX, headerHeight * 0.5f));
  } else {
    arrow->setAnchorPoint(Vec2(0.5f, 0.5f));
    arrow->setPosition(Vec2(arrow->getContentSize().width * 0.5f + marginX, headerHeight * 0.5f));
    // The image is turned about its anchor, so this arrow is anchored at its centre to stay in
    // place.
    arrow->setRotation(180);
  }
  button->addChild(arrow);
  header->addChild(button);
  return button;
}

bool DateRangeCell::init(const Size& size) {
  if (!ui::Layout::init()) return false;
  current = SGTime::create();
  limit = SGTime::create();
  offset = -1;
  setContentSize(size);
  const float cellWidth = size.width / 7;
  // At height 850 a row is 100: the weeks fill 0 to 600, the weekdays 600 to 700 and the header
  // 750 to 850.
  const float rowHeight = size.height / kRowsInHeight;

  header = ui::Layout::create();
  header->setContentSize(Size(size.width, rowHeight));
  header->setPosition(Vec2(0, size.height - rowHeight));
  header->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
  header->setBackGroundColor(textGrey);
  header->setBackGroundColorOpacity(100);
  addChild(header);

  monthLabel = ui::Text::create("", uiFontName, 26);
  monthLabel->setTextColor(Color4B::WHITE);
  monthLabel->setPosition(Vec2(size.width * 0.5f, rowHeight * 0.5f));
  header->addChild(monthLabel);

  prevButton = makeMonthButton(cellWidth * 0.5f, false);
  prevButton->addClickEventListener([this](Ref*) { showPreviousMonth(); });
  nextButton = makeMonthButton(size.width - cellWidth * 0.5f, true);
  nextButton->setVisible(false);
  nextButton->addClickEventListener([this](Ref*) { showNextMonth(); });

  for (int i = 0; i < 7; ++i) {
    DateCell* heading = DateCell::create(Size(cellWidth, rowHeight));
    heading->dayText->setString(getLangString(kWeekdayTextIds[i]));
    heading->dayText->setFontSize(20);
    heading->dayText->setTextColor(Color4B::BLACK);
    heading->setTag(i);
    heading->setPosition(Vec2(i * cellWidth, 6 * rowHeight));
    addChild(heading);
  }
  // y grows upwards, so starting at row 5 makes cells run in date order from top left, cells[0],
  // to bottom right, cells[41].
  for (int row = 5; row >= 0; --row) {
    for (int column = 0; column < 7; ++column) {
      DateCell* cell = DateCell::create(Size(cellWidth, rowHeight));
      cell->setTouchEnabled(true);
      cell->dayText->setFontSize(18);
      cell->setPosition(Vec2(column * cellWidth, row * rowHeight));
      cell->addClickEventListener([this, cell](Ref*) { selectCell(cell); });
      addChild(cell);
      cells.push_back(cell);
    }
  }
  return true;
}

bool DateRangeCell::isBeforeThisMonth() const { return SGTime::compareMonth(*current, *now()) == 1; }

// Day 31 in a month of 30 becomes 30 and day 0 becomes 1, and millis is recomputed to match.
// Otherwise setDate() could land on a cell of an adjacent month. A month length of 0 or less
// leaves the date alone.
void DateRangeCell::clampDay() {
  int days = SGTime::getDaysInMonth(current->month, current->year);
  if (days <= 0 || (current->day >= 1 && current->day <= days)) return;
  current->day = static_cast<uint16_t>(std::clamp<int>(current->day, 1, days));
  current->millis = current->getTimeMillis();
}

void DateRangeCell::setDate(SGTime* date) {
  if (!date) return;
  SGTime::copyTime(current, *date);
  clampDay();
  nextButton->setVisible(isBeforeThisMonth());
  refreshGrid();
  // With offset 3, day 10 is at index 12.
  int index = current->day + offset - 1;
  if (index >= 0 && index < static_cast<int>(cells.size())) selectCell(cells[index]);
}

void DateRangeCell::refreshGrid() {
  monthLabel->setString(current->getMonthNameString() + " / " + current->getYearString());
  int weekday = SGTime::getWeekDay(current->year, current->month, 1);  // 0 Monday .. 6 Sunday
  // The weekday count starts on Monday and the columns on Sunday: Sunday 6 becomes 0, Wednesday 2
  // becomes 3.
  offset = weekday == 6 ? 0 : weekday + 1;
  int previousMonth = current->month == 1 ? 12 : current->month - 1;
  int previousYear = current->month == 1 ? current->year - 1 : current->year;
  int previousDays = SGTime::getDaysInMonth(previousMonth, previousYear);
  int days = SGTime::getDaysInMonth(current->month, current->year);

  // For offset 3, 31 days in the month before and 30 in this one, cells 0 to 2 show 29 to 31,
  // cells 3 to 32 show 1 to 30 and the rest 1 to 9.
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    int day;
    int state;
    if (i < offset) {
      day = previousDays - offset + i + 1;
      state = DateCell::kAdjacentMonth;
    } else if (i < offset + days) {
      day = i - offset + 1;
      state = DateCell::kShownMonth;
    } else {
      day = i - offset - days + 1;
      state = DateCell::kAdjacentMonth;
    }
    cells[i]->dayText->setString(SGTime::toTwoDigits(static_cast<uint16_t>(day)));
    cells[i]->setState(state);
    cells[i]->setTag(day);
  }
  // setState() has just hidden all highlights, so a selection that was kept is shown again.
  if (selectedCell) {
    selectedCell->selected = true;
    selectedCell->setHighlighted(true);
  }
}

void DateRangeCell::selectCell(DateCell* cell) {
  if (!cell) return;
  // Greyed days cannot be newly picked, nor days after limit in limit's own month.
  if (cell->state == DateCell::kAdjacentMonth && !cell->selected) return;
  if (SGTime::compareMonth(*current, *limit) == 0 && cell->getTag() > limit->day) return;
  if (selectedCell) {
    selectedCell->selected = false;
    selectedCell->setState(selectedCell->state);
  }
  selectedCell = cell;
  cell->selected = true;
  cell->setHighlighted(true);
  current->day = static_cast<uint16_t>(cell->getTag());
}

void DateRangeCell::clearSelection() {
  if (selectedCell) {
    selectedCell->selected = false;
    selectedCell->setHighlighted(false);
  }
  selectedCell = nullptr;
}

void DateRangeCell::showPreviousMonth() {
  nextButton->setVisible(true);
  current->subtractMonths(1, true);
  clampDay();
  // Must precede refreshGrid(), which would otherwise highlight the same cell although it may now
  // show another day.
  clearSelection();
  refreshGrid();
}

void DateRangeCell::showNextMonth() {
  if (!isBeforeThisMonth()) return;
  current->addMonths(1, true);
  clampDay();
  clearSelection();
  refreshGrid();
  // Hides the button once the last reachable month is shown; showPreviousMonth() brings it back.
  if (!isBeforeThisMonth()) nextButton->setVisible(false);
}
