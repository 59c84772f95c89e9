/*
 * Combines the month grid with an hour slider and keeps the chosen time in grid->current. The grid
 * writes the day there, onHourChanged() the hour, and the label is rewritten from it. DONE hands
 * the view to doneCallback, which can read the result from grid->current; closing the view is then
 * up to the callback. A touch listener added in onEnter() and removed in onExit() takes the view
 * away on a tap outside.
 */
#include "ui/dates/CalenderView.h"

#include <algorithm>

#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {
constexpr float kFooterHeight = 70.0f;  // slider, hour and DONE below the grid
constexpr int kLastHour = 23;
constexpr int kDoneTextId = 17;  // "DONE"
// A touch must start this far outside to count as a tap outside.
constexpr float kOutsideMargin = 5.0f;
}  // namespace

CalenderView* CalenderView::create(const Size& size) {
  auto* view = new (std::nothrow) CalenderView();
  if (view && view->init(size)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

bool CalenderView::init(const Size& size) {
  if (!ui::Layout::init()) return false;
  setContentSize(size);
  setBackGroundImage(backgroundImage);
  setClippingEnabled(true);
  setTouchEnabled(true);
  const float cellWidth = size.width / 7;

  grid = DateRangeCell::create(Size(size.width, size.height - kFooterHeight));
  if (!grid) return false;
  grid->refreshGrid();
  grid->setPosition(Vec2(0, kFooterHeight));
  addChild(grid);
  grid->current->minute = 0;

  timeLabel = ui::Text::create(grid->current->getTimeString(), uiFontName, 20);
  timeLabel->setPosition(Vec2(size.width * 0.45f, 50));
  addChild(timeLabel);

  hourSlider = ui::Slider::create();
  hourSlider->loadBarTexture("video-slider-track-icon.png");
  hourSlider->loadSlidBallTextures("slider-ball-icon.png", "slider-ball-icon.png", "");
  hourSlider->loadProgressBarTexture("pub_bu_white.png");
  hourSlider->setScale9Enabled(true);
  hourSlider->setAnchorPoint(Vec2(0, 0.5f));
  hourSlider->setContentSize(Size(size.width * 0.75f, hourSlider->getContentSize().height));
  // With a maximum of 23 the slider's percent is the hour itself.
  hourSlider->setMaxPercent(kLastHour);
  hourSlider->setPercent(grid->current->hour);
  hourSlider->setPosition(Vec2(size.width * 0.05f, 25));
  hourSlider->addEventListener([this](Ref*, ui::Slider::EventType) { onHourChanged(); });
  hourSlider->addClickEventListener([this](Ref*) { onHourChanged(); });
  addChild(hourSlider);

  auto* done = ui::Button::create();
  done->setScale9Enabled(true);
  done->setContentSize(Size(80, 80));
  done->setTitleText(getLangString(kDoneTextId));
  done->setTitleFontName(uiFontName);
  done->setTitleFontSize(20);
  done->setPosition(Vec2(size.width - cellWidth * 0.5f, 35));
  done->addClickEventListener([this](Ref*) {
    // doneCallback may remove the view; the reference keeps it and this lambda alive until the
    // call returns.
    retain();
    if (doneCallback) doneCallback(this);
    release();
  });
  addChild(done);
  return true;
}

void CalenderView::onHourChanged() {
  int hour = std::clamp(hourSlider->getPercent(), 0, kLastHour);
  grid->current->hour = static_cast<uint16_t>(hour);
  grid->current->minute = 0;
  timeLabel->setString(grid->current->getTimeString());
}

void CalenderView::setDate(SGTime* date) {
  if (!grid || !date) return;
  // Changes the caller's object too. The label and slider then read grid->current, since the grid
  // copies the date and may clamp its day.
  date->minute = 0;
  grid->setDate(date);
  timeLabel->setString(grid->current->getTimeString());
  hourSlider->setPercent(grid->current->hour);
}

bool CalenderView::isFarOutside(const Vec2& p) const {
  const Size& s = getContentSize();
  return p.x < -kOutsideMargin || p.x > s.width + kOutsideMargin || p.y < -kOutsideMargin ||
         p.y > s.height + kOutsideMargin;
}

bool CalenderView::isOutside(const Vec2& p) const {
  const Size& s = getContentSize();
  return p.x < 0 || p.x > s.width || p.y < 0 || p.y > s.height;
}

void CalenderView::onEnter() {
  ui::Layout::onEnter();
  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  listener->onTouchBegan = [this](Touch* touch, Event*) {
    // True claims and swallows the touch, so widgets below do not get it; a touch inside is left
    // to the picker's own widgets. In a view 400 wide, a touch begun at x 403 is not claimed,
    // while one begun at 406 closes the view even if it ends at 403.
    return isFarOutside(convertToNodeSpace(touch->getLocation()));
  };
  listener->onTouchEnded = [this](Touch* touch, Event*) {
    if (!isOutside(convertToNodeSpace(touch->getLocation()))) return;
    // Leaving from inside the dispatch of its own listener.
    retain();
    // The pool drops the extra reference after the dispatch; a plain release() after the removal
    // could destroy this lambda while it runs.
    autorelease();
    removeFromParent();
  };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void CalenderView::onExit() {
  ui::Layout::onExit();
  getEventDispatcher()->removeEventListenersForTarget(this);
}
