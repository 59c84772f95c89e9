// The times a relay gives its viewer: its own clock, 0 at the first packet
// it relays, whatever clock its source keeps. A source that took over (the
// recorder's session ended and the relay opened one of its own, or the
// other way round) continues that clock from where it stood, the time that
// passed between the two included, so the viewer's times never restart.
// A recorder's session may have run for weeks: its times crossed the
// relays' 4,200,000,000 ms limit after 48.6 days.
//
// Owned by the one relay thread; no lock.
#pragma once

#include <cstdint>

class RelayClock {
 public:
  // The next packet is the first of a new source.
  void startSource() { sourceStarted_ = false; }
  // The relay's time of a packet the source times at sourceMs, relayed at
  // nowMs (any monotonic milliseconds). A packet the source times before
  // the first one it gave (sound interleaved ahead of the key frame the
  // relay began with) is placed that much earlier, never before 0.
  uint64_t map(uint64_t sourceMs, int64_t nowMs);

 private:
  bool any_ = false;            // a packet was mapped
  bool sourceStarted_ = false;  // the current source's first packet was mapped
  uint64_t sourceBase_ = 0;     // the source's time of its first packet
  uint64_t offset_ = 0;         // the relay's time of that packet
  uint64_t latest_ = 0;         // the latest relay time given
  int64_t latestAt_ = 0;        // nowMs when it was given
};
