// Sends a camera's media chain as frame-84 bodies through the gateway's data
// channel, timing each send for the relays' slow-send rule. Used by the one
// thread of a relay.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "devicehost/stream/IMediaChunkSink.h"

class RelayChannelSink : public IMediaChunkSink {
 public:
  // A send that takes longer than this (whole seconds) marks the relay slow.
  static constexpr int64_t kSlowSendSeconds = 3;

  struct Transport {
    // Sends one frame-84 body to the viewer; true when the channel took it.
    std::function<bool(const std::string& body)> sendFrame;
    std::function<bool()> isDataChannelConnected;
    // Whole seconds; the wall clock when empty.
    std::function<int64_t()> nowSeconds;
  };

  RelayChannelSink(uint32_t cameraId, Transport transport);

  // The kind-1 message (stream header padded to its block); true when sent.
  bool sendStreamHeader(const std::string& streamHeader);
  Result sendKeyUnit(uint32_t time, uint32_t payloadSize, const std::string& cipher) override;
  Result sendChunk(const std::string& cipher) override;

 private:
  Result send(const std::string& body);

  uint32_t cameraId_;
  Transport transport_;
};
