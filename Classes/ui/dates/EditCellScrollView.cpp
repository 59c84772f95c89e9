/*
 * Turns drags into a chosen number. The touch handlers move the strip, update() recycles labels
 * that left the wheel and takes the value from the label in the middle third, and settle() snaps
 * the strip and reports. Call setup() first, as it builds the labels and the cell height, then
 * setRange() and loadValue() before the next frame, because updateLabels() overwrites the value
 * with what the middle label shows.
 */
#include "ui/dates/EditCellScrollView.h"

#include "ui/base/LayoutValues.h"

using namespace cocos2d;

namespace {

// Label centres as shares of the wheel height, top to bottom.
constexpr float kLabelShares[5] = {1.17f, 0.84f, 0.5f, 0.17f, -0.17f};
constexpr const char* kSettleKey = "EditCellScrollView::settle";

}  // namespace

EditCellScrollView* EditCellScrollView::create() {
  auto* wheel = new (std::nothrow) EditCellScrollView();
  if (!wheel || !wheel->init()) {
    delete wheel;
    return nullptr;
  }
  wheel->autorelease();
  return wheel;
}

bool EditCellScrollView::init() {
  if (!ui::ScrollView::init()) return false;
  mode = kNoMode;
  currentValue = 0;
  dragging = false;
  direction = kNone;
  wrapAround = true;
  dragTime = 0;
  strip = Node::create();
  addChild(strip);
  scheduleUpdate();
  return true;
}

float EditCellScrollView::labelBaseY(int i, float h) { return kLabelShares[i] * h; }

void EditCellScrollView::setup(const Size& size) {
  setContentSize(size);
  float w = size.width;
  float h = size.height;
  cellHeight = WheelRange::cellHeight(h);
  upperLine = LayerColor::create(Color4B::BLACK, 0.94f * w, 3);
  upperLine->setPosition(Vec2(0.03f * w, 0.66f * h));
  addChild(upperLine);
  lowerLine = LayerColor::create(Color4B::BLACK, 0.94f * w, 3);
  lowerLine->setPosition(Vec2(0.03f * w, 0.33f * h));
  addChild(lowerLine);
  float fontSize = static_cast<float>(std::max(1, static_cast<int>(h / 6)));
  for (int i = 0; i < 5; ++i) {
    auto* label = ui::Text::create("", uiFontName, fontSize);
    label->setTextColor(Color4B::WHITE);
    label->setPosition(Vec2(w * 0.5f, labelBaseY(i, h)));
    label->setTag(i + 1);
    strip->addChild(label);
    labels[i] = label;
  }
}

void EditCellScrollView::setRange(int minimum, int maximum, int value) {
  mode = kRangeMode;
  range = WheelRange(minimum, maximum);
  currentValue = value;
}

// With 0..59 and value 0 the labels read 58, 59, 00, 01, 02 from top to bottom. A range of three
// or fewer values leaves the two outer labels as they are.
void EditCellScrollView::showAround(int value) {
  bool all = range.count() > 3;
  for (int i = 0; i < 5; ++i) {
    if (!labels[i]) continue;
    int offset = i - 2;
    if ((i == 0 || i == 4) && !all) continue;
    int shown = offset < 0 ? range.previous(value, -offset) : range.next(value, offset);
    labels[i]->setString(WheelRange::label(shown));
    labels[i]->setTag(shown);
  }
}

// Texts are assigned by label index, which suits only labels at their build places; once the wheel
// has scrolled, use resetDisplay().
void EditCellScrollView::loadValue() {
  upperBound = static_cast<float>((range.count() - currentValue) * cellHeight);
  lowerBound = static_cast<float>((range.minimum() - currentValue) * cellHeight);
  showAround(currentValue);
}

void EditCellScrollView::resetDisplay() {
  // A running fling would otherwise carry the strip away from its origin again.
  strip->stopAllActions();
  strip->setPosition(Vec2::ZERO);
  float h = getContentSize().height;
  for (int i = 0; i < 5; ++i)
    if (labels[i]) labels[i]->setPosition(Vec2(getContentSize().width * 0.5f, labelBaseY(i, h)));
  loadValue();
}

