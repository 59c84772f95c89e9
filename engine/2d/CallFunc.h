// Calls a function once when reached (inside a sequence). UI thread.
#pragma once

#include <functional>

#include "2d/ActionInstant.h"

namespace cocos2d {

class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(const std::function<void()>& func);
  CallFunc* clone() const override { return create(func_); }
  CallFunc* reverse() const override { return clone(); }
  void update(float t) override;

 protected:
  CallFunc() = default;
  std::function<void()> func_;
};

}  // namespace cocos2d
