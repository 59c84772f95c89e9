/*
 * Holds a whole recording in memory and serves its segments and records. open() has to succeed
 * first: it parses the header, then indexSegments() turns the index into byte ranges that
 * keyUnit(), chain() and records() cut from file_. After a failed open the segment list is empty.
 */
#include "core/media/FmFileReader.h"

#include <algorithm>

namespace {

constexpr size_t kBlock = 16;

}  // namespace

FmFileReader::Status FmFileReader::open(std::string file, const std::string& headerKey) {
  file_ = std::move(file);
  segments_.clear();
  if (file_.size() < FmFileHeader::kSize) return Status::kShort;
  if (!FmFileHeader::parse(reinterpret_cast<const uint8_t*>(file_.data()), file_.size(), headerKey,
                           &header_))
    return Status::kBadHeader;
  return indexSegments();
}

FmFileReader::Status FmFileReader::indexSegments() {
  const t_VideoHeader& h = header_.header;
  uint64_t body = file_.size() - FmFileHeader::kSize;
  // Entries in second order; a second without an entry has size 0.
  std::vector<Segment> found;
  // The bound is inclusive; header parsing has already limited indexCount to the last slot.
  for (uint32_t i = 0; i <= h.indexCount; ++i) {
    if (h.indexSizes[i] == 0) continue;
    // Offsets must ascend without a key unit overlapping the next entry, which keeps the chain
    // subtraction below from wrapping.
    if (!found.empty() &&
        uint64_t{found.back().offset} + found.back().keyUnitSize > h.indexOffsets[i])
      return Status::kBadIndex;
    if (h.indexSizes[i] % kBlock != 0) return Status::kBadIndex;
    Segment s;
    s.second = i;
    s.offset = h.indexOffsets[i];
    s.keyUnitSize = h.indexSizes[i];
    found.push_back(s);
  }
  for (size_t k = 0; k < found.size(); ++k) {
    Segment s = found[k];
    uint64_t end = k + 1 < found.size() ? found[k + 1].offset : body;
    // Later segments start further on, so they are missing too. The ones before still count and
    // the status stays kOk.
    if (uint64_t{s.offset} + s.keyUnitSize > body) break;  // cut inside the key unit
    s.cut = end > body;
    uint64_t chainEnd = std::min(end, body);
    uint64_t chain = chainEnd - s.offset - s.keyUnitSize;
    // A file may end in mid-block: a last segment at offset 0 with a 160-byte key unit in a
    // 1000-byte body has 840 bytes left, of which 832 are kept.
    if (k + 1 == found.size() || s.cut) chain = chain / kBlock * kBlock;
    s.chainSize = static_cast<uint32_t>(chain);
    segments_.push_back(s);
  }
  return Status::kOk;
}

std::string FmFileReader::keyUnit(const Segment& s) const {
  return file_.substr(FmFileHeader::kSize + s.offset, s.keyUnitSize);
}

std::string FmFileReader::chain(const Segment& s) const {
  return file_.substr(FmFileHeader::kSize + s.offset + s.keyUnitSize, s.chainSize);
}

std::vector<MediaChunkReassembler::Record> FmFileReader::records(
    const std::string& packetKey) const {
  std::vector<MediaChunkReassembler::Record> out;
  MediaChunkReassembler reader(packetKey);
  for (const Segment& s : segments_) {
    std::string key = keyUnit(s);
    // Without its key unit a segment's chain would be refused, so the whole segment is skipped and
    // the next one starts afresh.
    if (!reader.pushKeyUnit(reinterpret_cast<const uint8_t*>(key.data()), key.size())) continue;
    std::string rest = chain(s);
    size_t whole = rest.size() / kBlock * kBlock;
    if (whole) reader.pushChunk(reinterpret_cast<const uint8_t*>(rest.data()), whole);
    MediaChunkReassembler::Record r;
    while (reader.next(&r)) out.push_back(std::move(r));
  }
  return out;
}
