// Scales a node to a factor over a duration. UI thread.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float duration, float scale);
  static ScaleTo* create(float duration, float scaleX, float scaleY);
  ScaleTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  ScaleTo() = default;
  float endX_ = 1, endY_ = 1;
  float startX_ = 1, startY_ = 1;
};

}  // namespace cocos2d
