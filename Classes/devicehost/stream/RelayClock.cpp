#include "devicehost/stream/RelayClock.h"

#include <algorithm>

uint64_t RelayClock::map(uint64_t sourceMs, int64_t nowMs) {
  if (!sourceStarted_) {
    sourceStarted_ = true;
    sourceBase_ = sourceMs;
    // A gap of at least 1 ms: the new source's first picture never shares
    // a time with the last one of the old.
    offset_ = any_ ? latest_ + static_cast<uint64_t>(std::max<int64_t>(1, nowMs - latestAt_)) : 0;
  }
  uint64_t time;
  if (sourceMs >= sourceBase_) {
    time = offset_ + (sourceMs - sourceBase_);
  } else {
    time = offset_ - std::min(offset_, sourceBase_ - sourceMs);
  }
  if (!any_ || time >= latest_) {
    latest_ = time;
    latestAt_ = nowMs;
  }
  any_ = true;
  return time;
}
