/*
 * Polls a condition against a deadline; the integer form converts its milliseconds and calls the
 * other.
 */
#include "support/Eventually.h"

#include <thread>

namespace testsupport {

bool eventually(const std::function<bool()>& condition, int timeoutMs, int pauseMs) {
  return eventually(condition, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(pauseMs));
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds pause) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(pause);
  }
  // With a limit of 0 the loop body never runs and this is the only check.
  return condition();
}

}  // namespace testsupport
