// What the log has said of one camera's silence: sessions that end because
// the camera sent no media. The first such end of a silence says it, later
// ones keep quiet while it goes on (a silent camera is opened again every
// few seconds, for hours), and so do the tries to open it that fail within
// it (a frozen camera answers no new session either): one silence, not a
// line per try. The silence ends once a session has brought media for as
// long as the silence limit, said once with how long the camera was
// silent: a camera that sends a second of pictures at each new session and
// stalls again is still silent, not a line pair per session. Its length
// runs from the last media packet before it to the first of the session
// that ends it. The camera's recorder and relays share one through its
// live feed, so that between them each silence is said once.
//
// Threads: the recorder's and the relays'; the silence is under mutex_.
#pragma once

#include <cstdint>
#include <mutex>

class CameraSilence {
 public:
  // A session ended after silentMs without media; its last media packet
  // came at lastMediaMs (steady ms; -1: none, the silence is its wait).
  // When this begins a silence: how long since the last media packet (ms),
  // which the caller says in the log; -1 otherwise.
  int64_t sessionSilent(int64_t silentMs, int64_t lastMediaMs);
  // A session has brought media since sinceMs (steady ms), for the silence
  // limit. How long the camera was silent before that (ms) when this ends
  // a silence: the caller says so; -1 when none went on.
  int64_t mediaFlows(int64_t sinceMs);
  // A silence goes on (its sessions keep the media library's own lines
  // about them out of the log too).
  bool goesOn();

 private:
  std::mutex mutex_;
  int64_t silentSinceMs_ = -1;  // under mutex_; steady ms, -1: no silence
};
