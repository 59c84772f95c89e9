/*
 * Turns raw AAC frames into ADTS frames. configure parses the AudioSpecificConfig into the header
 * fields and, for channel configuration 0, a program config element; wrap then puts header and
 * element before the payload. Until a configure succeeds, wrap copies frames through unchanged.
 */
#include "devicehost/stream/AdtsWrapper.h"

#include "devicehost/stream/AdtsHeader.h"

namespace {

constexpr int kPceElementId = 5;

// MSB-first reading and writing of bit fields.
class Bits {
 public:
  // read does no bounds check, so callers must ask has or left first.
  Bits(const uint8_t* data, size_t length) : data_(data), bits_(length * 8) {}
  bool has(size_t n) const { return at_ + n <= bits_; }
  size_t left() const { return bits_ - at_; }
  unsigned read(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i, ++at_) v = (v << 1) | ((data_[at_ / 8] >> (7 - at_ % 8)) & 1);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t bits_;
  size_t at_ = 0;
};

class BitWriter {
 public:
  void put(unsigned value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      // A new zero byte starts every eighth bit, so an unfinished last byte is padded with zeros.
      if (used_ % 8 == 0) out_.push_back('\0');
      if ((value >> i) & 1) out_.back() = static_cast<char>(out_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
  }
  std::string bytes() const { return out_; }

 private:
  std::string out_;
  size_t used_ = 0;
};

}  // namespace

bool AdtsWrapper::configure(const uint8_t* asc, size_t length) {
  // Cleared first, so a refused configuration also switches off an earlier one.
  enabled_ = false;
  pce_.clear();
  Bits bits(asc, length);
  // 5 + 4 + 4 bits and the three flags below make up these 16, so none of those reads can run past
  // the end.
  if (!bits.has(16)) return false;
  int objectType = static_cast<int>(bits.read(5));
  int frequencyIndex = static_cast<int>(bits.read(4));
  int channels = static_cast<int>(bits.read(4));
  if (objectType < 1 || objectType > 4 || frequencyIndex == 15) return false;
  // GASpecificConfig: frame length, core coder, extension.
  if (bits.read(1) || bits.read(1) || bits.read(1)) return false;
  if (channels == 0) {
    // The program config element follows; what remains of the
    // configuration is copied behind the element id.
    BitWriter pce;
    // The 3-bit id shifts all that follows: 5 remaining bytes become 43 bits, stored as 6 bytes.
    pce.put(kPceElementId, 3);
    while (bits.left() >= 8) pce.put(bits.read(8), 8);
    if (bits.left()) {
      int n = static_cast<int>(bits.left());
      pce.put(bits.read(n), n);
    }
    pce_ = pce.bytes();
  }
  objectType_ = objectType;
  frequencyIndex_ = frequencyIndex;
  channels_ = channels;
  enabled_ = true;
  return true;
}

bool AdtsWrapper::wrap(const uint8_t* frame, size_t length, std::string* out) {
  if (!enabled_) {
    out->assign(reinterpret_cast<const char*>(frame), length);
    return true;
  }
  // The element counts as payload: 6 bytes of it and a 300-byte frame give a frame length of 313,
  // and the next such frame 307.
  size_t payload = pce_.size() + length;
  uint8_t header[AdtsHeader::kSize];
  if (payload + AdtsHeader::kSize > kMaxFrame ||
      !AdtsHeader::write(objectType_, frequencyIndex_, channels_, payload, header)) {
    return false;
  }
  out->assign(reinterpret_cast<char*>(header), sizeof header);
  *out += pce_;
  out->append(reinterpret_cast<const char*>(frame), length);
  // Dropped only after a success, so a frame refused as too long leaves the element for the next
  // one.
  pce_.clear();
  return true;
}
