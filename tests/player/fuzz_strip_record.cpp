// Fuzzes the key-frame records a thumbnail fetch hands the timeline strip:
// the input is one record as fetched (9-byte wire header, then payload).
// Invariants: an accepted record is one whole video frame within bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/media/MediaPacketHeader.h"
#include "player/history/StripThumbnailDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string record(reinterpret_cast<const char*>(data), size);
  MediaFrame frame;
  if (!StripThumbnailDecoder::parseRecord(record, &frame)) return 0;
  if (frame.data.size() + MediaPacketHeader::kSize != size) __builtin_trap();
  if (frame.data.empty() || frame.size() > StripThumbnailDecoder::kMaxPayload) __builtin_trap();
  if (frame.isAudio()) __builtin_trap();
  return 0;
}
