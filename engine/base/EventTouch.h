// A touch event: its phase and the touches it concerns. UI thread.
#pragma once

#include <vector>

#include "base/Event.h"

namespace cocos2d {

class Touch;

class EventTouch : public Event {
 public:
  static const int MAX_TOUCHES = 15;
  enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };

  EventTouch() : Event(Type::TOUCH) {}
  EventCode getEventCode() const { return code_; }
  void setEventCode(EventCode code) { code_ = code; }
  const std::vector<Touch*>& getTouches() const { return touches_; }
  void setTouches(const std::vector<Touch*>& touches) { touches_ = touches; }

 private:
  EventCode code_ = EventCode::BEGAN;
  std::vector<Touch*> touches_;
};

}  // namespace cocos2d
