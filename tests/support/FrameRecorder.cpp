/*
 * Copies each delivered frame into a vector before the optional hook runs, so a hook that searches
 * the recorder already finds the frame it was called for.
 */
#include "support/FrameRecorder.h"

#include "core/bus/EventCustonListenerManager.h"

namespace testsupport {

FrameRecorder::FrameRecorder() { abm::EventCustonListenerManager::getInstance()->addListener(this); }

FrameRecorder::~FrameRecorder() { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

void FrameRecorder::onEvent(EventCustonServerFrame* frame) {
  frames.push_back(*frame);
  if (onFrame) onFrame(frame);
}

bool FrameRecorder::has(uint8_t cmd, uint8_t type, EventCustonServerFrame* out) const {
  for (const EventCustonServerFrame& f : frames) {
    if (f.getCmd() != cmd || f.getType() != type) continue;
    // Without a match out stays as the caller left it.
    if (out) *out = f;
    return true;
  }
  return false;
}

}  // namespace testsupport
