/*
 * Interpolates opacity from the value the target has at the start, so a clone fades from its own
 * target's opacity.
 */
#include "2d/FadeTo.h"

#include <cmath>
#include <new>

#include "2d/Node.h"

namespace cocos2d {

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
  auto* a = new (std::nothrow) FadeTo();
  if (!a) return nullptr;
  a->initWithDuration(duration);
  a->to_ = opacity;
  a->autorelease();
  return a;
}

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  from_ = target->getOpacity();
}

void FadeTo::update(float t) {
  if (!target_) return;
  float v = from_ + (static_cast<float>(to_) - from_) * t;
  // Rounded, not cut: 255 to 0 at t = 0.5 gives 127.5, set as 128.
  target_->setOpacity(static_cast<uint8_t>(std::lround(v)));
}

}  // namespace cocos2d
