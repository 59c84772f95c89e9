// Whether the far end of a TCP connection still takes what is sent to it,
// judged at that end: the bytes its kernel acknowledged, looked at while
// bytes wait in our socket for it. Our own buffers say nothing here: a
// small, low-rate stream fills none of them for minutes, and their size is
// the kernel's choice. Used by the one thread that serves the connection.
#pragma once

#include <cstdint>

class SendProgress {
 public:
  explicit SendProgress(int socket);

  // How long, in ms of the caller's clock, bytes have been waiting in the
  // socket with the far end acknowledging none of them: 0 while nothing
  // waits, after a look that found some taken, and when the socket cannot
  // tell (not TCP). Counted from the first look that found the far end
  // standing still, so looks belong at least every few hundred ms.
  int64_t stalledMs(int64_t nowMs);

 private:
  const int socket_;
  uint64_t acked_ = 0;
  bool stalled_ = false;
  int64_t since_ = 0;
};
