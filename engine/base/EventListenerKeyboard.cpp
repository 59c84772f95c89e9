/*
 * Creates autoreleased keyboard listeners; a clone takes over both callbacks but starts
 * unregistered and paused, whatever the state of its source.
 */
#include "base/EventListenerKeyboard.h"

#include <new>

namespace cocos2d {

EventListenerKeyboard* EventListenerKeyboard::create() {
  auto* l = new (std::nothrow) EventListenerKeyboard();
  if (l) l->autorelease();
  return l;
}

EventListenerKeyboard* EventListenerKeyboard::clone() {
  auto* l = create();
  if (!l) return nullptr;
  l->onKeyPressed = onKeyPressed;
  l->onKeyReleased = onKeyReleased;
  return l;
}

}  // namespace cocos2d
