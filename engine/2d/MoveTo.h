// Moves a node to a position over a duration. UI thread.
#pragma once

#include "2d/ActionInterval.h"
#include "math/Vec2.h"

namespace cocos2d {

class MoveTo : public ActionInterval {
 public:
  static MoveTo* create(float duration, const Vec2& position);
  MoveTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  MoveTo() = default;
  Vec2 end_;
  Vec2 start_;
};

}  // namespace cocos2d
