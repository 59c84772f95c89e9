/*
 * Reads the steady clock and cuts the count to whole milliseconds.
 */
#include "core/base/SteadyClock.h"

#include <chrono>

int64_t SteadyClock::systemMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
