// A listener on the event bus that keeps a copy of every server frame the
// bus delivers, in delivery order. Joins the bus when made and leaves it
// when destroyed; the bus delivers on the thread that runs its update, so
// the frames are read on that same thread (the test's) without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/bus/EventCustomDelegate.h"
#include "core/bus/EventCustonServerFrame.h"

namespace testsupport {

class FrameRecorder : public abm::EventCustomDelegate {
 public:
  FrameRecorder();
  ~FrameRecorder() override;
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  void onEvent(EventCustonServerFrame* frame) override;

  // The first recorded frame of that command and type, copied to out.
  bool has(uint8_t cmd, uint8_t type, EventCustonServerFrame* out = nullptr) const;

  std::vector<EventCustonServerFrame> frames;
  // Runs after each frame is recorded, while the bus delivers it (what a
  // screen would do at that moment).
  std::function<void(EventCustonServerFrame*)> onFrame;
};

}  // namespace testsupport
