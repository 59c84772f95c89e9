// Whether a LAN stream viewer's reader takes what its host receives, judged
// over the last kWindowMs, per address and carried across that address's
// sessions from their first byte: a host that asks again takes its session
// over, and its new connection is judged with what the old ones took, so
// renewing a request never buys a fresh start.
//
// What a reader took can only be read at its end of the connection, from
// the window its host announces, and the host's kernel says little there:
// while a window grows (a young connection's does with each segment, read
// or not, for as long as a large buffer lasts) it tells nothing, and once
// grown, a host that reads nothing shrinks it by as little as a fifth of
// what it holds (its kernel enlarges its buffer as it fills). So nothing a
// host acknowledged counts as taken until the host shows it caught up: its
// window back within kCaughtUpSlack of the widest it announced, with at
// least kCaughtUpBytes acknowledged since the window last grew, and below
// the most its scale can say. Bytes come
// out of a stream in order, so a reader caught up took every byte before:
// all its host acknowledged so far counts as taken then. A reader that
// reads what reaches it is caught up at nearly every look, over a slow link
// as much as a fast one; a host that reads nothing or a trickle never is,
// however often it renews.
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
  // A viewer held up for several seconds (a Wi-Fi hand-over, a busy
  // moment) takes its backlog after, is caught up again and keeps its
  // place; a stranger that takes nothing gives its place up once the window
  // has passed since its first request.
  static constexpr int64_t kWindowMs = 20'000;
  // Far behind: taken less than half of what its host acknowledged within
  // the window. A reader that reads shows nearly all of it taken and a host
  // that does not next to nothing, so the line sits far from both.
  static constexpr int kFarBehindTakes = 1;  // of ...
  static constexpr int kFarBehindOf = 2;     // ... what was acknowledged
  // Caught up: the window within this of its widest. A reader's latest
  // segments lie in its buffer for a moment before it reads them, and the
  // window is announced in steps of up to a few KiB; a host that reads
  // nothing shows 4 KiB once it holds about 20 KiB more than when its window
  // stopped growing (its kernel counts a fifth of what it holds).
  static constexpr uint64_t kCaughtUpSlack = 4 * 1024;
  // ... and at least this much acknowledged since the window last grew, so
  // that a host holding all it received shows it: over half as much again
  // as a non-reader's window hides under the slack.
  static constexpr uint64_t kCaughtUpBytes = 32 * 1024;
  // Below this much acknowledged within the window nothing is judged: a
  // reader on a new connection is caught up only once its window has grown
  // (a few KiB to a few hundred) and kCaughtUpBytes more came. At the
  // smallest picture (about 40 kbit/s, 100 KiB per window) a reader is
  // caught up within 10 s; a still scene at night (about 1 KiB/s) is left
  // to the stall rule.
  static constexpr uint64_t kMinJudgedBytes = 64 * 1024;
  static constexpr int64_t kSampleMs = 250;

  // What the far end of a connection announced last.
  struct Mark {
    uint64_t acked = 0;   // bytes it acknowledged
    uint64_t window = 0;  // the window it announced, in bytes
    // The most a window can say at its scale (0: not known). A host whose
    // buffer is larger announces this while the rest fills unseen, so a
    // window there shows nothing of its reader.
    uint64_t ceiling = 0;
  };
  // socket's mark, false when it cannot tell (not TCP).
  static bool read(int socket, Mark* mark);

  // A session of the address begins on a connection whose mark is this.
  void begin(int64_t nowMs, const Mark& mark);
  // Notes the connection's mark now and judges: true when over the last
  // kWindowMs the reader took less than half of what its host acknowledged.
  // A new session of the address gets no fresh start: the window runs on
  // over its earlier ones, so a host that asks again however often is
  // judged all the same.
  bool farBehind(int64_t nowMs, const Mark& mark);
  // The judgement of the record as it stands (a new request of the
  // address, before it is given a place).
  bool judge(int64_t nowMs);
  void end(int64_t nowMs);
  // No session of the address runs, and the last ended this long ago.
  bool idleFor(int64_t nowMs, int64_t ms) const { return ended_ && nowMs - endedAt_ >= ms; }
  // What the judgement saw last: taken and acknowledged within the window.
  std::string lastFigures() const;

 private:
  struct Sample {
    int64_t atMs;
    uint64_t acked;
    uint64_t taken;
  };
  // Samples the totals and drops the samples the window no longer needs.
  void note(int64_t nowMs);

  // Over all the address's connections.
  uint64_t ackedTotal_ = 0;
  uint64_t takenTotal_ = 0;
  // The current connection: what its host acknowledged, its widest window,
  // what it had acknowledged when the window last grew, and up to where its
  // reader was seen caught up.
  uint64_t acked_ = 0;
  uint64_t widest_ = 0;
  uint64_t grewAt_ = 0;
  uint64_t caughtUpTo_ = 0;
  bool ended_ = true;
  int64_t endedAt_ = 0;
  std::deque<Sample> samples_;  // oldest first; the first at or before the window's start
  uint64_t lastAcked_ = 0, lastTaken_ = 0;
  int64_t lastSpan_ = 0;
};
