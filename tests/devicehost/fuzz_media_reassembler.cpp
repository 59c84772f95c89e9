// Fuzzes the receiving side of the encrypted media messages. Input: byte 0
// selects whether message bodies are given as plaintext (encrypted here with
// the writer's chaining, so mutations reach the record parser) or as
// ciphertext; then messages of [kind u8][length u16 big-endian][bytes].
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/CryptoHelpers.h"
#include "core/media/MediaChunkReassembler.h"

namespace {

const std::string kKey = "fuzz-media-key!!";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool plaintext = data[0] & 1;
  MediaChunkReassembler reader(kKey);
  unsigned char chainIv[16] = {};
  size_t at = 1;
  while (at + 3 <= size) {
    uint8_t kind = data[at];
    size_t n = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    if (n > size - at) n = size - at;
    std::string body(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    if (plaintext && !body.empty()) {
      unsigned char zero[16] = {};
      body = EncodeAESWithIV(kKey, body, kind == 2 ? zero : chainIv);
      if (kind == 2) std::fill(chainIv, chainIv + 16, 0);
    }
    reader.push(kind, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    MediaChunkReassembler::Record r;
    while (reader.next(&r)) {
    }
  }
  return 0;
}
