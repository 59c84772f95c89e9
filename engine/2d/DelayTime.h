// Waits for its duration (a pause inside a sequence). UI thread.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(float duration);
  DelayTime* clone() const override { return create(duration_); }
  DelayTime* reverse() const override { return create(duration_); }
  void update(float t) override {}

 protected:
  DelayTime() = default;
};

}  // namespace cocos2d
