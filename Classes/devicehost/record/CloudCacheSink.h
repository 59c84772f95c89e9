// Where a cloud recorder's encrypted chain goes: each key unit and chunk
// into the camera's segment cache, with the recorder's motion flag handed
// in and out around every unit (the cache advances and clears it; an alarm
// may set it from a detection thread meanwhile, and the cache's change wins).
// The recorder's thread sends; any thread sets the flag (under its mutex).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "devicehost/stream/IMediaChunkSink.h"

class LocalStorageB2Cache;

class CloudCacheSink : public IMediaChunkSink {
 public:
  CloudCacheSink(int cameraId, LocalStorageB2Cache* cache) : cameraId_(cameraId), cache_(cache) {}

  void setMotionStatus(uint8_t status);
  uint8_t motionStatus();

  Result sendKeyUnit(uint32_t time, uint32_t payloadSize, const std::string& cipher) override;
  Result sendChunk(const std::string& cipher) override;

 private:
  void add(bool index, uint32_t time, const std::string& cipher);

  const int cameraId_;
  LocalStorageB2Cache* const cache_;
  std::mutex mutex_;
  uint8_t motion_ = 0;  // under mutex_
};
