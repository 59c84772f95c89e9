/*
 * Creates autoreleased listeners, or returns null when allocation fails; a clone takes over the
 * four callbacks but no registration, node or priority, so it must be registered separately.
 */
#include "base/EventListenerTouchAllAtOnce.h"

#include <new>

namespace cocos2d {

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
  auto* l = new (std::nothrow) EventListenerTouchAllAtOnce();
  if (l) l->autorelease();
  return l;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() {
  auto* l = create();
  if (!l) return nullptr;
  l->onTouchesBegan = onTouchesBegan;
  l->onTouchesMoved = onTouchesMoved;
  l->onTouchesEnded = onTouchesEnded;
  l->onTouchesCancelled = onTouchesCancelled;
  return l;
}

}  // namespace cocos2d
