// Paces a pushed recording against the wall clock so footage that arrives
// faster than real time plays at its own speed. Used by one reader thread.
#pragma once

#include <cstdint>

class PushPacing {
 public:
  // Ahead by up to this much: wait it out.
  static constexpr int64_t kMaxWaitMs = 200;
  // Further ahead: start again from here after a short wait.
  static constexpr int64_t kResyncWaitMs = 100;
  // Behind by more than this: start again from here, no wait.
  static constexpr int64_t kMaxLagMs = 1000;

  // The wait before handing on a frame of stream time streamMs seen at wall
  // time nowMs (both in milliseconds; signed 64-bit so neither clock's wrap
  // or a step back turns into a long sleep).
  int64_t waitBefore(int64_t streamMs, int64_t nowMs);
  void reset() { started_ = false; }

 private:
  bool started_ = false;
  int64_t streamStart_ = 0;
  int64_t wallStart_ = 0;
};
