// An action that completes in the step that starts it. UI thread.
#pragma once

#include "2d/FiniteTimeAction.h"

namespace cocos2d {

class ActionInstant : public FiniteTimeAction {
 public:
  bool isDone() const override { return done_; }
  void step(float dt) override {
    done_ = true;
    update(1.0f);
  }
  void startWithTarget(Node* target) override {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
  }
  ActionInstant* clone() const override = 0;

 private:
  bool done_ = false;
};

}  // namespace cocos2d
