// Where an encrypted media chain sends its messages: one framing and one
// transport each (gateway data channel, P2P sessions, a LAN socket). Called
// only on the thread that runs the chain.
#pragma once

#include <cstdint>
#include <string>

class IMediaChunkSink {
 public:
  enum class Result {
    kSent,      // taken
    kSentSlow,  // taken, but the transport was slow (relays skip ahead)
    kFailed,    // lost; the transport is still up
    kClosed,    // the output can no longer send
  };
  virtual ~IMediaChunkSink() = default;
  // time: the key frame's packet time; payloadSize: its size without the
  // 9-byte packet header. Framings take what they carry.
  virtual Result sendKeyUnit(uint32_t time, uint32_t payloadSize, const std::string& cipher) = 0;
  virtual Result sendChunk(const std::string& cipher) = 0;
};
