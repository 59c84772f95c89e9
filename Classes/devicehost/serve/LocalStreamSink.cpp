/*
 * Frames the stream header, key units and chunks as LAN messages and pushes each through one write
 * callback, reporting the connection closed on a short write.
 */
#include "devicehost/serve/LocalStreamSink.h"

#include "cocos2d.h"
#include "core/lan/LocalStreamMessage.h"

LocalStreamSink::LocalStreamSink(Write write) : write_(std::move(write)) {}

IMediaChunkSink::Result LocalStreamSink::writeWhole(const std::string& bytes) {
  size_t written = write_ ? write_(bytes) : 0;
  if (written == bytes.size()) return Result::kSent;
  cocos2d::log("bIsBreak = true %lu", static_cast<unsigned long>(written));
  return Result::kClosed;
}

bool LocalStreamSink::sendStreamHeader(const std::string& streamHeader) {
  std::string message = LocalStreamMessage::streamHeader(streamHeader);
  // An empty message could pass writeWhole as 0 of 0 bytes written, so it is refused first.
  return !message.empty() && writeWhole(message) == Result::kSent;
}

// Time and payload size are ignored: the message is built from the ciphertext alone.
IMediaChunkSink::Result LocalStreamSink::sendKeyUnit(uint32_t, uint32_t, const std::string& cipher) {
  return writeWhole(LocalStreamMessage::keyUnit(cipher));
}

IMediaChunkSink::Result LocalStreamSink::sendChunk(const std::string& cipher) {
  return writeWhole(LocalStreamMessage::chunk(cipher));
}
