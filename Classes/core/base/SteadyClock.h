// Milliseconds on the system's steady clock, or on a clock a test moves by
// hand. The steady clock never steps with the wall clock and a 64-bit count
// never wraps, so timers counted on it hold through months of uptime.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

class SteadyClock {
 public:
  // Milliseconds from any fixed start; it must never go back.
  using Source = std::function<int64_t()>;

  SteadyClock() = default;
  // source empty: the system's steady clock.
  explicit SteadyClock(Source source) : source_(std::move(source)) {}

  int64_t nowMs() const { return source_ ? source_() : systemMs(); }
  static int64_t systemMs();

 private:
  Source source_;
};
