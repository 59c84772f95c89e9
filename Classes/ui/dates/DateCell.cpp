/*
 * Draws centred text over a highlight image that stays loaded and is shown or hidden by its
 * opacity.
 */
#include "ui/dates/DateCell.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {
constexpr const char* kHighlightImage = "calendar-select-icon.png";
const Color4B kAdjacentDayColour(166, 166, 166, 255);
}  // namespace

DateCell* DateCell::create(const Size& size) {
  auto* cell = new (std::nothrow) DateCell();
  if (cell && cell->init(size)) {
    cell->autorelease();
    return cell;
  }
  delete cell;
  return nullptr;
}

bool DateCell::init(const Size& size) {
  if (!ui::Layout::init()) return false;
  selected = false;
  state = kShownMonth;
  cellSize = size;
  setContentSize(size);
  setBackGroundImage(kHighlightImage);
  setBackGroundImageOpacity(0);
  // A placeholder; DateRangeCell replaces it with a weekday name or a two-digit day.
  dayText = ui::Text::create("123", uiFontName, 18);
  dayText->setTextColor(Color4B::WHITE);
  dayText->setAnchorPoint(Vec2(0.5f, 0.5f));
  dayText->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f));
  addChild(dayText);
  return true;
}

// Leaves the selected flag alone: DateRangeCell changes it itself, and highlights the selected
// cell again after refreshing the states.
void DateCell::setState(int s) {
  state = s;
  setHighlighted(false);
  dayText->setTextColor(state == kAdjacentMonth ? kAdjacentDayColour : Color4B::WHITE);
}

void DateCell::setHighlighted(bool on) { setBackGroundImageOpacity(on ? 255 : 0); }
