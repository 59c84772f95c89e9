/*
 * Wraps a stream header, key unit or chunk in a message for one camera and hands it to the send
 * callback given at construction. A missing callback counts as a failed send.
 */
#include "devicehost/P2PMediaSink.h"

#include "core/p2p/P2PStreamMessage.h"
#include "core/media/StreamHeader.h"

P2PMediaSink::P2PMediaSink(uint32_t cameraId, Send send) : cameraId_(cameraId), send_(std::move(send)) {}

bool P2PMediaSink::sendStreamHeader(const std::string& streamHeader) {
  return send_ && send_(P2PStreamMessage::streamHeader(cameraId_, StreamHeader::block(streamHeader)));
}

// The first argument is ignored; the message carries cameraId_. Either kind of failure is reported
// as kClosed.
IMediaChunkSink::Result P2PMediaSink::sendKeyUnit(uint32_t, uint32_t payloadSize,
                                                  const std::string& cipher) {
  bool ok = send_ && send_(P2PStreamMessage::keyUnit(cameraId_, payloadSize, cipher));
  return ok ? Result::kSent : Result::kClosed;
}

IMediaChunkSink::Result P2PMediaSink::sendChunk(const std::string& cipher) {
  bool ok = send_ && send_(P2PStreamMessage::chunk(cameraId_, cipher));
  return ok ? Result::kSent : Result::kClosed;
}
