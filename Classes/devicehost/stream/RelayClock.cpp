#include "devicehost/stream/RelayClock.h"

#include <algorithm>

namespace {

// At least 1 ms on from `from`, or the time that passed since it: a new
// clock's first packet never shares a time with the last one given.
uint64_t after(uint64_t from, int64_t fromAt, int64_t nowMs) {
  return from + static_cast<uint64_t>(std::max<int64_t>(1, nowMs - fromAt));
}

}  // namespace

void RelayClock::anchor(uint64_t sourceMs, uint64_t relayMs) {
  ++clock_;
  sourceBase_ = sourceMs;
  offset_ = relayMs;
}

bool RelayClock::map(uint64_t sourceMs, int64_t nowMs, Track track, uint64_t* relayMs) {
  Last& last = last_[static_cast<int>(track)];
  if (!sourceStarted_) {
    sourceStarted_ = true;
    anchor(sourceMs, any_ ? after(latest_, latestAt_, nowMs) : 0);
  } else if (last.any && last.source == source_ && sourceMs + kClockStepMs < last.sourceMs) {
    // The source set this track's clock back: the track goes on from its
    // last time, and the other, still on the source's old clock, jumps
    // ahead by the step, keeping the two as the source now times them.
    anchor(sourceMs, after(last.relay, last.at, nowMs));
  }
  uint64_t time;
  if (sourceMs >= sourceBase_) {
    time = offset_ + (sourceMs - sourceBase_);
  } else {
    time = offset_ - std::min(offset_, sourceBase_ - sourceMs);
  }
  // What the viewer has of this track from an earlier clock runs to
  // last.relay: a packet that would fall within it overlaps it.
  if (last.any && last.clock != clock_ && time <= last.relay) return false;
  if (!any_ || time >= latest_) {
    latest_ = time;
    latestAt_ = nowMs;
  }
  any_ = true;
  last = Last{true, sourceMs, time, nowMs, source_, clock_};
  *relayMs = time;
  return true;
}
