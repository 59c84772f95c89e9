// Whether a LAN stream viewer's host has stopped taking the stream, judged
// over the last kWindowMs, per address and carried across that address's
// sessions: a host that asks again takes its session over, and its new
// connection is judged with what the old ones showed, so renewing a request
// never buys a fresh start.
//
// The one sign a host's kernel gives that its program does not read is a
// shut window: its receive buffer full of our bytes, it announces a window
// of 0 and acknowledges nothing more while bytes wait for it. Nothing
// before that tells: on a LAN of 1500-byte segments a host that reads
// nothing announces, until its buffer fills, the very window a reader
// announces (a low-rate picture can go on for minutes so), and a reader's
// own window moves for reasons of its kernel's (it grows for tens of
// seconds, is lowered for good, sits at 65535 without window scaling), so
// no shape of it short of a shut one marks a stranger. An outage is no shut
// window (the last one announced stands), and a viewer held up a moment
// shuts its window only for that moment.
//
// Used by the one worker serving the address's session at a time; begin,
// end, judge and idleFor are called under the server's lock, which hands
// the record from one session to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class ReaderPace {
 public:
  // The span a host's shut time is summed over, across its renewals: long
  // enough to hold several of a renewing host's connections.
  static constexpr int64_t kWindowMs = 30'000;
  // Shut time within kWindowMs that ends a session and refuses the
  // address's next requests. A viewer held up (a busy machine, a decoder
  // catching up) reads its backlog within a second or two. A host that
  // never reads is ended this long after its buffer filled, before the
  // stall rule's 10 s; one that renews every 8 s with a buffer that fills
  // in 5 s (about 160 KiB at 400 kbit/s) shows 3 s a connection and is
  // ended on its third. One that renews before its buffer fills shows
  // nothing a reader would not.
  static constexpr int64_t kShutMs = 6'000;
  static constexpr int64_t kSampleMs = 250;

  // What the far end of a connection announced last, and what waits for it.
  struct Mark {
    uint64_t acked = 0;    // bytes it acknowledged
    uint64_t window = 0;   // the window it announced, in bytes
    uint64_t waiting = 0;  // bytes in our socket not yet acknowledged
  };
  // socket's mark, false when it cannot tell (not TCP).
  static bool read(int socket, Mark* mark);

  // A session of the address begins on a connection whose mark is this.
  void begin(int64_t nowMs, const Mark& mark);
  // Notes the connection's mark now and judges: true when over the last
  // kWindowMs the address's hosts kept their windows shut for kShutMs.
  bool farBehind(int64_t nowMs, const Mark& mark);
  // The judgement of the record as it stands (a new request of the
  // address, before it is given a place).
  bool judge(int64_t nowMs);
  void end(int64_t nowMs);
  // No session of the address runs, and the last ended this long ago.
  bool idleFor(int64_t nowMs, int64_t ms) const { return ended_ && nowMs - endedAt_ >= ms; }
  // What the judgement saw last.
  std::string lastFigures() const;

 private:
  struct Sample {
    int64_t atMs;
    int64_t shutMs;
  };
  // Samples the total and drops the samples the window no longer needs.
  void note(int64_t nowMs);

  // Over all the address's connections.
  int64_t shutTotalMs_ = 0;
  // The current connection: its last look, and whether it found it shut.
  uint64_t lastAcked_ = 0;
  int64_t lastLookMs_ = 0;
  bool shut_ = false;
  bool ended_ = true;
  int64_t endedAt_ = 0;
  std::deque<Sample> samples_;  // oldest first; the first at or before the window's start
  int64_t lastShutMs_ = 0, lastSpanMs_ = 0;
};
