/*
 * Derives visibility from the action's progress, and puts back the visibility saved at the start
 * when stopped.
 */
#include "2d/Blink.h"

#include <cmath>
#include <new>

#include "2d/Node.h"

namespace cocos2d {

Blink* Blink::create(float duration, int blinks) {
  auto* a = new (std::nothrow) Blink();
  if (!a) return nullptr;
  a->initWithDuration(duration);
  a->times_ = blinks > 0 ? blinks : 1;
  a->autorelease();
  return a;
}

Blink* Blink::clone() const { return create(duration_, times_); }

void Blink::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  originalVisible_ = target->isVisible();
}

void Blink::stop() {
  if (target_) target_->setVisible(originalVisible_);
  ActionInterval::stop();
}

void Blink::update(float t) {
  // The last step changes nothing, as stop() sets the final state.
  if (!target_ || isDone()) return;
  float slice = 1.0f / times_;
  // With 2 blinks a slice is 0.5: hidden up to t = 0.25, then shown until 0.5.
  float m = std::fmod(t, slice);
  target_->setVisible(m > slice / 2);
}

}  // namespace cocos2d
