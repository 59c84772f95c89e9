// Driving the UI thread by hand while other threads work in real time: a
// fixture's tick is one pass of the UI thread's jobs (plus whatever short
// real pause it gives the link's threads and the stand-ins), repeated until
// the awaited state is reached. The allowance is a number of passes, so the
// UI thread's own clock never runs further than the fixture says.
#pragma once

#include <functional>

namespace testsupport {

// done() is checked before every pass: a state already reached costs no
// pass. False when done() still does not hold after maxTicks passes.
bool tickUntil(const std::function<bool()>& done, const std::function<void()>& tick, int maxTicks);

}  // namespace testsupport
