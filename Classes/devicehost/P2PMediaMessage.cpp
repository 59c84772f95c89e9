/*
 * Builds and reads the binary messages that carry live media, each a fixed prefix followed by the
 * payload. The three builders differ only in the kind byte and the info value they hand to
 * message; parse accepts the same three kinds and skips the info field.
 */
#include "devicehost/P2PMediaMessage.h"

#include "core/base/ByteOrder.h"

namespace {

// The prefix is 1 + 4 + 4 = 9 bytes and must stay equal to kPrefix, where parse expects the
// payload.
std::string message(uint8_t kind, uint32_t cameraId, uint32_t info, const std::string& payload) {
  return std::string(1, static_cast<char>(kind)) + byteorder::intToNetworkBytes(cameraId) +
         byteorder::intToNetworkBytes(info) + payload;
}

}  // namespace

std::string P2PMediaMessage::streamHeader(uint32_t cameraId, const std::string& block) {
  // A header longer than the block still says 708: receivers ignore the field.
  return message(1, cameraId, kHeaderInfo, block);
}

std::string P2PMediaMessage::keyUnit(uint32_t cameraId, uint32_t payloadSize,
                                     const std::string& cipher) {
  return message(2, cameraId, payloadSize, cipher);
}

std::string P2PMediaMessage::chunk(uint32_t cameraId, const std::string& cipher) {
  return message(3, cameraId, static_cast<uint32_t>(cipher.size()), cipher);
}

// The payload pointer refers into msg, so it is valid only as long as that buffer. On false, out
// is left untouched.
bool P2PMediaMessage::parse(const uint8_t* msg, size_t length, Parsed* out) {
  if (length <= kPrefix) return false;
  if (msg[0] < 1 || msg[0] > 3) return false;
  out->kind = msg[0];
  out->cameraId = byteorder::getBE32(msg + 1);
  out->payload = msg + kPrefix;
  out->payloadSize = length - kPrefix;
  return true;
}
