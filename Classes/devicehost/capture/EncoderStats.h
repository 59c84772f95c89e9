// The encoder's figures for the camera screen's overlay: frames per second
// and kbit/s over 5-second windows. Written on the video thread, read by the
// UI thread; the published figures are atomics, the windows belong to the
// writer alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class EncoderStats {
 public:
  static constexpr int64_t kWindowUs = 5'000'000;

  // One packet of n bytes at nowUs (monotonic microseconds).
  void onPacket(size_t n, int64_t nowUs);

  int kbps() const { return kbps_.load(); }
  int fps() const { return fps_.load(); }

  // The process-wide figures of this PC's camera.
  static EncoderStats& camera();

 private:
  int64_t byteWindowStart_ = 0;
  int64_t byteCount_ = 0;
  int64_t frameWindowStart_ = 0;
  int frameCount_ = 0;
  std::atomic<int> kbps_{0};
  std::atomic<int> fps_{0};
};

// Shown by the camera screen: 0 until the first window closes.
int encodedKbps();
int encodedFps();
