#include "devicehost/stream/CameraSilence.h"

#include "core/base/SteadyClock.h"

bool CameraSilence::sessionSilent(int64_t silentMs) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (silentSinceMs_ >= 0) return false;
  silentSinceMs_ = SteadyClock::systemMs() - silentMs;
  return true;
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
