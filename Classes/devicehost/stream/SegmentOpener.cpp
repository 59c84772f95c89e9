/*
 * Picks the key frames that open a segment; a refused one leaves the stored time unchanged.
 */
#include "devicehost/stream/SegmentOpener.h"

bool SegmentOpener::opens(bool keyFrame, uint32_t time) {
  if (!keyFrame) return false;
  bool open = false;
  switch (rule_) {
    case Rule::kEveryKey:
      open = true;
      break;
    case Rule::kCameraRelay:
      // Testing the order first keeps the unsigned difference from wrapping.
      open = time > last_ && time - last_ > kMinGapMs;
      break;
    case Rule::kHubRecorder:
    case Rule::kHubRelay:
      open = !any_ || (time / 1000 != last_ / 1000 && time > last_ && time - last_ > kMinGapMs);
      break;
  }
  if (open) {
    any_ = true;
    last_ = time;
  }
  return open;
}
