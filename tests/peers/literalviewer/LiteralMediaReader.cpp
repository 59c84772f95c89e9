/*
 * Decrypts a camera's media stream and cuts it into records, noting what breaks the expected
 * layout. A stream header must be accepted first; then each key unit opens a segment and the
 * chunks after it continue that segment. A unit is decrypted and checked alone, while chunks share
 * one running IV and one reassembly buffer, from which cut() takes complete records. Both paths
 * end in take(), which checks key frame placement and keeps the records.
 */
#include "literalviewer/LiteralMediaReader.h"

#include <openssl/evp.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace literalviewer {

namespace {

constexpr size_t kAesBlock = 16;
constexpr size_t kRecordHead = 9;
constexpr uint32_t kOpenerGapMs = 1000;
// Faults beyond this many are counted in the last line only.
constexpr size_t kMaxFaults = 20;

uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// iv changes only on success, so after an empty result the caller's chain stands where it was.
std::string decryptBlocks(const std::string& key, const std::string& cipher, unsigned char iv[16]) {
  const size_t whole = cipher.size() / kAesBlock * kAesBlock;
  if (key.size() != kAesBlock || whole == 0) return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), iv) != 1) {
    return {};
  }
  // With padding on, OpenSSL would hold back the last block for a final call, which is not made
  // here.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::string plain(whole + kAesBlock, '\0');
  int n = 0;
  if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                        reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(whole)) != 1) {
    return {};
  }
  plain.resize(static_cast<size_t>(n));
  // CBC chains on ciphertext: the last whole block is the IV for the next call, so successive
  // chunks decrypt as one stream.
  for (size_t i = 0; i < kAesBlock; ++i) iv[i] = static_cast<unsigned char>(cipher[whole - kAesBlock + i]);
  return plain;
}

LiteralMediaReader::LiteralMediaReader(std::string mediaKey, Openers openers)
    : key_(std::move(mediaKey)), openers_(openers) {}

// The list stops growing at kMaxFaults, so the earliest faults are the ones kept.
void LiteralMediaReader::fault(const std::string& what) {
  if (faults_.size() < kMaxFaults) faults_.push_back(what);
}

void LiteralMediaReader::onStreamHeader(const std::string& header) {
  // The description (589 bytes) and the two extradata whose sizes it gives
  // at offsets 23 and 25, big-endian.
  if (header.size() < 589) {
    fault("stream header of " + std::to_string(header.size()) + " bytes");
    return;
  }
  const auto* h = reinterpret_cast<const uint8_t*>(header.data());
  // Sizes of 29 and 4, for example, give 33, so the header needs at least 622 bytes. A shorter one
  // is a fault but still starts the stream.
  const size_t extradata = (size_t{h[23]} << 8 | h[24]) + (size_t{h[25]} << 8 | h[26]);
  if (header.size() < 589 + extradata) fault("stream header shorter than its extradata");
  ++headers_;
  headerSeen_ = true;
  // A header starts a stream afresh (a viewer that stopped and started
  // again): what the old one left uncut is dropped.
  reassembly_.clear();
  stalled_ = false;
}

void LiteralMediaReader::onStreamData(const std::string& bytes, bool isUnit) {
  if (!headerSeen_) {
    fault(std::string(isUnit ? "key unit" : "chunk") + " before the stream header");
    return;
  }
  if (isUnit) {
    // The previous segment ends here: what its chunks left uncut may only
    // be the zero filler of its last chunk.
    if (reassembly_.size() >= kAesBlock || reassembly_.find_first_not_of('\0') != std::string::npos) {
      fault("a segment ended with " + std::to_string(reassembly_.size()) + " bytes that are no filler");
    }
    unsigned char zero[kAesBlock] = {};
    const std::string plain = decryptBlocks(key_, bytes, zero);
    const auto* p = reinterpret_cast<const uint8_t*>(plain.data());
    if (plain.size() < kRecordHead || (p[0] & 0x80) == 0) {
      fault("key unit of " + std::to_string(bytes.size()) + " bytes holds no record");
    } else {
      Record r{p[0], bigEndian32(p + 1), {}};
      const uint32_t size = bigEndian32(p + 5);
      // One record, zero-completed to whole blocks.
      if (size + kRecordHead > plain.size() || plain.size() - (size + kRecordHead) >= kAesBlock) {
        fault("key unit of " + std::to_string(bytes.size()) + " bytes cannot hold a record of " +
              std::to_string(size));
      } else {
        r.payload = plain.substr(kRecordHead, size);
        take(r, true);
      }
    }
    reassembly_.clear();
    // The segment's chunks start their own chain from a zero IV, whatever the unit held, so a bad
    // unit does not spoil them.
    std::fill(std::begin(chainIv_), std::end(chainIv_), 0);
    stalled_ = false;
    return;
  }
  if (bytes.size() % kAesBlock != 0) fault("chunk of " + std::to_string(bytes.size()) + " bytes");
  const std::string plain = decryptBlocks(key_, bytes, chainIv_);
  if (plain.empty()) return;
  if (stalled_) fault("a chunk followed filler inside its segment");
  reassembly_ += plain;
  cut();
}

void LiteralMediaReader::cut() {
  // Nine bytes or fewer stay uncut until more arrive or the segment ends.
  while (reassembly_.size() > kRecordHead) {
    const auto* p = reinterpret_cast<const uint8_t*>(reassembly_.data());
    if ((p[0] & 0x80) == 0) {
      stalled_ = true;
      return;
    }
    const uint32_t size = bigEndian32(p + 5);
    // A record may span chunks: one of 112 bytes waits after a 64-byte chunk, and is cut when a
    // second makes 128.
    if (reassembly_.size() < size + kRecordHead) return;
    take(Record{p[0], bigEndian32(p + 1), reassembly_.substr(kRecordHead, size)}, false);
    reassembly_.erase(0, size + kRecordHead);
  }
}

void LiteralMediaReader::take(const Record& r, bool inUnit) {
  if (r.payload.empty()) fault("a record of size 0 at " + std::to_string(r.time) + " ms");
  const bool key = r.type == 0x82;
  if (inUnit) {
    ++keyUnits_;
    if (!key) fault("a key unit holds a record of type " + std::to_string(r.type));
    // The first comparison keeps the unsigned subtraction from wrapping when time goes back. With
    // lastOpener_ starting at 0, a first opener at 1001 ms passes and one at 1000 is a fault.
    if (openers_ == Openers::kSpacedBy1000Ms && !(r.time > lastOpener_ && r.time - lastOpener_ > kOpenerGapMs)) {
      fault("segment opener at " + std::to_string(r.time) + " ms, the last at " + std::to_string(lastOpener_));
    }
    anyOpener_ = true;
    lastOpener_ = r.time;
  } else if (key) {
    // The same spacing test from the other side: a key frame inside a chunk is a fault if it was
    // due to open a segment.
    const bool shouldOpen = openers_ == Openers::kEveryKeyFrame ||
                            (r.time > lastOpener_ && r.time - lastOpener_ > kOpenerGapMs);
    if (shouldOpen) fault("key frame at " + std::to_string(r.time) + " ms did not open a segment");
  }
  // Records cut before the first key unit are checked but not kept.
  if (!r.payload.empty() && (anyOpener_ || inUnit)) records_.push_back(r);
}

std::string LiteralMediaReader::video() const {
  std::string out;
  for (const Record& r : records_) {
    // Video types 0x80 and 0x82 have the low bit clear; audio, 0x81, has it set.
    if ((r.type & 0x01) == 0) out += r.payload;
  }
  return out;
}

}  // namespace literalviewer
