// The times a relay gives its viewer: its own clock, 0 at the first packet
// it relays, whatever clock its source keeps. A source that took over (the
// recorder's session ended and the relay opened one of its own, or the
// other way round) continues that clock from where it stood, the time that
// passed between the two included, so the viewer's times never restart.
// A recorder's session may have run for weeks: its times crossed the
// relays' 4,200,000,000 ms limit after 48.6 days.
//
// A source may also set its own clock anew while it runs: FFmpeg times each
// stream of an RTSP session from its own first packet until the camera's
// first sender report, and then moves the streams onto the camera's common
// clock, one of them seconds back. That is a change of source clock as
// well, and the clock goes on from the stream that stepped.
//
// Owned by the one relay thread; no lock.
#pragma once

#include <cstdint>

class RelayClock {
 public:
  enum class Track { kVideo = 0, kAudio = 1 };

  // A step back of a track's source time past this is its clock set anew:
  // a picture reordered for B-frames or sound interleaved ahead of a
  // picture comes at most a few frames (a few hundred ms) early, while the
  // re-timing at an RTSP camera's first sender report moves a stream by
  // seconds.
  static constexpr uint64_t kClockStepMs = 500;

  // The next packet is the first of a new source.
  void startSource() {
    sourceStarted_ = false;
    ++source_;
  }
  // The relay's time of a packet of track the source times at sourceMs,
  // relayed at nowMs (any monotonic milliseconds): false when the packet
  // is not to be sent. A packet the source times before the first one it
  // gave (sound interleaved ahead of the key frame the relay began with) is
  // placed that much earlier, never before 0; one that would fall at or
  // before what the viewer already has of its track from an earlier source
  // is not sent, so each track's times rise across every change.
  bool map(uint64_t sourceMs, int64_t nowMs, Track track, uint64_t* relayMs);

 private:
  struct Last {
    bool any = false;          // a packet of the track was given
    uint64_t sourceMs = 0;     // its source time
    uint64_t relay = 0;        // its relay time
    int64_t at = 0;            // nowMs when it was given
    uint64_t source = 0;       // the source it came from
    uint64_t clock = 0;        // the source clock it was timed on
  };
  // The source's time sourceMs is the relay's relayMs from now on.
  void anchor(uint64_t sourceMs, uint64_t relayMs);

  bool any_ = false;            // a packet was mapped
  bool sourceStarted_ = false;  // the current source's first packet was mapped
  uint64_t source_ = 0;         // counts the sources
  uint64_t clock_ = 0;          // counts the source clocks (a source may set its own anew)
  uint64_t sourceBase_ = 0;     // the source's time of its first packet
  uint64_t offset_ = 0;         // the relay's time of that packet
  uint64_t latest_ = 0;         // the latest relay time given
  int64_t latestAt_ = 0;        // nowMs when it was given
  Last last_[2];                // by track
};
