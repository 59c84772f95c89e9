/*
 * Lets the user pick an hour and a minute on two wheels. After create(), setTime() only stores the
 * values; reloadWheels() must follow to put them on the wheels, and getTime() reads the wheels
 * back into the same time value. A touch that ends outside the panel runs the done callback and
 * then removes the view, so the callback is the place to call getTime().
 */
#include "ui/dates/EditDateView.h"

#include "ui/base/LayoutValues.h"
#include "ui/dates/EditCellScrollView.h"
#include "ui/dates/EditDateCell.h"

using namespace cocos2d;

namespace {

constexpr const char* kPanelName = "bg";
const Size kCellSize(100, 300);

}  // namespace

EditDateView* EditDateView::create(bool fromOne) {
  auto* view = new (std::nothrow) EditDateView();
  if (!view || !view->initWithHourFrom1(fromOne)) {
    delete view;
    return nullptr;
  }
  view->autorelease();
  return view;
}

bool EditDateView::initWithHourFrom1(bool fromOne) {
  if (!ui::Layout::init()) return false;
  hoursFrom1 = fromOne;
  closeOnOutsideTap = true;
  time.reset(SGTime::create());
  if (!time) return false;

  auto* panel = ui::Layout::create();
  panel->setContentSize(Size(0.8f * screenWidth, 0.4f * screenHeight));
  panel->setPosition(Vec2(0.1f * screenWidth, 0.3f * screenHeight));
  panel->setBackGroundColorType(BackGroundColorType::SOLID);
  panel->setBackGroundColor(Color3B(166, 166, 166));
  panel->setName(kPanelName);
  addChild(panel);

  hourCell = EditDateCell::create();
  minuteCell = EditDateCell::create();
  if (!hourCell || !minuteCell) return false;
  addChild(hourCell);
  addChild(minuteCell);
  // layout() reads the content size, so it has to be set first.
  setContentSize(designSize);
  layout();
  return true;
}

// The hours span w/2 - 150 to w/2 - 50 and the minutes w/2 + 50 to w/2 + 150, with the colon
// centred in the gap of 100. Each call adds another colon.
void EditDateView::layout() {
  float w = getContentSize().width;
  float h = getContentSize().height;
  hourCell->setup(kCellSize);
  hourCell->setPosition(Vec2(w / 2 - 150, h / 2 - 150));
  auto* colon = ui::Text::create(":", uiFontName, 40);
  colon->setPosition(Vec2(w / 2, h / 2));
  addChild(colon);
  minuteCell->setup(kCellSize);
  minuteCell->setPosition(Vec2(w / 2 + 50, h / 2 - 150));
}

void EditDateView::setTime(const SGTime& value) {
  time->hour = value.hour;
  time->minute = value.minute;
}

void EditDateView::loadWheels() {
  EditCellScrollView* hours = hourCell->wheel;
  if (hoursFrom1) {
    hours->setRange(1, 24, time->hour);
    hours->setValueChangedCallback([this](Ref* wheel) { onHourChanged(wheel); });
  } else {
    hours->setRange(0, 23, time->hour);
  }
  hours->loadValue();
  hours->setWrapAround(true);
  EditCellScrollView* minutes = minuteCell->wheel;
  minutes->setRange(0, 59, time->minute);
  minutes->loadValue();
  minutes->setWrapAround(true);
  // After the minutes are loaded, so that 24 locks them at 00.
  if (hoursFrom1) onHourChanged(hours);
}

void EditDateView::onHourChanged(Ref* hourWheel) {
  auto* hours = dynamic_cast<EditCellScrollView*>(hourWheel);
  EditCellScrollView* minutes = minuteCell->wheel;
  if (!hours || !minutes) return;
  if (hours->getValue() == 24) {
    // 24:00 is the last moment of a day: no minutes after it.
    minutes->setTouchEnabled(false);
    minutes->setRange(0, 59, 0);
    // The minutes may be scrolled or still in a fling, so the strip and labels go back to their
    // places, not just the texts.
    minutes->resetDisplay();
    return;
  }
  minutes->setTouchEnabled(true);
}

// A wheel that was never given a range counts as 0. The view keeps ownership of the result, so
// copy what must outlive it.
SGTime* EditDateView::getTime() {
  auto valueOf = [](EditDateCell* cell) {
    EditCellScrollView* wheel = cell ? cell->wheel : nullptr;
    return wheel && wheel->getMode() != EditCellScrollView::kNoMode ? wheel->getValue() : 0;
  };
  time->hour = static_cast<uint16_t>(valueOf(hourCell));
  time->minute = static_cast<uint16_t>(valueOf(minuteCell));
  return time.get();
}

void EditDateView::onEnter() {
  ui::Layout::onEnter();
  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // Claiming the touch keeps it from nodes behind the picker; the wheels, being drawn above this
  // view, are asked first.
  listener->onTouchBegan = [](Touch*, Event*) { return true; };
  listener->onTouchMoved = [](Touch*, Event*) {};
  listener->onTouchEnded = [this](Touch* touch, Event*) { onPanelTouchEnded(touch); };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void EditDateView::onExit() {
  // onEnter() adds a new listener every time, so leaving must take it off.
  getEventDispatcher()->removeEventListenersForTarget(this, false);
  ui::Layout::onExit();
}

void EditDateView::onPanelTouchEnded(Touch* touch) {
  Node* panel = getChildByName(kPanelName);
  if (!panel || !closeOnOutsideTap) return;
  Vec2 p = convertToNodeSpace(touch->getLocation());
  // Both sides are in this view's coordinates: a bounding box is given in the parent's space.
  if (panel->getBoundingBox().containsPoint(p)) return;
  // The callback or the removal may drop the last reference; this one keeps the view alive to the
  // end of the method.
  retain();
  if (doneCallback) doneCallback(this);
  removeFromParentAndCleanup(true);
  release();
}
