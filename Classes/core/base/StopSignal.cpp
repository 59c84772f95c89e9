/*
 * Pairs a flag with a condition variable so that request() cuts a sleep short; the flag stays set
 * until reset().
 */
#include "core/base/StopSignal.h"

#include <chrono>

void StopSignal::request() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
}

void StopSignal::reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  stop_ = false;
}

bool StopSignal::requested() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stop_;
}

bool StopSignal::sleepFor(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // wait_for gives the flag's value, so a spurious wake goes back to sleep; a negative ms counts
  // as 0.
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return stop_; });
}
