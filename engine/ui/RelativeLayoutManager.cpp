/*
 * Places widgets through a Placer built afresh for each pass. Its constructor collects the widgets
 * and indexes them by relative name; run then visits each one, and place works out a bottom-left
 * corner from the widget's own position, the parent box or a sibling's box. A widget that depends
 * on a sibling has that sibling placed first by recursion, and the finished box is stored for
 * others to align to. Corners are turned back into anchor positions just before they are set.
 */
#include "ui/RelativeLayoutManager.h"

#include <cmath>
#include <map>
#include <vector>

#include "base/Log.h"
#include "ui/Layout.h"
#include "ui/RelativeLayoutParameter.h"

namespace cocos2d {
namespace ui {

namespace {

using Align = RelativeLayoutParameter::RelativeAlign;

struct Item {
  Widget* widget = nullptr;
  RelativeLayoutParameter* param = nullptr;
  Size size;
  bool placed = false;
  // True while the widget waits for the sibling it depends on; meeting it again in that state
  // means a cycle.
  bool visiting = false;
  Rect box;  // placed rectangle (bottom-left origin) in the layout
};

Size scaledSize(Widget* w) {
  return Size(w->getContentSize().width * std::fabs(w->getScaleX()),
              w->getContentSize().height * std::fabs(w->getScaleY()));
}

// Bottom-left corner of the widget for an alignment to the parent box.
Vec2 againstParent(Align a, const Size& s, const Size& box, const Margin& m) {
  // Centred axes ignore the margins. In a 200 by 100 box, a 40 by 20 widget with right margin 10
  // and top margin 5 gets corner (150, 75) for PARENT_TOP_RIGHT.
  float left = m.left, right = box.width - s.width - m.right, cx = (box.width - s.width) / 2;
  float bottom = m.bottom, top = box.height - s.height - m.top, cy = (box.height - s.height) / 2;
  switch (a) {
    case Align::PARENT_TOP_LEFT: return {left, top};
    case Align::PARENT_TOP_CENTER_HORIZONTAL: return {cx, top};
    case Align::PARENT_TOP_RIGHT: return {right, top};
    case Align::PARENT_LEFT_CENTER_VERTICAL: return {left, cy};
    case Align::CENTER_IN_PARENT: return {cx, cy};
    case Align::PARENT_RIGHT_CENTER_VERTICAL: return {right, cy};
    case Align::PARENT_LEFT_BOTTOM: return {left, bottom};
    case Align::PARENT_BOTTOM_CENTER_HORIZONTAL: return {cx, bottom};
    case Align::PARENT_RIGHT_BOTTOM: return {right, bottom};
    default: return {0, 0};
  }
}

// Bottom-left corner of the widget placed beside the sibling's box r.
Vec2 besideSibling(Align a, const Size& s, const Rect& r, const Margin& m) {
  // The y axis points up, so above starts at the sibling's maximum y. Only the placed widget's own
  // margins count. For a sibling box at (50, 50) sized 40 by 20, a 20 by 10 widget with top margin
  // 5 gets (60, 35) for LOCATION_BELOW_CENTER.
  float above = r.getMaxY() + m.bottom, below = r.getMinY() - m.top - s.height;
  float leftOf = r.getMinX() - m.right - s.width, rightOf = r.getMaxX() + m.left;
  float alignLeft = r.getMinX() + m.left, alignRight = r.getMaxX() - s.width - m.right;
  float cx = r.getMidX() - s.width / 2, cy = r.getMidY() - s.height / 2;
  float alignTop = r.getMaxY() - s.height - m.top, alignBottom = r.getMinY() + m.bottom;
  switch (a) {
    case Align::LOCATION_ABOVE_LEFTALIGN: return {alignLeft, above};
    case Align::LOCATION_ABOVE_CENTER: return {cx, above};
    case Align::LOCATION_ABOVE_RIGHTALIGN: return {alignRight, above};
    case Align::LOCATION_LEFT_OF_TOPALIGN: return {leftOf, alignTop};
    case Align::LOCATION_LEFT_OF_CENTER: return {leftOf, cy};
    case Align::LOCATION_LEFT_OF_BOTTOMALIGN: return {leftOf, alignBottom};
    case Align::LOCATION_RIGHT_OF_TOPALIGN: return {rightOf, alignTop};
    case Align::LOCATION_RIGHT_OF_CENTER: return {rightOf, cy};
    case Align::LOCATION_RIGHT_OF_BOTTOMALIGN: return {rightOf, alignBottom};
    case Align::LOCATION_BELOW_LEFTALIGN: return {alignLeft, below};
    case Align::LOCATION_BELOW_CENTER: return {cx, below};
    case Align::LOCATION_BELOW_RIGHTALIGN: return {alignRight, below};
    default: return {r.getMinX(), r.getMinY()};
  }
}

class Placer {
 public:
  Placer(Layout* layout) : box_(layout->getContentSize()) {
    for (Node* child : layout->getChildren()) {
      auto* w = dynamic_cast<Widget*>(child);
      if (!w) continue;
      Item item;
      item.widget = w;
      item.param = dynamic_cast<RelativeLayoutParameter*>(w->getLayoutParameter());
      item.size = scaledSize(w);
      items_.push_back(item);
    }
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].param && !items_[i].param->getRelativeName().empty()) {
        // Of several widgets with the same relative name, the first child keeps it, because
        // emplace does not overwrite.
        byName_.emplace(items_[i].param->getRelativeName(), i);
      }
    }
  }

