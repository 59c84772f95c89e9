// A stop request for a platform thread's loop that also cuts its waits
// short. Any thread requests; the owning thread waits on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class StopFlag {
 public:
  void request() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
  }
  void reset() {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = false;
  }
  bool requested() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stop_;
  }
  // Waits up to the duration; false when a stop was requested.
  template <typename Duration>
  bool waitFor(Duration d) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !cv_.wait_for(lock, d, [this] { return stop_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
};
