// Receives each touch on its own: began decides whether this listener
// claims the touch (and, when swallowing, hides it from the listeners
// below); only a claimed touch yields moved/ended/cancelled. UI thread.
#pragma once

#include <functional>
#include <vector>

#include "base/EventListener.h"

namespace cocos2d {

class Touch;

class EventListenerTouchOneByOne : public EventListener {
 public:
  static EventListenerTouchOneByOne* create();

  std::function<bool(Touch*, Event*)> onTouchBegan;
  std::function<void(Touch*, Event*)> onTouchMoved;
  std::function<void(Touch*, Event*)> onTouchEnded;
  std::function<void(Touch*, Event*)> onTouchCancelled;

  void setSwallowTouches(bool swallow) { swallow_ = swallow; }
  bool isSwallowTouches() const { return swallow_; }

  bool checkAvailable() override { return static_cast<bool>(onTouchBegan); }
  EventListenerTouchOneByOne* clone() override;

  // Touches this listener claimed and still follows.
  std::vector<Touch*>& claimedTouches() { return claimed_; }

 private:
  EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE) {}
  bool swallow_ = false;
  std::vector<Touch*> claimed_;
};

}  // namespace cocos2d
