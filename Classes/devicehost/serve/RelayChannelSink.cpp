/*
 * Packs one camera's stream header, key units and chunks into channel packets and hands them to
 * the transport's callback. Both kinds of media go through send, which turns the outcome and the
 * time taken into a Result; the stream header reports only whether it was sent.
 */
#include "devicehost/serve/RelayChannelSink.h"

#include "core/lan/CameraChannelPacket.h"
#include "core/media/StreamHeader.h"

RelayChannelSink::RelayChannelSink(uint32_t cameraId, Transport transport)
    : cameraId_(cameraId), transport_(std::move(transport)) {
  if (!transport_.nowSeconds) transport_.nowSeconds = [] { return int64_t{time(nullptr)}; };
}

bool RelayChannelSink::sendStreamHeader(const std::string& streamHeader) {
  std::string body = CameraChannelPacket::streamHeader(cameraId_, StreamHeader::block(streamHeader));
  return transport_.sendFrame && transport_.sendFrame(body);
}

IMediaChunkSink::Result RelayChannelSink::send(const std::string& body) {
  int64_t before = transport_.nowSeconds();
  bool ok = transport_.sendFrame && transport_.sendFrame(body);
  int64_t elapsed = transport_.nowSeconds() - before;
  // Without a connection callback a failed send counts as kClosed, not kFailed.
  if (!ok) {
    bool connected = transport_.isDataChannelConnected && transport_.isDataChannelConnected();
    return connected ? Result::kFailed : Result::kClosed;
  }
  // Whole-second readings blur the limit: 10.9 to 14.0 reads as 4 and is slow, 10.0 to 13.9 reads
  // as 3 and is not.
  return elapsed > kSlowSendSeconds ? Result::kSentSlow : Result::kSent;
}

IMediaChunkSink::Result RelayChannelSink::sendKeyUnit(uint32_t time, uint32_t,
                                                      const std::string& cipher) {
  return send(CameraChannelPacket::keyUnit(cameraId_, time, cipher));
}

IMediaChunkSink::Result RelayChannelSink::sendChunk(const std::string& cipher) {
  return send(CameraChannelPacket::chunk(cameraId_, cipher));
}
