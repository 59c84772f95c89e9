// Writes a camera's media chain onto one LAN "GET_VIDEO" connection. Used by
// the one worker thread serving that connection.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "devicehost/stream/IMediaChunkSink.h"

class LocalStreamSink : public IMediaChunkSink {
 public:
  // Writes bytes to the connection; returns how many were written.
  using Write = std::function<size_t(const std::string& bytes)>;

  explicit LocalStreamSink(Write write);

  bool sendStreamHeader(const std::string& streamHeader);
  Result sendKeyUnit(uint32_t time, uint32_t payloadSize, const std::string& cipher) override;
  Result sendChunk(const std::string& cipher) override;

 private:
  Result writeWhole(const std::string& bytes);

  Write write_;
};
