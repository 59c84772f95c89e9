/*
 * Accumulates packet bytes and counts in two windows and publishes averages when a packet arrives
 * after a window's end; without packets, the last figures stay.
 */
#include "devicehost/capture/EncoderStats.h"

void EncoderStats::onPacket(size_t n, int64_t nowUs) {
  if (nowUs - byteWindowStart_ < kWindowUs) {
    byteCount_ += static_cast<int64_t>(n);
  } else {
    // The packet that closes a window opens the next one uncounted.
    if (byteCount_ != 0) kbps_ = static_cast<int>(byteCount_ * 8 / 1024 / 5);
    byteWindowStart_ = nowUs;
    byteCount_ = 0;
  }
  if (nowUs - frameWindowStart_ < kWindowUs) {
    ++frameCount_;
  } else {
    // A window holding 125 packets gives 125 / 5 = 25; the division truncates.
    if (frameCount_ > 0) fps_ = frameCount_ / 5;
    frameWindowStart_ = nowUs;
    frameCount_ = 1;
  }
}

EncoderStats& EncoderStats::camera() {
  static EncoderStats stats;
  return stats;
}

int encodedKbps() { return EncoderStats::camera().kbps(); }
int encodedFps() { return EncoderStats::camera().fps(); }