void EditCellScrollView::update(float dt) {
  updateLabels();
  if (dragging) dragTime += dt;
}

void EditCellScrollView::updateLabels() {
  if (mode != kRangeMode) return;
  float h = getContentSize().height;
  int c = cellHeight;
  for (ui::Text* label : labels) {
    if (!label) continue;
    // The label sits on the moving strip, so its place within the wheel is found through world
    // space.
    float y = convertToNodeSpace(label->getParent()->convertToWorldSpace(label->getPosition())).y;
    float hl = label->getContentSize().height;
    int v = WheelRange::parseLabel(label->getString());
    // Five labels fill five cells, so one that leaves at the bottom goes up five cells and shows
    // the value five earlier: in 0..59, 03 becomes 58. Unless the strip is moving down, it must be
    // half a cell further out.
    if (y < -hl && (direction == kDown || y < -hl - c / 2)) {
      int shown = range.previous(v, kFlingCells);
      label->setString(WheelRange::label(shown));
      label->setTag(shown);
      label->setPositionY(label->getPositionY() + kFlingCells * c);
    } else if (y > h && (direction == kUp || y > h + c / 2)) {
      int shown = range.next(v, kFlingCells);
      label->setString(WheelRange::label(shown));
      label->setTag(shown);
      label->setPositionY(label->getPositionY() - kFlingCells * c);
    } else if (y > h / 3 && y < 2 * h / 3) {
      currentValue = v;
    }
  }
}

bool EditCellScrollView::onTouchBegan(Touch* touch, Event*) {
  Vec2 p = convertToNodeSpace(touch->getLocation());
  const Size& size = getContentSize();
  if (p.x < 0 || p.y < 0 || p.x > size.width || p.y > size.height) return false;
  // A touch during a fling stops it, so that the finger takes over the strip.
  strip->stopAllActions();
  return true;
}

void EditCellScrollView::onTouchMoved(Touch* touch, Event*) {
  Vec2 now = convertToNodeSpace(touch->getLocation());
  Vec2 before = convertToNodeSpace(touch->getPreviousLocation());
  float d = now.y - before.y;
  if (!dragging) {
    // The step between two successive events is cut to whole units: 5.9 is still ignored, 6 starts
    // a drag. Timing starts here rather than at touch down, so holding still first does not count.
    if (static_cast<int>(now.distance(before)) <= kDragThreshold) return;
    dragTime = 0;
    dragging = true;
  }
  direction = d > 0 ? kUp : kDown;
  strip->setPositionY(strip->getPositionY() + d);
}

void EditCellScrollView::onTouchEnded(Touch*, Event*) {
  if (!dragging) return;
  dragging = false;
  // With cells of 100 a fling travels 500 units in half a second, and settling waits for its end.
  // A drag time of 0 means no frame passed, and the strip settles at once.
  if (dragTime > 0 && dragTime < kFlingTime) {
    float by = static_cast<float>(kFlingCells * cellHeight) * (direction == kUp ? 1 : -1);
    strip->runAction(MoveBy::create(kFlingTime, Vec2(0, by)));
    scheduleOnce([this](float) { settle(); }, kFlingTime, kSettleKey);
    return;
  }
  settle();
}

void EditCellScrollView::onTouchCancelled(Touch* touch, Event* event) { onTouchEnded(touch, event); }

void EditCellScrollView::settle() {
  float y = strip->getPositionY();
  // The bound is a whole number of cells, so the strip lands on a multiple of the cell height:
  // with cells of 100, y 130 becomes 100.
  strip->setPositionY(y + WheelRange::settleOffset(upperBound, y, cellHeight));
  if (!valueChangedCallback) return;
  // The snap can bring another label to the middle; reading it now gives the callback the final
  // value.
  updateLabels();
  // Keeps the wheel alive should the callback remove it.
  retain();
  valueChangedCallback(this);
  release();
}
