/*
 * Interpolates a node's position in a straight line from where it stood at the start to a fixed
 * end.
 */
#include "2d/MoveTo.h"

#include <new>

#include "2d/Node.h"

namespace cocos2d {

MoveTo* MoveTo::create(float duration, const Vec2& position) {
  auto* a = new (std::nothrow) MoveTo();
  if (!a) return nullptr;
  a->initWithDuration(duration);
  a->end_ = position;
  a->autorelease();
  return a;
}

MoveTo* MoveTo::clone() const { return create(duration_, end_); }

void MoveTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Read here, so a rerun starts from the node's current place.
  start_ = target->getPosition();
}

void MoveTo::update(float t) {
  if (target_) target_->setPosition(start_ + (end_ - start_) * t);
}

}  // namespace cocos2d
