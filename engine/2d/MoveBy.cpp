/*
 * Moves a node by an offset from wherever it stands when the action starts.
 */
#include "2d/MoveBy.h"

#include <new>

#include "2d/Node.h"

namespace cocos2d {

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
  auto* a = new (std::nothrow) MoveBy();
  if (!a) return nullptr;
  a->initWithDuration(duration);
  a->delta_ = delta;
  a->autorelease();
  return a;
}

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }
MoveBy* MoveBy::reverse() const { return create(duration_, -delta_); }

void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getPosition();
}

void MoveBy::update(float t) {
  // Computed from the start, so steps add no drift: from x = 10 by 100, t = 0.25 gives 35.
  if (target_) target_->setPosition(start_ + delta_ * t);
}

}  // namespace cocos2d
