/*
 * Decrypts a downloaded range of a recording and cuts it into records, each kept with its wire
 * header. decode() finds the entry the range starts on, then alternates between that entry's key
 * blob and the chain behind it, following nextEntry() until the body or the entries run out.
 * splitRecords() does the cutting for both pieces and for firstRecord(). When a piece cannot be
 * used, the records found so far are still returned.
 */
#include "core/media/FmRangeDecoder.h"

#include <algorithm>

#include "core/base/CryptoHelpers.h"
#include "core/media/MediaPacketHeader.h"

namespace {

std::string decrypt(const std::string& key, const std::string& cipher) {
  // Each piece starts from a zero IV, so a chain has to be decrypted in one call and not in parts.
  unsigned char iv[16] = {};
  return DecodeAESWithIV(key, cipher, iv);
}

// The first usable entry after e whose blob lies beyond the end of e's
// blob; -1 when the chain of e runs to the end of the range.
int nextEntry(const t_VideoHeader& h, int e) {
  uint64_t keyEnd = uint64_t{h.indexOffsets[e]} + h.indexSizes[e];
  for (int j = e + 1; j <= FmRangeDecoder::lastEntry(h); ++j) {
    if (!FmRangeDecoder::usable(h, j)) continue;
    // Strictly beyond the blob, so the gap computed in decode() is above zero and cannot wrap.
    if (h.indexOffsets[j] > keyEnd) return j;
  }
  return -1;
}

}  // namespace

int FmRangeDecoder::lastEntry(const t_VideoHeader& header) {
  // The count comes from the header and may exceed the tables, so it is clamped to the last slot.
  return std::min<int>(header.indexCount, static_cast<int>(t_VideoHeader::kIndexEntries) - 1);
}

bool FmRangeDecoder::usable(const t_VideoHeader& header, int i) {
  if (i < 0 || i > lastEntry(header)) return false;
  // Only entry 0 can start at the first data byte; a zero offset elsewhere marks an unfilled slot.
  return header.indexSizes[i] != 0 && (i == 0 || header.indexOffsets[i] != 0);
}

int FmRangeDecoder::entryAt(const t_VideoHeader& header, uint64_t rel) {
  for (int e = 0; e <= lastEntry(header); ++e)
    if (usable(header, e) && header.indexOffsets[e] == rel) return e;
  return -1;
}

void FmRangeDecoder::splitRecords(const std::string& plain, std::vector<std::string>* out) {
  size_t pos = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(plain.data());
  // A record holds at least a header and some payload: shorter tails are
  // the zero fill of the last block.
  while (plain.size() - pos > MediaPacketHeader::kSize + 3) {
    MediaPacketHeader h;
    if (!MediaPacketHeader::readWire(bytes + pos, &h)) return;
    if (h.size > kMaxRecordPayload) return;
    // At least the 9 header bytes, so the loop advances even on an empty payload. A 100-byte
    // payload makes 109.
    uint64_t whole = uint64_t{h.size} + MediaPacketHeader::kSize;
    if (whole > plain.size() - pos) return;
    out->push_back(plain.substr(pos, whole));
    pos += whole;
  }
}

std::string FmRangeDecoder::firstRecord(const std::string& blob, const std::string& mediaKey) {
  std::vector<std::string> records;
  splitRecords(decrypt(mediaKey, blob), &records);
  return records.empty() ? std::string() : std::move(records.front());
}

std::vector<std::string> FmRangeDecoder::decode(const t_VideoHeader& header, uint64_t start,
                                                const std::string& body,
                                                const std::string& mediaKey) {
  std::vector<std::string> records;
  // Checked first because the unsigned subtraction below would wrap.
  if (start < kDataOffset) return records;
  int e = entryAt(header, start - kDataOffset);
  size_t pos = 0;
  // pos keeps step with the index offsets. With entry e at 0, size 160, and the next at 1600, the
  // blob is bytes 0 to 159, the chain the following 1440, and the next blob starts at pos 1600.
  while (e >= 0 && pos < body.size()) {
    size_t keySize = header.indexSizes[e];
    if (keySize > body.size() - pos) break;  // the range stops inside the blob
    std::string plain = decrypt(mediaKey, body.substr(pos, keySize));
    if (plain.empty()) break;
    splitRecords(plain, &records);
    pos += keySize;
    int j = nextEntry(header, e);
    size_t chain = body.size() - pos;
    // Without a next entry the chain takes the rest of the body, and e becomes -1, which ends the
    // loop.
    if (j >= 0) {
      uint64_t gap = uint64_t{header.indexOffsets[j]} - header.indexOffsets[e] - keySize;
      chain = static_cast<size_t>(std::min<uint64_t>(gap, chain));
    }
    if (chain > 0) {
      plain = decrypt(mediaKey, body.substr(pos, chain));
      if (plain.empty()) break;
      splitRecords(plain, &records);
      pos += chain;
    }
    e = j;
  }
  return records;
}
