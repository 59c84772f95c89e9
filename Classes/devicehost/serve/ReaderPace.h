// Whether a LAN stream viewer's reader takes what its session sends, judged
// over the last kWindowMs, per address and carried across that address's
// sessions: a host that asks again takes its session over, and its new
// connection is judged with what the old one took, so that renewing a
// request never starts the judgement afresh.
//
// What the reader takes is read at its end of the connection, from the
// window its host announces: bytes acknowledged plus the window, less the
// largest window it announced on this connection. Bytes its kernel merely
// received move the acknowledgement and shrink the window alike, so only
// the program there reading moves the figure: a host that reads nothing, or
// a byte a second, takes next to nothing however large its buffers. While
// the window grows (a young connection's does as its first bytes come,
// read or not) what is acknowledged tells nothing and is left out.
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
  // Several seconds: a viewer held up for a few (a Wi-Fi hand-over, a busy
  // moment) takes its backlog after and keeps its place; a reader below
  // three quarters of the stream over the whole window is far behind (held
  // up more than 3.75 s of the 15). Not less: the figure comes from the
  // host's kernel's own accounting, in which a host that reads nothing
  // still seems to take a third to two thirds (its window shrinks by less
  // than it receives), while a viewer that reads takes nine tenths and more.
  static constexpr int64_t kWindowMs = 15'000;
  static constexpr int kFarBehindTakes = 3;  // of ...
  static constexpr int kFarBehindOf = 4;     // ... what was sent
  // Below this much sent within the window nothing is judged: the window a
  // host announces shows its reader's latest bytes unread until the next
  // ones come, and a record may be a key frame of several KiB. A still
  // scene at night (about 1 KiB/s) is left to the stall rule.
  static constexpr uint64_t kMinJudgedBytes = 16 * 1024;
  static constexpr int64_t kSampleMs = 250;

  // What the far end of a connection announced last.
  struct Mark {
    uint64_t acked = 0;   // bytes it acknowledged
    uint64_t window = 0;  // the window it announced, in bytes
  };
  // socket's mark, false when it cannot tell (not TCP).
  static bool read(int socket, Mark* mark);

  // A session of the address begins on a connection whose mark is this.
  void begin(int64_t nowMs, const Mark& mark);
  // Bytes the session handed to its connection.
  void sent(size_t bytes) { sentTotal_ += bytes; }
  // Notes the connection's mark now and judges: true when over the last
  // kWindowMs the reader took less than three quarters of what was sent. A new
  // session of the address gets no fresh start: the window runs on over
  // its earlier ones, so a host that asks again however often is judged
  // all the same.
  bool farBehind(int64_t nowMs, const Mark& mark);
  // The judgement of the record as it stands (a new request of the
  // address, before it is given a place).
  bool judge(int64_t nowMs);
  void end(int64_t nowMs);
  // No session of the address runs, and the last ended this long ago.
  bool idleFor(int64_t nowMs, int64_t ms) const { return ended_ && nowMs - endedAt_ >= ms; }
  // What the judgement saw last: taken and sent (less what was not
  // judged) within the window.
  std::string lastFigures() const;

 private:
  struct Sample {
    int64_t atMs;
    uint64_t sent;
    uint64_t taken;
    uint64_t unjudged;
  };
  // Samples the totals and drops the samples the window no longer needs.
  void note(int64_t nowMs);

  uint64_t sentTotal_ = 0;
  uint64_t takenTotal_ = 0;
  // Acknowledged while the host's window grew: sent, but judged neither way.
  uint64_t unjudgedTotal_ = 0;
  // The current connection: its largest window, what its reader took and
  // what its host acknowledged.
  uint64_t widest_ = 0;
  uint64_t read_ = 0;
  uint64_t acked_ = 0;
  bool ended_ = true;
  int64_t endedAt_ = 0;
  std::deque<Sample> samples_;  // oldest first; the first at or before the window's start
  uint64_t lastSent_ = 0, lastTaken_ = 0;
  int64_t lastSpan_ = 0;
};
