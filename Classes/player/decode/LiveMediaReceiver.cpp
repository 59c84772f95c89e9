#include "player/decode/LiveMediaReceiver.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "cocos2d.h"
#include "core/media/LiveTrace.h"
#include "core/base/ByteOrder.h"
#include "core/media/MediaPacketHeader.h"

namespace {

const EVP_CIPHER* cipherFor(size_t keyLength) {
  switch (keyLength) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

bool allZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

LiveMediaReceiver::Cut LiveMediaReceiver::cutRecord(const uint8_t* bytes, size_t length, MediaFrame* frame,
                                                    size_t* used) {
  if (length < MediaPacketHeader::kSize) return Cut::kNeedMore;
  MediaPacketHeader h;
  if (!MediaPacketHeader::readWire(bytes, &h)) return Cut::kBad;
  uint32_t cap = h.isAudio() ? kMaxAudioRecord : kMaxVideoRecord;
  if (h.size > cap) return Cut::kBad;
  if (h.size == 0) {
    *used = MediaPacketHeader::kSize;
    return Cut::kEmpty;
  }
  // In 64 bits: a size near 2^32 must not wrap past the check.
  uint64_t need = uint64_t{MediaPacketHeader::kSize} + h.size;
  if (length < need) return Cut::kNeedMore;
  frame->flags = h.type;  // the wire byte, bit 7 set
  frame->timeMs = h.time;
  frame->data.assign(bytes + MediaPacketHeader::kSize, bytes + need);
  *used = static_cast<size_t>(need);
  return Cut::kFrame;
}

LiveMediaReceiver::LiveMediaReceiver(std::shared_ptr<FrameQueue> frames) : frames_(std::move(frames)) {
  ctx_ = EVP_CIPHER_CTX_new();
}

LiveMediaReceiver::~LiveMediaReceiver() { EVP_CIPHER_CTX_free(ctx_); }

bool LiveMediaReceiver::beginRoute(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  active_ = false;
  const EVP_CIPHER* cipher = cipherFor(key.size());
  if (!ctx_ || !cipher) {
    cocos2d::log("live media: no usable device key (%zu bytes)", key.size());
    return false;
  }
  key_ = key;
  if (EVP_DecryptInit_ex(ctx_, cipher, nullptr, reinterpret_cast<const unsigned char*>(key_.data()), nullptr) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(ctx_, 0);
  resetChainLocked();
  awaitingUnit_ = false;
  active_ = true;
  return true;
}

void LiveMediaReceiver::endRoute() {
  std::lock_guard<std::mutex> guard(mutex_);
  active_ = false;
  resetChainLocked();
}

LiveMediaReceiver::Stats LiveMediaReceiver::stats() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return stats_;
}

void LiveMediaReceiver::resetChainLocked() {
  tail_.clear();
  plain_.clear();
  readAt_ = 0;
  static const unsigned char kZeroIv[kBlock] = {};
  if (ctx_ && !key_.empty()) EVP_DecryptInit_ex(ctx_, nullptr, nullptr, nullptr, kZeroIv);
}

// Whole blocks only: the context then holds nothing back, so its IV after
// the call is the last cipher block, ready for the next piece.
bool LiveMediaReceiver::decryptLocked(const uint8_t* cipher, size_t length, std::vector<uint8_t>* plain) {
  size_t at = plain->size();
  plain->resize(at + length);
  int out = 0;
  if (EVP_DecryptUpdate(ctx_, plain->data() + at, &out, cipher, static_cast<int>(length)) != 1 ||
      static_cast<size_t>(out) != length) {
    plain->resize(at);
    return false;
  }
  return true;
}

void LiveMediaReceiver::onStreamData(const uint8_t* data, size_t length, bool unit) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!active_) {
    stats_.ignored += length;
    return;
  }
  if (unit) {
    takeUnitLocked(data, length);
  } else {
    takeChunkLocked(data, length);
  }
}

// A unit holds one record from a zero IV and always ends whatever the
// chain held; the chain after it starts from a zero IV again.
void LiveMediaReceiver::takeUnitLocked(const uint8_t* data, size_t length) {
  resetChainLocked();
  awaitingUnit_ = false;
  size_t whole = length / kBlock * kBlock;
  std::vector<uint8_t> plain;
  MediaFrame frame;
  size_t used = 0;
  bool good = whole > 0 && decryptLocked(data, whole, &plain) &&
              cutRecord(plain.data(), plain.size(), &frame, &used) == Cut::kFrame;
  resetChainLocked();
  if (!good) {
    // The chain behind a lost unit depends on it: wait for the next one.
    ++stats_.malformed;
    awaitingUnit_ = true;
    return;
  }
  pushLocked(std::move(frame));
}

void LiveMediaReceiver::takeChunkLocked(const uint8_t* data, size_t length) {
  if (awaitingUnit_) return;
  // A piece that does not end on a block keeps its tail for the next one,
  // so the chain goes on whatever the sender's split.
  std::vector<uint8_t> cipher;
  cipher.reserve(tail_.size() + length);
  cipher.insert(cipher.end(), tail_.begin(), tail_.end());
  cipher.insert(cipher.end(), data, data + length);
  size_t whole = cipher.size() / kBlock * kBlock;
  tail_.assign(cipher.begin() + static_cast<std::ptrdiff_t>(whole), cipher.end());
  if (whole == 0) return;
  if (!decryptLocked(cipher.data(), whole, &plain_)) {
    ++stats_.resyncs;
    awaitingUnit_ = true;
    resetChainLocked();
    return;
  }
  cutChainLocked();
}

void LiveMediaReceiver::cutChainLocked() {
  for (;;) {
    const uint8_t* p = plain_.data() + readAt_;
    size_t left = plain_.size() - readAt_;
    if (left == 0) break;
    MediaFrame frame;
    size_t used = 0;
    Cut cut = cutRecord(p, left, &frame, &used);
    if (cut == Cut::kFrame || cut == Cut::kEmpty) {
      readAt_ += used;
      if (cut == Cut::kFrame) pushLocked(std::move(frame));
      continue;
    }
    if (cut == Cut::kBad) {
      // The sender closes a chain by filling its last block with zeros;
      // anything else is a broken stream, given up until the next unit.
      if (left < kBlock && allZero(p, left)) {
        readAt_ = plain_.size();
        break;
      }
      ++stats_.malformed;
      ++stats_.resyncs;
      awaitingUnit_ = true;
      resetChainLocked();
      return;
    }
    break;  // kNeedMore
  }
  if (plain_.size() - readAt_ > kMaxBuffered) {
    ++stats_.resyncs;
    awaitingUnit_ = true;
    resetChainLocked();
    return;
  }
  // Compact once the consumed front outweighs what is left: each byte is
  // moved at most a bounded number of times, never erased from the front
  // record by record.
  if (readAt_ > 0 && readAt_ >= plain_.size() - readAt_) {
    plain_.erase(plain_.begin(), plain_.begin() + static_cast<std::ptrdiff_t>(readAt_));
    readAt_ = 0;
  }
}

void LiveMediaReceiver::pushLocked(MediaFrame frame) {
  ++stats_.frames;
  if (!frame.isAudio()) LiveTrace::unit(LiveTrace::Stage::kReceived, frame.data.data(), frame.data.size());
  if (frames_) frames_->push(std::move(frame));
}
