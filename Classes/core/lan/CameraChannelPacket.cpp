/*
 * Builds and reads the relayed-media bodies by plain concatenation: the builders share one
 * five-byte prefix of kind and camera id, and parse walks the same layout back. The payload it
 * reports points into the caller's bytes and is good only while they live and stay unchanged.
 */
#include "core/lan/CameraChannelPacket.h"

#include "core/base/ByteOrder.h"

namespace {

std::string prefix(uint8_t kind, uint32_t cameraId) {
  return std::string(1, static_cast<char>(kind)) + byteorder::intToNetworkBytes(cameraId);
}

}  // namespace

std::string CameraChannelPacket::streamHeader(uint32_t cameraId, const std::string& block) {
  return prefix(kStreamHeader, cameraId) + block;
}

std::string CameraChannelPacket::keyUnit(uint32_t cameraId, uint32_t time,
                                         const std::string& cipher) {
  return prefix(kKeyUnit, cameraId) + byteorder::intToNetworkBytes(time) + cipher;
}

std::string CameraChannelPacket::chunk(uint32_t cameraId, const std::string& cipher) {
  return prefix(kChunk, cameraId) + cipher;
}

bool CameraChannelPacket::parse(const uint8_t* body, size_t length, Parsed* out) {
  // Nothing has been written to out at this point; the later failures leave kind and cameraId
  // filled in.
  if (length < kHeadSize) return false;
  out->kind = body[0];
  out->cameraId = byteorder::getBE32(body + 1);
  size_t at = kHeadSize;
  switch (out->kind) {
    case kStreamHeader:
    case kChunk:
      break;
    case kKeyUnit:
      if (length < kKeyUnitHeadSize) return false;
      out->time = byteorder::getBE32(body + kHeadSize);
      at = kKeyUnitHeadSize;
      break;
    default:
      return false;
  }
  out->payload = body + at;
  // May be 0: a key unit of exactly 9 bytes parses with an empty payload.
  out->payloadSize = length - at;
  return true;
}

bool CameraChannelPacket::parse(const std::string& body, Parsed* out) {
  return parse(reinterpret_cast<const uint8_t*>(body.data()), body.size(), out);
}
