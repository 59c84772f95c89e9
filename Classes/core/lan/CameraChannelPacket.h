// Body of gateway frame command 84: relayed media through the data channel,
// and the LAN stream's header handed on in the same form. Stateless codec;
// any thread.
//
//   0      1              5              9
//   +------+--------------+-----------------------------------------+
//   |  01  |  camera id   |  708-byte stream-header block ...       |
//   +------+--------------+--------------+--------------------------+
//   |  02  |  camera id   | key time ms  |  ciphertext ...          |
//   +------+--------------+--------------+--------------------------+
//   |  03  |  camera id   |  ciphertext (whole 16-byte blocks) ...   |
//   +------+--------------+-----------------------------------------+
//   all integers big-endian; the frame's length is the body's, nothing
//   inside repeats it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CameraChannelPacket {
 public:
  static constexpr uint8_t kStreamHeader = 1;
  static constexpr uint8_t kKeyUnit = 2;
  static constexpr uint8_t kChunk = 3;
  static constexpr size_t kHeadSize = 5;
  static constexpr size_t kKeyUnitHeadSize = 9;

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
  static bool parse(const std::string& body, Parsed* out);
};
