// Body of gateway frame command 84 (relayed media through the data channel).
// Stateless codec; any thread.
//
//   kind 1 header:   01 | camera id u32 | 708-byte stream-header block
//   kind 2 key unit: 02 | camera id u32 | key frame time u32 | ciphertext
//   kind 3 chunk:    03 | camera id u32 | ciphertext (whole 16-byte blocks)
//   (all integers big-endian)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CameraChannelPacket {
 public:
  static constexpr uint8_t kStreamHeader = 1;
  static constexpr uint8_t kKeyUnit = 2;
  static constexpr uint8_t kChunk = 3;

  struct Parsed {
    uint8_t kind = 0;
    uint32_t cameraId = 0;
    uint32_t time = 0;  // key units only
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
  };

  static std::string streamHeader(uint32_t cameraId, const std::string& block);
  static std::string keyUnit(uint32_t cameraId, uint32_t time, const std::string& cipher);
  static std::string chunk(uint32_t cameraId, const std::string& cipher);
  // False for an unknown kind or a body too short for its kind.
  static bool parse(const uint8_t* body, size_t length, Parsed* out);
};
