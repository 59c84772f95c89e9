// Fuzzes what a live route hands the video screen: byte 0 picks the stream
// header check (the rest is a header from the wire) or the media receiver,
// whose input is messages [kind u8][length u16 BE][bytes], kind bit 0 = unit,
// bit 1 = give the bytes as plaintext (encrypted here as the camera would,
// so mutations reach the record cutter rather than dying in the cipher).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/base/CryptoHelpers.h"
#include "core/media/StreamHeader.h"
#include "player/decode/LiveMediaReceiver.h"

namespace {

const std::string kKey = "fuzz-live-media!";

void checkHeader(const uint8_t* data, size_t size) {
  t_VideoHeader header;
  std::string video, audio;
  if (StreamHeader::parseChecked(data, size, &header, &video, &audio) != StreamHeader::Check::kOk) return;
  // A passing header never promises more than it holds.
  if (t_VideoHeader::kSize + video.size() + audio.size() > size) __builtin_trap();
  if (header.timeScale == 0 || header.indexCount > t_VideoHeader::kIndexEntries) __builtin_trap();
}

void receive(const uint8_t* data, size_t size) {
  auto queue = std::make_shared<FrameQueue>();
  queue->setModes(true, false);
  LiveMediaReceiver receiver(queue);
  receiver.beginRoute(kKey);
  unsigned char chainIv[16] = {};
  size_t at = 0;
  while (at + 3 <= size) {
    uint8_t kind = data[at];
    size_t n = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    if (n > size - at) n = size - at;
    std::string body(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    bool unit = kind & 1;
    if ((kind & 2) && !body.empty()) {
      unsigned char zero[16] = {};
      body = EncodeAESWithIV(kKey, body, unit ? zero : chainIv);
      if (unit) std::fill(chainIv, chainIv + 16, 0);
    }
    receiver.onStreamData(body, unit);
    for (MediaFrame f = queue->pop(); !f.empty(); f = queue->pop()) {
      uint32_t cap = f.isAudio() ? LiveMediaReceiver::kMaxAudioRecord : LiveMediaReceiver::kMaxVideoRecord;
      if (f.size() > cap) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    checkHeader(data + 1, size - 1);
  } else {
    receive(data + 1, size - 1);
  }
  return 0;
}
