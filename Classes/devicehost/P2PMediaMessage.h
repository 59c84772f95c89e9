// The live-stream message handed to the P2P sessions. Stateless codec; any
// thread.
//
//   kind u8 | camera id u32 | info u32 | payload     (integers big-endian)
//   kind 1: info 708, payload the stream-header block
//   kind 2: info the key frame's payload size, payload a key unit
//   kind 3: info the ciphertext length, payload a chunk
// Receivers take the length from the transport and ignore the info field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class P2PMediaMessage {
 public:
  static constexpr size_t kPrefix = 9;
  static constexpr uint32_t kHeaderInfo = 708;

  struct Parsed {
    uint8_t kind = 0;
    uint32_t cameraId = 0;
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
  };

  static std::string streamHeader(uint32_t cameraId, const std::string& block);
  static std::string keyUnit(uint32_t cameraId, uint32_t payloadSize, const std::string& cipher);
  static std::string chunk(uint32_t cameraId, const std::string& cipher);
  // False for 9 bytes or fewer and for kinds other than 1..3.
  static bool parse(const uint8_t* message, size_t length, Parsed* out);
};
