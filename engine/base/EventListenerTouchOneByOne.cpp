/*
 * Creates autoreleased listeners; a clone takes over the callbacks and the swallow flag but not
 * the claimed touches, so it follows only touches it claims itself.
 */
#include "base/EventListenerTouchOneByOne.h"

#include <new>

namespace cocos2d {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
  auto* l = new (std::nothrow) EventListenerTouchOneByOne();
  if (l) l->autorelease();
  return l;
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() {
  auto* l = create();
  if (!l) return nullptr;
  l->onTouchBegan = onTouchBegan;
  l->onTouchMoved = onTouchMoved;
  l->onTouchEnded = onTouchEnded;
  l->onTouchCancelled = onTouchCancelled;
  l->swallow_ = swallow_;
  return l;
}

}  // namespace cocos2d
