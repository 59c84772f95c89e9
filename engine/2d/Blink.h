// Hides and shows a node a number of times over a duration; stopping it
// restores the node's visibility from before. UI thread.
#pragma once

#include "2d/ActionInterval.h"

namespace cocos2d {

class Blink : public ActionInterval {
 public:
  static Blink* create(float duration, int blinks);
  Blink* clone() const override;
  Blink* reverse() const override { return clone(); }
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;

 protected:
  Blink() = default;
  int times_ = 1;
  bool originalVisible_ = true;
};

}  // namespace cocos2d
