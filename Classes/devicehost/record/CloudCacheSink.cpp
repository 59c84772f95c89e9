/*
 * Feeds encrypted units to the segment cache through add(), which works on a copy of the motion
 * flag so that mutex_ is not held during the cache call.
 */
#include "devicehost/record/CloudCacheSink.h"

#include "devicehost/record/LocalStorageB2Cache.h"

void CloudCacheSink::setMotionStatus(uint8_t status) {
  std::lock_guard<std::mutex> guard(mutex_);
  motion_ = status;
}

uint8_t CloudCacheSink::motionStatus() {
  std::lock_guard<std::mutex> guard(mutex_);
  return motion_;
}

void CloudCacheSink::add(bool index, uint32_t time, const std::string& cipher) {
  uint8_t copy = motionStatus();
  const uint8_t before = copy;
  // Refused units are the cache's to log; the recording goes on.
  cache_->addPacket(cameraId_, index, time, cipher, &copy);
  // Written back only on a change: an alarm's 1 set during addPacket() would otherwise be
  // overwritten by an untouched 0.
  if (copy != before) setMotionStatus(copy);
}

IMediaChunkSink::Result CloudCacheSink::sendKeyUnit(uint32_t time, uint32_t, const std::string& cipher) {
  add(true, time, cipher);
  return Result::kSent;
}

IMediaChunkSink::Result CloudCacheSink::sendChunk(const std::string& cipher) {
  add(false, 0, cipher);
  return Result::kSent;
}
