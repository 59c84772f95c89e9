/*
 * Packs and parses the ADTS header bit by bit, refusing values that would spill into neighbouring
 * fields or lengths that reach past the input.
 */
#include "devicehost/stream/AdtsHeader.h"

bool AdtsHeader::write(int objectType, int frequencyIndex, int channels, size_t payloadLength,
                       uint8_t out[kSize]) {
  const size_t total = payloadLength + kSize;
  // The length counts the header too, so the largest payload is 8191 - 7 = 8184 bytes.
  if (total > 0x1FFF || objectType < 1 || objectType > 4 || frequencyIndex < 0 ||
      frequencyIndex > 12 || channels < 0 || channels > 7) {
    return false;
  }
  out[0] = 0xFF;
  out[1] = 0xF1;  // MPEG-4, layer 0, no CRC
  // Object type 2, frequency index 4 and 2 channels give 0x40 | 0x10 | 0 = 0x50; the low two
  // channel bits go into the next byte.
  out[2] = static_cast<uint8_t>(((objectType - 1) << 6) | (frequencyIndex << 2) | (channels >> 2));
  out[3] = static_cast<uint8_t>(((channels & 3) << 6) | (total >> 11));
  out[4] = static_cast<uint8_t>((total >> 3) & 0xFF);
  out[5] = static_cast<uint8_t>(((total & 7) << 5) | 0x1F);
  out[6] = 0xFC;
  return true;
}

bool AdtsHeader::read(const uint8_t* in, size_t n, AdtsFrameInfo* info) {
  // The mask skips the id and protection bits, so MPEG-2 and CRC frames pass too.
  if (n < kSize || in[0] != 0xFF || (in[1] & 0xF6) != 0xF0) return false;
  AdtsFrameInfo f;
  f.headerLength = (in[1] & 1) ? 7 : 9;
  f.objectType = (in[2] >> 6) + 1;
  f.frequencyIndex = (in[2] >> 2) & 0xF;
  f.channels = ((in[2] & 1) << 2) | (in[3] >> 6);
  f.frameLength = (static_cast<size_t>(in[3] & 3) << 11) | (static_cast<size_t>(in[4]) << 3) | (in[5] >> 5);
  if (f.frameLength < f.headerLength || f.frameLength > n) return false;
  if (info) *info = f;
  return true;
}
