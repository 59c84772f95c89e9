// A bounded wait for a condition that something else makes true, for the
// benchmarks' set-up and measurements.
#pragma once

#include <chrono>
#include <thread>

namespace bench {

// True as soon as done() holds, looked at every pause; false when it still
// does not after limit (looked at once more at the end). A measurement that
// times the wake-up passes a short pause.
template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds limit,
             std::chrono::microseconds pause = std::chrono::milliseconds(2)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace bench
