/*
 * Creates an autoreleased action that only lets its duration pass.
 */
#include "2d/DelayTime.h"

#include <new>

namespace cocos2d {

DelayTime* DelayTime::create(float duration) {
  auto* a = new (std::nothrow) DelayTime();
  if (!a) return nullptr;
  a->initWithDuration(duration);
  a->autorelease();
  return a;
}

}  // namespace cocos2d
