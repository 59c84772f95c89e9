// Changes a node's opacity to a value over a duration. UI thread.
#pragma once

#include <cstdint>

#include "2d/ActionInterval.h"

namespace cocos2d {

class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(float duration, uint8_t opacity);
  FadeTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(float t) override;

 protected:
  FadeTo() = default;
  uint8_t to_ = 255;
  uint8_t from_ = 255;
};

}  // namespace cocos2d
