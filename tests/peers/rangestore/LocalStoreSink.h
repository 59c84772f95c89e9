// Hands a recorder's encrypted units to a local store, as the camera's own
// recording does, so tests can make ".fm" files with the real writer.
#pragma once

#include <string>

#include "devicehost/record/LocalStorage.h"
#include "devicehost/stream/IMediaChunkSink.h"

class LocalStoreSink : public IMediaChunkSink {
 public:
  LocalStoreSink(LocalStorage* store, int cameraId) : store_(store), cameraId_(cameraId) {}
  Result sendKeyUnit(uint32_t time, uint32_t, const std::string& cipher) override {
    return store_->savePacket(cameraId_, true, time, cipher) ? Result::kSent : Result::kClosed;
  }
  Result sendChunk(const std::string& cipher) override {
    return store_->savePacket(cameraId_, false, 0, cipher) ? Result::kSent : Result::kClosed;
  }

 private:
  LocalStorage* store_;
  int cameraId_;
};
