// The 708-byte header of a ".fm" recording. Stateless codec; any thread.
//
//   0..3    plain: the stream's marker with byte 0 = 0xF2 (F2 00 02 00)
//   4..707  AES-CBC, zero IV, no padding block, under the account's server
//           key, of plaintext bytes 4..707, where the plaintext is
//           t_VideoHeader (589, index filled, big-endian)
//           + video and audio extradata + filler, cut to 708 bytes.
// Extradata beyond 119 bytes does not fit and is lost (the stored form is
// fixed). The zero IV and missing MAC are fixed by the stored files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/media/StreamHeader.h"

class FmFileHeader {
 public:
  static constexpr size_t kSize = 708;
  static constexpr size_t kEncryptedFrom = 4;
  static constexpr size_t kExtradataRoom = kSize - t_VideoHeader::kSize;  // 119
  // Seconds 0..69 can carry an index entry.
  static constexpr uint16_t kMaxIndexCount = t_VideoHeader::kIndexEntries - 1;

  // "" when the key is unusable.
  static std::string build(const t_VideoHeader& header, const std::string& extradata,
                           const std::string& headerKey);
  // The 708-byte plaintext before encryption (byte 0 = 0xF2).
  static std::string plaintext(const t_VideoHeader& header, const std::string& extradata);

  struct Parsed {
    t_VideoHeader header;
    std::string videoExtradata;
    std::string audioExtradata;
    bool extradataCut = false;  // the sizes promise more than the header holds
  };
  // Decrypts and checks a header; false for a short input, a wrong marker
  // byte, an unusable key or an impossible index count.
  static bool parse(const uint8_t* data, size_t length, const std::string& headerKey,
                    Parsed* out);
  static bool parsePlaintext(const uint8_t* plain, size_t length, Parsed* out);
};
