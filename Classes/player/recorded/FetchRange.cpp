/*
 * Turns the key-frame index of a recording into byte ranges to download. buildRanges walks the
 * entries and calls buildRange for each usable one, either for its key blob alone or for
 * everything up to a later entry. A range that fails its checks is left out and the walk goes on.
 */
#include "player/recorded/FetchRange.h"

#include <cstdio>

#include "core/media/FmRangeDecoder.h"

namespace {

constexpr int kFullRangeUnits = 5;
constexpr int kLastSlot = static_cast<int>(t_VideoHeader::kIndexEntries) - 1;

}  // namespace

bool FetchRangePlan::buildRange(FetchRange* range, int i, bool keyOnly, int* rangeUnits) const {
  *range = FetchRange();
  range->firstIndex = i;
  range->nextIndex = i + 1;
  range->keyOnly = keyOnly;
  if (!FmRangeDecoder::usable(header_, i)) {
    std::printf("Empty Data\n");
    return false;
  }
  const uint64_t data = FmRangeDecoder::kDataOffset;
  range->start = data + header_.indexOffsets[i];
  if (range->start >= fileSize_) {
    std::printf("Data ERROR\n");
    return false;
  }
  if (keyOnly) {
    range->end = range->start + header_.indexSizes[i];
  } else {
    range->end = fileSize_;
    range->nextIndex = kLastSlot + 1;
    const uint64_t keyEnd = uint64_t{header_.indexOffsets[i]} + header_.indexSizes[i];
    // The range ends at the first entry, at least *rangeUnits further on, that starts beyond this
    // entry's key blob. The last slot never ends a range: reaching it leaves the end at the file's
    // end.
    for (int j = i + *rangeUnits; j <= kLastSlot; ++j) {
      if (data + header_.indexOffsets[j] > fileSize_) {
        std::printf("Data ERROR\n");
        return false;
      }
      if (j == kLastSlot) break;
      if (header_.indexOffsets[j] > keyEnd) {
        range->nextIndex = j;
        range->end = data + header_.indexOffsets[j];
        break;
      }
    }
    // The caller's counter carries over: coming in as 1, a range from entry 0 may end at entry 1,
    // but the one from entry 1 ends at entry 6 or later.
    if (*rangeUnits < kFullRangeUnits) *rangeUnits = kFullRangeUnits;
  }
  range->length = range->end - range->start;
  uint64_t cap = keyOnly ? kMaxKeyBlob : kMaxRange;
  if (range->end > fileSize_ || range->length == 0 || range->length > cap) {
    std::printf("Data ERROR\n");
    return false;
  }
  range->text = std::to_string(range->start) + "-" + std::to_string(range->end);
  return true;
}

std::vector<FetchRange> FetchRangePlan::buildRanges(int startIndex, int fastSec,
                                                    int* rangeUnits) const {
  std::vector<FetchRange> ranges;
  const int last = FmRangeDecoder::lastEntry(header_);
  // A start past the last second shows the last whole second before it.
  if (startIndex > last) startIndex = last - 1;
  // Also catches last - 1 when last is 0.
  if (startIndex < 0) startIndex = 0;
  const bool single = fastSec == 80 || fastSec == 90;
  for (int i = startIndex; i <= last;) {
    if (!FmRangeDecoder::usable(header_, i)) {
      ++i;
      continue;
    }
    FetchRange r;
    if (fastSec != 0) {
      if (buildRange(&r, i, true, rangeUnits)) {
        ranges.push_back(std::move(r));
        if (single) break;
      }
      // Steps count from the entry just tried: with fastSec 10, a start at 3 that is unusable
      // gives 4, 14, 24.
      i += fastSec;
    } else if (buildRange(&r, i, false, rangeUnits)) {
      i = r.nextIndex;
      ranges.push_back(std::move(r));
    } else {
      ++i;
    }
  }
  return ranges;
}
