// An action with a known duration (instant actions last 0 s). UI thread.
#pragma once

#include "2d/Action.h"

namespace cocos2d {

class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }
  void setDuration(float d) { duration_ = d; }
  FiniteTimeAction* clone() const override = 0;
  FiniteTimeAction* reverse() const override { return nullptr; }

 protected:
  float duration_ = 0;
};

}  // namespace cocos2d
