/*
 * Reads the picture size from the first SPS in Annex B bytes. findSps() copies out the unescaped
 * payload and BitReader walks it bit by bit. Most fields vary in length, so read() must consume
 * each one in syntax order, even those it discards, or the later ones are misread. Running out of
 * bits sets a lasting failure that is tested before the size is computed.
 */
#include "core/media/H264SpsSize.h"

#include <vector>

namespace {

// Exp-Golomb and fixed-width fields of a NAL unit's payload (emulation
// prevention bytes already removed); reading past the end fails.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  // Past the end bit() supplies zeros and clears ok_, so callers may read on and test ok() later.
  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  // Counts zeros up to the first 1, then reads as many bits: 00101 has two zeros, giving 3 + 1 =
  // 4. More than 31 zeros fails, as the shift would exceed 32 bits.
  uint32_t ue() {
    int zeros = 0;
    while (ok_ && bit() == 0) {
      if (++zeros > 31) ok_ = false;
    }
    if (!ok_) return 0;
    return ((1u << zeros) - 1) + bits(zeros);
  }
  int32_t se() {
    // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2, -2.
    uint32_t v = ue();
    return (v & 1) ? static_cast<int32_t>((v + 1) / 2) : -static_cast<int32_t>(v / 2);
  }

 private:
  uint32_t bit() {
    if (at_ >= bytes_.size() * 8) {
      ok_ = false;
      return 0;
    }
    uint32_t b = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
    ++at_;
    return b;
  }
  // Held by reference, so the vector must outlive the reader.
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

void skipScalingList(BitReader& r, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && r.ok(); ++j) {
    // The values are not needed, but once next reaches 0 no more deltas are stored, so they must
    // be followed to know where the list ends.
    if (next != 0) next = (last + r.se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

// The first SPS NAL unit's payload after its header byte, unescaped.
bool findSps(const uint8_t* p, size_t n, std::vector<uint8_t>* out) {
  // The bound leaves room for the NAL header byte after the start code. A four-byte start code
  // matches on its last three bytes.
  for (size_t i = 0; i + 3 < n; ++i) {
    if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) continue;
    size_t start = i + 3;
    if ((p[start] & 0x1F) != 7) continue;
    int zeros = 0;
    for (size_t k = start + 1; k < n; ++k) {
      if (zeros >= 2 && p[k] == 1) break;  // the next start code
      // Drops the escape byte: 00 00 03 01 comes out as 00 00 01.
      if (zeros >= 2 && p[k] == 3) {
        zeros = 0;
        continue;
      }
      out->push_back(p[k]);
      zeros = p[k] == 0 ? zeros + 1 : 0;
    }
    return !out->empty();
  }
  return false;
}

}  // namespace

bool H264SpsSize::read(const uint8_t* extradata, size_t size, int* width, int* height) {
  std::vector<uint8_t> sps;
  if (!extradata || !findSps(extradata, size, &sps)) return false;
  BitReader r(sps);
  const uint32_t profile = r.bits(8);
  r.bits(16);  // constraint flags, level
  r.ue();      // id
  // Profiles outside the list below do not store a chroma format; 4:2:0 is implied.
  uint32_t chroma = 1;
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
    case 139: case 134: case 135:
      chroma = r.ue();
      if (chroma == 3) r.bits(1);
      r.ue();
      r.ue();
      r.bits(1);
      if (r.bits(1)) {
        for (int i = 0; i < (chroma != 3 ? 8 : 12) && r.ok(); ++i) {
          if (r.bits(1)) skipScalingList(r, i < 6 ? 16 : 64);
        }
      }
      break;
    default:
      break;
  }
  r.ue();  // log2 of the largest frame number
  const uint32_t pocType = r.ue();
  if (pocType == 0) {
    r.ue();
  } else if (pocType == 1) {
    r.bits(1);
    r.se();
    r.se();
    const uint32_t cycle = r.ue();
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle && r.ok(); ++i) r.se();
  }
  r.ue();      // reference frames
  r.bits(1);   // gaps allowed
  const uint32_t widthMbs = r.ue() + 1;
  const uint32_t heightUnits = r.ue() + 1;
  const uint32_t frameOnly = r.bits(1);
  if (!frameOnly) r.bits(1);
  r.bits(1);  // direct 8x8 inference
  uint32_t left = 0, right = 0, top = 0, bottom = 0;
  if (r.bits(1)) {
    left = r.ue();
    right = r.ue();
    top = r.ue();
    bottom = r.ue();
  }
  if (!r.ok() || chroma > 3 || widthMbs > 1024 || heightUnits > 1024) return false;
  const uint32_t cropX = chroma == 1 || chroma == 2 ? 2 : 1;
  // Cropping counts in chroma units, doubled vertically for field coding. For 1080 lines, 68 units
  // give 1088, and a bottom crop of 4 in steps of 2 takes off 8.
  const uint32_t cropY = (chroma == 1 ? 2 : 1) * (2 - frameOnly);
  const int64_t w = int64_t{widthMbs} * 16 - int64_t{cropX} * (left + right);
  const int64_t h = int64_t{heightUnits} * 16 * (2 - frameOnly) - int64_t{cropY} * (top + bottom);
  if (w <= 0 || h <= 0) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}
