/*
 * Moves a node's two scale factors in a straight line from their values at the start to fixed end
 * values, so a second run from there changes nothing.
 */
#include "2d/ScaleTo.h"

#include <new>

#include "2d/Node.h"

namespace cocos2d {

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
  auto* a = new (std::nothrow) ScaleTo();
  if (!a) return nullptr;
  a->initWithDuration(duration);
  a->endX_ = scaleX;
  a->endY_ = scaleY;
  a->autorelease();
  return a;
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
  // From 1 to 3, t 0.25 gives 1 + 2 * 0.25 = 1.5.
  if (target_) target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

}  // namespace cocos2d
