// Receives every touch of an event together (pinch handling). UI thread.
#pragma once

#include <functional>
#include <vector>

#include "base/EventListener.h"

namespace cocos2d {

class Touch;

class EventListenerTouchAllAtOnce : public EventListener {
 public:
  static EventListenerTouchAllAtOnce* create();

  using TouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;
  // Each callback is optional; the dispatcher skips a phase whose callback is empty. The vector
  // leaves out touches swallowed by one-by-one listeners and belongs to the dispatcher, so copy it
  // to keep it after the call.
  TouchesCallback onTouchesBegan;
  TouchesCallback onTouchesMoved;
  TouchesCallback onTouchesEnded;
  TouchesCallback onTouchesCancelled;

  // A callback for any single phase is enough to be registered.
  bool checkAvailable() override {
    return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
  }
  EventListenerTouchAllAtOnce* clone() override;

 private:
  EventListenerTouchAllAtOnce() : EventListener(Type::TOUCH_ALL_AT_ONCE) {}
};

}  // namespace cocos2d
