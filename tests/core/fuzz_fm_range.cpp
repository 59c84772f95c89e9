// Fuzzes the reading of downloaded recording ranges. Byte 0 picks the path:
//   0: Content-Range header text
//   1: record cutter over a plaintext (the rest of the input)
//   2: range decoder: [589-byte description][u32 BE start][body]
// Invariants: no record is longer than what it was cut from, every record
// opens with a wire type, and its length field matches its size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/ByteOrder.h"
#include "core/media/FmRangeDecoder.h"
#include "core/media/MediaPacketHeader.h"
#include "core/media/StreamHeader.h"
#include "player/recorded/HttpRangeHeaders.h"

namespace {

const std::string kKey = "fuzz-range-key!!";

void checkRecords(const std::vector<std::string>& records, size_t limit) {
  for (const std::string& r : records) {
    if (r.size() > limit || r.size() < MediaPacketHeader::kSize) __builtin_trap();
    MediaPacketHeader h;
    if (!MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(r.data()), &h)) __builtin_trap();
    if (uint64_t{h.size} + MediaPacketHeader::kSize != r.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 0) {
    HttpRangeHeaders h = HttpRangeHeaders::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (h.hasRange && (h.first < 0 || h.last < h.first)) __builtin_trap();
    return 0;
  }
  if (mode == 1) {
    std::vector<std::string> records;
    FmRangeDecoder::splitRecords(std::string(reinterpret_cast<const char*>(data), size), &records);
    checkRecords(records, size);
    return 0;
  }
  if (size < t_VideoHeader::kSize + 4) return 0;
  t_VideoHeader header;
  if (!StreamHeader::read(data, size, &header)) return 0;
  uint32_t start = byteorder::getBE32(data + t_VideoHeader::kSize);
  std::string body(reinterpret_cast<const char*>(data) + t_VideoHeader::kSize + 4,
                   size - t_VideoHeader::kSize - 4);
  checkRecords(FmRangeDecoder::decode(header, start, body, kKey), body.size());
  FmRangeDecoder::entryAt(header, start);
  return 0;
}
