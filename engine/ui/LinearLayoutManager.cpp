/*
 * Lays out widgets in child order in a single pass: placementOf gathers a child's scaled size,
 * anchor, margin and gravity, and the two public methods turn these into positions. A running edge
 * carries the space already used from one widget to the next. Children that are not widgets take
 * no space.
 */
#include "ui/LinearLayoutManager.h"

#include <cmath>

#include "ui/Layout.h"
#include "ui/LinearLayoutParameter.h"

namespace cocos2d {
namespace ui {

namespace {

struct Placement {
  Widget* widget;
  Size size;  // scaled
  Vec2 anchor;
  Margin margin;
  LinearLayoutParameter::LinearGravity gravity;
};

// Returns false for a node that is not a widget. Without linear parameters the margin is zero and
// the gravity NONE. The absolute scale keeps a mirrored widget's size positive.
bool placementOf(Node* node, Placement* p) {
  auto* w = dynamic_cast<Widget*>(node);
  if (!w) return false;
  p->widget = w;
  p->size = Size(w->getContentSize().width * std::fabs(w->getScaleX()),
                 w->getContentSize().height * std::fabs(w->getScaleY()));
  p->anchor = w->getAnchorPoint();
  auto* param = dynamic_cast<LinearLayoutParameter*>(w->getLayoutParameter());
  p->margin = param ? param->getMargin() : Margin();
  p->gravity = param ? param->getGravity() : LinearLayoutParameter::LinearGravity::NONE;
  return true;
}

}  // namespace

void LinearLayoutManager::doVertical(Layout* layout) {
  using G = LinearLayoutParameter::LinearGravity;
  Size box = layout->getContentSize();
  float top = box.height;
  for (Node* child : layout->getChildren()) {
    Placement p;
    if (!placementOf(child, &p)) continue;
    // Positions refer to the anchor point. With top 100, margin 10, height 20 and anchor 0.5, y is
    // 80, and the next widget starts from 70 less the bottom margin.
    float y = top - p.margin.top - (1 - p.anchor.y) * p.size.height;
    float x = p.anchor.x * p.size.width + p.margin.left;
    if (p.gravity == G::RIGHT) x = box.width - (1 - p.anchor.x) * p.size.width - p.margin.right;
    if (p.gravity == G::CENTER_HORIZONTAL) {
      x = box.width / 2 - p.size.width * (0.5f - p.anchor.x) + p.margin.left - p.margin.right;
    }
    p.widget->setPosition(Vec2(x, y));
    top = y - p.anchor.y * p.size.height - p.margin.bottom;
  }
}

void LinearLayoutManager::doHorizontal(Layout* layout) {
  using G = LinearLayoutParameter::LinearGravity;
  Size box = layout->getContentSize();
  float left = 0;
  for (Node* child : layout->getChildren()) {
    Placement p;
    if (!placementOf(child, &p)) continue;
    float x = left + p.margin.left + p.anchor.x * p.size.width;
    // Top is the fallback for gravities other than BOTTOM and CENTER_VERTICAL.
    float y = box.height - (1 - p.anchor.y) * p.size.height - p.margin.top;
    if (p.gravity == G::BOTTOM) y = p.anchor.y * p.size.height + p.margin.bottom;
    if (p.gravity == G::CENTER_VERTICAL) {
      // Margins shift the widget off centre: bottom 10 and top 4 raise it by 6.
      y = box.height / 2 - p.size.height * (0.5f - p.anchor.y) + p.margin.bottom - p.margin.top;
    }
    p.widget->setPosition(Vec2(x, y));
    left = x + (1 - p.anchor.x) * p.size.width + p.margin.right;
  }
}

}  // namespace ui
}  // namespace cocos2d
