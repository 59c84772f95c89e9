// Ends the main loop's wait between frames early: a thread that has made
// something new to show (a decoded picture, a posted function) calls notify,
// and the UI thread runs its next frame at once instead of sleeping out the
// rest of the frame interval. Any thread notifies; the UI thread waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace cocos2d {

class MainLoopWake {
 public:
  static MainLoopWake& instance();

  // Any thread.
  void notify();
  // UI thread: waits until deadline or a notify since the last wait began;
  // true when woken.
  bool waitUntil(std::chrono::steady_clock::time_point deadline);
  uint64_t notifications() const;

 private:
  mutable std::mutex mutex_;  // every field below
  std::condition_variable cv_;
  uint64_t count_ = 0;
  uint64_t seen_ = 0;
};

}  // namespace cocos2d
