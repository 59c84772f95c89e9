/*
 * Compares stream time with wall time since a shared start.
 */
#include "player/render/PushPacing.h"

int64_t PushPacing::waitBefore(int64_t streamMs, int64_t nowMs) {
  if (!started_) {
    started_ = true;
    streamStart_ = streamMs;
    wallStart_ = nowMs;
    return 0;
  }
  // 500 ms of stream in 350 of wall: wait 150; in 200: restart, wait 100.
  const int64_t ahead = (streamMs - streamStart_) - (nowMs - wallStart_);
  if (ahead > kMaxWaitMs) {
    streamStart_ = streamMs;
    wallStart_ = nowMs;
    return kResyncWaitMs;
  }
  if (ahead > 0) return ahead;
  if (-ahead > kMaxLagMs) {
    streamStart_ = streamMs;
    wallStart_ = nowMs;
  }
  return 0;
}
