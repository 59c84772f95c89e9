// Hands a camera's media chain to the P2P live sessions. Used by the one
// thread of the P2P output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devicehost/stream/IMediaChunkSink.h"

class P2PMediaSink : public IMediaChunkSink {
 public:
  // Hands one message to every live send session; true when one took it.
  using Send = std::function<bool(const std::string& message)>;

  P2PMediaSink(uint32_t cameraId, Send send);

  bool sendStreamHeader(const std::string& streamHeader);
  Result sendKeyUnit(uint32_t time, uint32_t payloadSize, const std::string& cipher) override;
  Result sendChunk(const std::string& cipher) override;

 private:
  uint32_t cameraId_;
  Send send_;
};
