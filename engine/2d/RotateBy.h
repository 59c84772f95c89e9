// Turns a node by an angle (degrees, clockwise) over a duration. UI thread.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(float duration, float deltaAngle);
  RotateBy* clone() const override;
  RotateBy* reverse() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  RotateBy() = default;
  float delta_ = 0;
  float start_ = 0;
};

}  // namespace cocos2d
