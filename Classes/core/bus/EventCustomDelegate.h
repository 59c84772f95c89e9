// A receiver of server frames on the event bus; screens and services mix it
// in. Called on the UI thread only.
#pragma once

class EventCustonServerFrame;

namespace abm {

class EventCustomDelegate {
 public:
  // Debug builds check that the receiver left the bus before it went away:
  // the bus keeps plain pointers.
  virtual ~EventCustomDelegate();
  // The frame belongs to the bus and lives only for this call.
  virtual void onEvent(EventCustonServerFrame* frame) = 0;
};

}  // namespace abm
