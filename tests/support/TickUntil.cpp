/*
 * Polls a condition between ticks, with a last check that counts what the final tick did.
 */
#include "support/TickUntil.h"

namespace testsupport {

bool tickUntil(const std::function<bool()>& done, const std::function<void()>& tick, int maxTicks) {
  for (int i = 0; i < maxTicks; ++i) {
    if (done()) return true;
    tick();
  }
  return done();
}

}  // namespace testsupport
