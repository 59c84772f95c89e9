// The byte stream of a LAN "GET_VIDEO" connection. Stateless codec; any
// thread.
//
//   once, first:
//   0         2
//   +---------+--------------------------------------------+
//   | len u16 |  stream header (len bytes, unpadded, plain) |
//   +---------+--------------------------------------------+
//   len is little-endian: the device writes it in host order.
//
//   then items until the connection closes:
//   0      1              5
//   +------+--------------+--------------------------------+
//   | kind |   length n   |  n bytes of ciphertext          |
//   +------+--------------+--------------------------------+
//   kind 2 key unit, 3 chunk; n big-endian, at most kMaxItem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class LocalStreamMessage {
 public:
  static constexpr uint8_t kKeyUnit = 2;
  static constexpr uint8_t kChunk = 3;
  static constexpr size_t kHeaderLengthSize = 2;
  static constexpr size_t kItemHeadSize = 5;
  // Largest item a reader accepts: a key unit of the largest access unit.
  static constexpr uint32_t kMaxItem = 8 * 1024 * 1024;

  enum class Parse { kNeedMore, kItem, kError };

  // "" when the stream header does not fit the 16-bit length.
  static std::string streamHeader(const std::string& header);
  static std::string keyUnit(const std::string& cipher);
  static std::string chunk(const std::string& cipher);

  // The stream header at the start of a connection; consumed = bytes used.
  static Parse parseHeader(const uint8_t* data, size_t length, size_t* consumed,
                           std::string* header);
  static Parse parseItem(const uint8_t* data, size_t length, size_t* consumed, uint8_t* kind,
                         std::string* cipher);
};
