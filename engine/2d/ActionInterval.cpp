#include "2d/ActionInterval.h"

#include <algorithm>
#include <limits>

namespace cocos2d {

bool ActionInterval::initWithDuration(float d) {
  // A zero duration would divide by zero below; it finishes on its first step.
  duration_ = std::max(d, std::numeric_limits<float>::epsilon());
  elapsed_ = 0;
  firstTick_ = true;
  return true;
}

void ActionInterval::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  elapsed_ = 0;
  firstTick_ = true;
}

void ActionInterval::step(float dt) {
  if (firstTick_) {
    firstTick_ = false;
    elapsed_ = 0;
  } else {
    elapsed_ += dt;
  }
  float t = std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
  update(t);
}

}  // namespace cocos2d
