/*
 * Keeps an ordered list of item widgets, items_, beside the scroll container's own child list, and
 * stacks the items in that order. Adding and removing update both lists and then request a layout;
 * doLayout later sizes the container to the items and places them. Touches taken by a widget
 * inside an item arrive through interceptTouchEvent, which records the item's index and informs
 * the list callback. Code that changes children has to keep items_ and the container in step.
 */
#include "ui/ListView.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace cocos2d {
namespace ui {

ListView::ListView() = default;

ListView::~ListView() { CC_SAFE_RELEASE(model_); }

ListView* ListView::create() {
  auto* l = new (std::nothrow) ListView();
  if (l && l->init()) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

bool ListView::init() {
  if (!ScrollView::init()) return false;
  setDirection(Direction::VERTICAL);
  return true;
}

// Choosing vertical or horizontal replaces the gravity with the centred one for that axis, so a
// different gravity has to be set afterwards.
void ListView::setDirection(Direction direction) {
  if (direction == Direction::VERTICAL) gravity_ = Gravity::CENTER_HORIZONTAL;
  if (direction == Direction::HORIZONTAL) gravity_ = Gravity::CENTER_VERTICAL;
  ScrollView::setDirection(direction);
}

void ListView::setItemModel(Widget* model) {
  // Retaining first keeps the model alive when the same one is set again.
  CC_SAFE_RETAIN(model);
  CC_SAFE_RELEASE(model_);
  model_ = model;
}

void ListView::pushBackDefaultItem() { insertDefaultItem(items_.ssize()); }

void ListView::insertDefaultItem(ssize_t index) {
  if (!model_) return;
  // The stand-in copies by making an empty item of the model's size.
  Layout* item = Layout::create();
  item->setContentSize(model_->getContentSize());
  insertCustomItem(item, index);
}

void ListView::pushBackCustomItem(Widget* item) { insertCustomItem(item, items_.ssize()); }

// Ignores null and widgets that already have a parent. The index is clamped, so 9 in a list of 3
// items appends.
void ListView::insertCustomItem(Widget* item, ssize_t index) {
  if (!item || item->getParent()) return;
  index = std::clamp<ssize_t>(index, 0, items_.ssize());
  items_.insert(index, item);
  // The qualified call bypasses this class's addChild; the item already has its slot in items_,
  // and the container's child order need not match it.
  ScrollView::addChild(item, item->getLocalZOrder(), item->getTag());
  requestDoLayout();
}

void ListView::removeLastItem() { removeItem(items_.ssize() - 1); }

void ListView::removeItem(ssize_t index) {
  Widget* item = getItem(index);
  if (item) removeChild(item, true);
}

void ListView::removeAllItems() { removeAllChildrenWithCleanup(true); }

Widget* ListView::getItem(ssize_t index) const { return items_.at(index); }

ssize_t ListView::getIndex(Widget* item) const { return item ? items_.getIndex(item) : -1; }

void ListView::setGravity(Gravity gravity) {
  gravity_ = gravity;
  requestDoLayout();
}

void ListView::setItemsMargin(float margin) {
  margin_ = margin;
  requestDoLayout();
}

void ListView::refreshView() { forceDoLayout(); }

void ListView::addChild(Node* child) { addChild(child, child ? child->getLocalZOrder() : 0); }
void ListView::addChild(Node* child, int z) { addChild(child, z, child ? child->getTag() : Node::INVALID_TAG); }

void ListView::addChild(Node* child, int z, int tag) {
  ScrollView::addChild(child, z, tag);
  // Only a widget that really ended up in the container becomes an item, and the contains check
  // prevents a second entry.
  if (auto* w = dynamic_cast<Widget*>(child); w && w->getParent() == inner_ && !items_.contains(w)) {
    items_.pushBack(w);
  }
  requestDoLayout();
}

void ListView::addChild(Node* child, int z, const std::string& name) {
  ScrollView::addChild(child, z, name);
  if (auto* w = dynamic_cast<Widget*>(child); w && w->getParent() == inner_ && !items_.contains(w)) {
    items_.pushBack(w);
  }
  requestDoLayout();
}

void ListView::removeChild(Node* child, bool cleanup) {
  auto* w = dynamic_cast<Widget*>(child);
  if (w) {
    // The index must be read before the item is erased. With 3 selected, removing item 1 gives 2,
    // removing item 3 gives -1, and removing item 5 changes nothing.
    ssize_t at = items_.getIndex(w);
    if (at >= 0 && curSelectedIndex_ >= at) curSelectedIndex_ = curSelectedIndex_ == at ? -1 : curSelectedIndex_ - 1;
  }
  // Hold the item: dropping it from the list may free it before the
  // container has let it go.
  if (child) child->retain();
  if (w) items_.eraseObject(w);
  ScrollView::removeChild(child, cleanup);
  if (child) child->release();
  requestDoLayout();
}

void ListView::removeAllChildrenWithCleanup(bool cleanup) {
  ScrollView::removeAllChildrenWithCleanup(cleanup);
  items_.clear();
  curSelectedIndex_ = -1;
  requestDoLayout();
}

void ListView::doLayout() {
  if (!layoutDirty_) return;
  // Cleared first, so a flag raised during this pass is not wiped at its end.
  layoutDirty_ = false;
  // A direction other than HORIZONTAL stacks vertically.
  bool vertical = direction_ != Direction::HORIZONTAL;
  float total = 0;
  for (Widget* item : items_) {
    Size s = item->getContentSize();
    total += (vertical ? s.height * std::fabs(item->getScaleY()) : s.width * std::fabs(item->getScaleX()));
  }
  // There is one gap fewer than items: heights 30, 40 and 50 with margin 10 need 140. An empty
  // list has no gaps to count.
  if (!items_.empty()) total += margin_ * static_cast<float>(items_.size() - 1);
  Size inner = vertical ? Size(contentSize_.width, total) : Size(total, contentSize_.height);
  setInnerContainerSize(inner);
  // Read back because the container is never made smaller than the view: items totalling 60 in a
  // view of 100 start from 100.
  Size box = inner_->getContentSize();
  float cursor = vertical ? box.height : 0;
  for (Widget* item : items_) {
    Size s(item->getContentSize().width * std::fabs(item->getScaleX()),
           item->getContentSize().height * std::fabs(item->getScaleY()));
    Vec2 ap = item->getAnchorPoint();
    Vec2 pos;
    if (vertical) {
      // With cursor 140, height 30, anchor 0.5 and margin 10, y is 125 and the cursor moves on to
      // 100.
      pos.y = cursor - (1 - ap.y) * s.height;
      switch (gravity_) {
        case Gravity::LEFT: pos.x = ap.x * s.width; break;
        case Gravity::RIGHT: pos.x = box.width - (1 - ap.x) * s.width; break;
        default: pos.x = box.width / 2 - (0.5f - ap.x) * s.width; break;
      }
      cursor -= s.height + margin_;
    } else {
      pos.x = cursor + ap.x * s.width;
      switch (gravity_) {
        case Gravity::TOP: pos.y = box.height - (1 - ap.y) * s.height; break;
        case Gravity::BOTTOM: pos.y = ap.y * s.height; break;
        default: pos.y = box.height / 2 - (0.5f - ap.y) * s.height; break;
      }
      cursor += s.width + margin_;
    }
    item->setPosition(pos);
  }
}

void ListView::selectedItemEvent(TouchEventType event) {
  if (!listCallback_) return;
  // The callback may drop the list or replace listCallback_, so the list is retained and a copy is
  // called.
  retain();
  auto keep = listCallback_;
  keep(this, event == TouchEventType::BEGAN ? EventType::ON_SELECTED_ITEM_START : EventType::ON_SELECTED_ITEM_END);
  release();
}

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
  ScrollView::interceptTouchEvent(event, sender, touch);
  if (!touchEnabled_ || event == TouchEventType::MOVED) return;
  // The item is the sender's ancestor that sits in the container.
  for (Node* n = sender; n; n = n->getParent()) {
    if (n->getParent() == inner_) {
      curSelectedIndex_ = getIndex(dynamic_cast<Widget*>(n));
      break;
    }
  }
  // ScrollView clears the highlight once a drag passes the click distance, so a release after
  // scrolling is not reported while the sender stays unhighlighted.
  if (sender->isHighlighted()) selectedItemEvent(event);
}

std::string ListView::getDescription() const { return "<ListView | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
