// The 7-byte ADTS header in front of an AAC frame (no CRC). Stateless codec.
//
//   syncword 12 bits FFF | id 1 | layer 2 | protection_absent 1 (=1)
//   profile 2 (object type - 1) | sampling_frequency_index 4 | private 1
//   channel_configuration 3 | original 1 | home 1 | copyright id 1 | start 1
//   frame_length 13 (header included) | buffer_fullness 11 (7FF) | raw blocks 2 (0)
#pragma once

#include <cstddef>
#include <cstdint>

struct AdtsFrameInfo {
  int objectType = 0;
  int frequencyIndex = 0;
  int channels = 0;
  size_t frameLength = 0;  // header and payload
  size_t headerLength = 0;  // 7, or 9 with a CRC
};

class AdtsHeader {
 public:
  static constexpr size_t kSize = 7;
  // False when the payload does not fit the 13-bit length.
  static bool write(int objectType, int frequencyIndex, int channels, size_t payloadLength,
                    uint8_t out[kSize]);
  // False without a sync word, for a length below its header or beyond n.
  static bool read(const uint8_t* in, size_t n, AdtsFrameInfo* info);
};
