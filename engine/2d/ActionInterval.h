// An action spread over its duration: each step maps elapsed time onto
// update(0..1). UI thread.
#pragma once

#include "2d/FiniteTimeAction.h"

namespace cocos2d {

class ActionInterval : public FiniteTimeAction {
 public:
  float getElapsed() const { return elapsed_; }
  bool isDone() const override { return elapsed_ >= duration_; }
  void step(float dt) override;
  void startWithTarget(Node* target) override;
  ActionInterval* clone() const override = 0;
  ActionInterval* reverse() const override { return nullptr; }

 protected:
  bool initWithDuration(float d);
  float elapsed_ = 0;
  bool firstTick_ = true;
};

}  // namespace cocos2d
