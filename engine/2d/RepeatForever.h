// Restarts its inner action each time it ends, for ever. UI thread.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class RepeatForever : public ActionInterval {
 public:
  static RepeatForever* create(ActionInterval* action);
  ~RepeatForever() override;
  RepeatForever* clone() const override;
  RepeatForever* reverse() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(float dt) override;
  bool isDone() const override { return false; }
  ActionInterval* getInnerAction() const { return inner_; }

 protected:
  RepeatForever() = default;
  ActionInterval* inner_ = nullptr;
};

}  // namespace cocos2d
