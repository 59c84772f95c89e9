// Waiting in real time for what another thread or process does: the
// condition is polled with a short pause between checks until it holds or
// the allowance is spent. Runs on the test's thread only.
//
// Only for waiting until something happens. Whether something did not
// happen is never read after a wait: it is shown by a later event on the
// same path (a marker sent behind it) or by time driven by hand.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Long enough for a two-core machine running sanitizer builds side by side
// (a server's own 3 s grace behind a loaded scheduler has taken over 5 s);
// a wait that succeeds ends as soon as its condition holds.
constexpr int kEventuallyMs = 30000;
constexpr int kEventuallyPauseMs = 5;

// True as soon as condition() holds; false when it still does not after
// timeoutMs (checked one last time at the deadline).
bool eventually(const std::function<bool()>& condition, int timeoutMs = kEventuallyMs,
                int pauseMs = kEventuallyPauseMs);
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds pause = std::chrono::milliseconds(kEventuallyPauseMs));

}  // namespace testsupport
