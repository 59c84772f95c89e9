// Fuzzes what a viewer's talk-back reaches: the ADTS header reader and the
// AAC decoder behind the speaker queue. Input: one packet as it arrives.
// Invariants: the decoder never writes past its buffer (checked by the
// sanitizers and a guard byte) and never yields a partial sample.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devicehost/audio/AacDecoder.h"
#include "devicehost/stream/AdtsHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AdtsFrameInfo info;
  if (AdtsHeader::read(data, size, &info) && (info.frameLength > size || info.frameLength < info.headerLength)) {
    abort();
  }
  static AacDecoder* decoder = [] {
    auto* d = new AacDecoder();
    d->open(true);
    return d;
  }();
  std::vector<uint8_t> out(2048 + 1, 0xA5);
  size_t n = decoder->decode(data, size, out.data(), 2048);
  if (n > 2048 || (n & 1) || out[2048] != 0xA5) abort();
  return 0;
}