  void run() {
    for (size_t i = 0; i < items_.size(); ++i) place(i);
  }

 private:
  // Siblings are placed first, so chains of relative names work in any
  // order; a cycle leaves the widget where it was.
  bool place(size_t i) {
    // This reference stays valid through the recursion below because items_ no longer grows once
    // the constructor is done.
    Item& it = items_[i];
    // A sibling may already have been placed through recursion; its stored box is final for this
    // pass.
    if (it.placed) return true;
    if (it.visiting) {
      log("RelativeLayout: circular relative names around %s", it.widget->getName().c_str());
      return false;
    }
    it.visiting = true;
    Vec2 corner;
    bool ok = true;
    Align a = it.param ? it.param->getAlign() : Align::NONE;
    Margin m = it.param ? it.param->getMargin() : Margin();
    // Without alignment the widget stays put, but its box is still worked out so that siblings can
    // refer to it. Position 100, anchor 0.5 and width 40 give a left edge of 80.
    if (a == Align::NONE) {
      Vec2 pos = it.widget->getPosition();
      Vec2 ap = it.widget->getAnchorPoint();
      corner = Vec2(pos.x - ap.x * it.size.width, pos.y - ap.y * it.size.height);
    } else if (a <= Align::PARENT_RIGHT_BOTTOM) {
      corner = againstParent(a, it.size, box_, m);
    } else {
      auto found = byName_.find(it.param->getRelativeToWidgetName());
      // The order of the tests matters: an unknown name must stop before found is read, and a
      // widget naming itself before the recursion.
      if (found == byName_.end() || found->second == i || !place(found->second)) {
        ok = false;
      } else {
        corner = besideSibling(a, it.size, items_[found->second].box, m);
      }
    }
    it.visiting = false;
    // A failed lookup or a cycle falls back to the current position, and the widget still gets a
    // box.
    if (!ok) {
      Vec2 pos = it.widget->getPosition();
      Vec2 ap = it.widget->getAnchorPoint();
      corner = Vec2(pos.x - ap.x * it.size.width, pos.y - ap.y * it.size.height);
    }
    Vec2 ap = it.widget->getAnchorPoint();
    it.widget->setPosition(Vec2(corner.x + ap.x * it.size.width, corner.y + ap.y * it.size.height));
    it.box = Rect(corner, it.size);
    it.placed = true;
    return ok;
  }

  Size box_;
  std::vector<Item> items_;
  // Maps a relative name to an index in items_.
  std::map<std::string, size_t> byName_;
};

}  // namespace

void RelativeLayoutManager::doLayout(Layout* layout) { Placer(layout).run(); }

}  // namespace ui
}  // namespace cocos2d
