#include "devicehost/stream/CameraSilence.h"

#include "core/base/SteadyClock.h"

int64_t CameraSilence::sessionSilent(int64_t silentMs, int64_t lastMediaMs) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (silentSinceMs_ >= 0) return -1;
  const int64_t now = SteadyClock::systemMs();
  // The session's wait may have begun after its last packet (the library
  // hands out what it held, or its own time-out ends the read first).
  silentSinceMs_ = lastMediaMs >= 0 ? lastMediaMs : now - silentMs;
  return now - silentSinceMs_;
}

int64_t CameraSilence::mediaFlows(int64_t sinceMs) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (silentSinceMs_ < 0) return -1;
  // Another session of the camera may have flowed all along.
  const int64_t silent = sinceMs > silentSinceMs_ ? sinceMs - silentSinceMs_ : 0;
  silentSinceMs_ = -1;
  return silent;
}

bool CameraSilence::goesOn() {
  std::lock_guard<std::mutex> guard(mutex_);
  return silentSinceMs_ >= 0;
}
