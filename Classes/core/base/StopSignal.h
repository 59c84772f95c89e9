// A stop request that a thread's loop checks and that interrupts its sleeps.
// Any thread requests; the owning thread sleeps on it.
#pragma once

#include <condition_variable>
#include <mutex>

class StopSignal {
 public:
  void request();
  void reset();
  bool requested() const;
  // Sleeps up to ms; false when a stop was requested (before or during).
  bool sleepFor(int ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
};
