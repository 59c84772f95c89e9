/*
 * Turns a node by a fixed angle from the rotation it has when the action starts, so a new start
 * goes on from wherever the node stands.
 */
#include "2d/RotateBy.h"

#include <new>

#include "2d/Node.h"

namespace cocos2d {

RotateBy* RotateBy::create(float duration, float deltaAngle) {
  auto* a = new (std::nothrow) RotateBy();
  if (!a) return nullptr;
  a->initWithDuration(duration);
  a->delta_ = deltaAngle;
  a->autorelease();
  return a;
}

RotateBy* RotateBy::clone() const { return create(duration_, delta_); }
RotateBy* RotateBy::reverse() const { return create(duration_, -delta_); }

void RotateBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getRotation();
}

void RotateBy::update(float t) {
  // Start 30 and delta 90 give 75 at t 0.5.
  if (target_) target_->setRotation(start_ + delta_ * t);
}

}  // namespace cocos2d
