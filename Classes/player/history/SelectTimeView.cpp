/*
 * Lays out three timelapse choices and keeps at most one of them selected. A click goes from the
 * item to onItemClicked, which moves the selection and then calls the owner with the view, from
 * which the chosen step can be read. The step lives in the item's tag, which both item() and
 * getSelectedStep() use. The selection outlasts closing, and a click on a choice doesn't close the
 * pop-up here.
 */
#include "player/history/SelectTimeView.h"

#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr int kTextTimelapse = 400;
constexpr float kItemSide = 120;
struct Choice {
  int text;
  int step;
  Vec2 anchor;
};
// The middle item is anchored at its centre because its x is the middle of the area; the other two
// are placed by their left edge.
constexpr Choice kChoices[3] = {{401, 60, {0, 0}}, {402, 30, {0.5f, 0}}, {403, 10, {0, 0}}};

}  // namespace

SelectTimeView* SelectTimeView::create(const Size& size) {
  auto* view = new (std::nothrow) SelectTimeView();
  if (view && view->init(size)) {
    view->autorelease();
    return view;
  }
  delete view;
  return nullptr;
}

bool SelectTimeView::init(const Size& size) {
  if (!ui::Layout::init()) return false;
  setName("SelectTimeView");
  auto* background = ui::ImageView::create("video-select-time-bg-icon.png");
  background->setAnchorPoint(Vec2::ZERO);
  addChild(background, -1);
  // The background gives the size; a missing image (a small placeholder)
  // must not pile the three items on top of each other.
  Size own = background->getContentSize();
  // The image's size counts from 360 by 120 upwards; below that the caller's size is used.
  setContentSize(own.width >= 3 * kItemSide && own.height >= kItemSide ? own : size);
  const Size area = getContentSize();
  auto* title = ui::Text::create(getLangString(kTextTimelapse), "fonts/arial.ttf", 32);
  title->setAnchorPoint(Vec2(0.5f, 1));
  title->setPosition(Vec2(area.width / 2, area.height - 25));
  addChild(title);
  // With items 120 wide, the last one ends 10 short of the right edge.
  const float xs[3] = {0, area.width / 2, area.width - 130};
  for (int i = 0; i < 3; ++i) {
    SelectTimeItem* item = SelectTimeItem::create(Size(kItemSide, kItemSide), getLangString(kChoices[i].text));
    // create then deletes the view, and the items already added go with it.
    if (!item) return false;
    item->setTag(kChoices[i].step);
    item->setName("step" + std::to_string(kChoices[i].step));
    item->setTouchEnabled(true);
    item->setAnchorPoint(kChoices[i].anchor);
    item->setPosition(Vec2(xs[i], 20));
    item->setClickCallback([this](Ref* sender) { onItemClicked(sender); });
    addChild(item);
    items_[i] = item;
  }
  return true;
}

SelectTimeItem* SelectTimeView::item(int step) const {
  for (SelectTimeItem* i : items_)
    if (i && i->getTag() == step) return i;
  return nullptr;
}

void SelectTimeView::onItemClicked(Ref* sender) {
  // The owner may drop the view in its callback, so it is held until the end. Clicking the
  // selected item again clears and sets it and still calls the owner.
  retain();
  if (selected_) selected_->setSelected(false);
  selected_ = dynamic_cast<SelectTimeItem*>(sender);
  if (selected_) selected_->setSelected(true);
  if (selection_) selection_(this);
  release();
}

bool SelectTimeView::isOutside(const Vec2& p) const {
  const Size s = getContentSize();
  // For a height of 200, y from -5 to 205 is inside; the left and right edges have no slack.
  return p.y < -kEdgeSlack || p.y > s.height + kEdgeSlack || p.x < 0 || p.x > s.width;
}

void SelectTimeView::onEnter() {
  ui::Layout::onEnter();
  if (listener_) return;  // entered again after a re-add: one listener
  listener_ = EventListenerTouchOneByOne::create();
  listener_->setSwallowTouches(true);
  listener_->onTouchBegan = [this](Touch* touch, Event*) {
    // Claiming an outside touch swallows it, so listeners behind the pop-up don't get it. A touch
    // that begins inside is declined here and can't close the pop-up.
    return isOutside(convertToNodeSpace(touch->getLocation()));
  };
  listener_->onTouchEnded = [this](Touch* touch, Event*) {
    // Sliding back inside before lifting the finger keeps the pop-up open.
    if (!isOutside(convertToNodeSpace(touch->getLocation()))) return;
    // Freed at the end of the frame at the earliest: this listener is
    // still being dispatched.
    retain();
    autorelease();
    removeFromParent();
  };
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_, this);
}

void SelectTimeView::showIn(Node* parent, int zOrder) {
  // Kept by the screen and shown again: never added while still parented.
  retain();
  // A former parent may hold the last reference; the retain above keeps the view alive between the
  // two parents.
  if (getParent()) removeFromParent();
  parent->addChild(this, zOrder);
  release();
}
