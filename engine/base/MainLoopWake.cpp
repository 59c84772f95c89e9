#include "base/MainLoopWake.h"

namespace cocos2d {

MainLoopWake& MainLoopWake::instance() {
  static MainLoopWake* wake = new MainLoopWake();  // lives as long as the threads that call it
  return *wake;
}

void MainLoopWake::notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
  }
  cv_.notify_one();
}

// A notify that came while the frame ran (after the last wait) counts: the
// frame may have been laid out before that picture arrived.
bool MainLoopWake::waitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool woken = cv_.wait_until(lock, deadline, [this] { return count_ != seen_; });
  seen_ = count_;
  return woken;
}

uint64_t MainLoopWake::notifications() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace cocos2d
