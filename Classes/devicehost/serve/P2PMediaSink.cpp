#include "devicehost/serve/P2PMediaSink.h"

#include "core/p2p/P2PStreamMessage.h"
#include "core/media/StreamHeader.h"

P2PMediaSink::P2PMediaSink(uint32_t cameraId, Send send) : cameraId_(cameraId), send_(std::move(send)) {}

bool P2PMediaSink::sendStreamHeader(const std::string& streamHeader) {
  return send_ && send_(P2PStreamMessage::streamHeader(cameraId_, StreamHeader::block(streamHeader)));
}

// The length field carries the ciphertext's length, not the frame's payload
// size: viewers cut the P2P byte stream into messages by it (a receiver that
// takes lengths from the transport ignores the field).
// The head carries the frame's payload size; receivers know the
// ciphertext's length from it (or from their transport).
IMediaChunkSink::Result P2PMediaSink::sendKeyUnit(uint32_t, uint32_t payloadSize, const std::string& cipher) {
  bool ok = send_ && send_(P2PStreamMessage::keyUnit(cameraId_, payloadSize, cipher));
  return ok ? Result::kSent : Result::kClosed;
}

IMediaChunkSink::Result P2PMediaSink::sendChunk(const std::string& cipher) {
  bool ok = send_ && send_(P2PStreamMessage::chunk(cameraId_, cipher));
  return ok ? Result::kSent : Result::kClosed;
}
