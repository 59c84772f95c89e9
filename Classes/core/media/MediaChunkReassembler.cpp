/*
 * Rebuilds media records from encrypted pieces. A key unit carries one record and is decrypted
 * alone; the chunks after it form one chain whose plaintext gathers in plain_ until drain() can
 * cut whole records from it. synced_ ties the two together: chunks are refused until a key unit is
 * accepted, and again after lose(). Finished records queue in records_ for next().
 */
#include "core/media/MediaChunkReassembler.h"

#include <algorithm>
#include <cstring>

#include "core/base/CryptoHelpers.h"

MediaChunkReassembler::MediaChunkReassembler(std::string key) : key_(std::move(key)) {}

bool MediaChunkReassembler::push(uint8_t kind, const uint8_t* cipher, size_t length) {
  if (kind == 2) return pushKeyUnit(cipher, length);
  if (kind == 3) return pushChunk(cipher, length);
  ++dropped_;
  return false;
}

// With the record boundary lost, the pending plaintext is useless. Records already queued stay
// readable.
void MediaChunkReassembler::lose() {
  ++dropped_;
  synced_ = false;
  plain_.clear();
}

bool MediaChunkReassembler::pushKeyUnit(const uint8_t* cipher, size_t length) {
  // Whatever the previous segment left is its zero filler, or a record cut
  // off by a lost chunk.
  if (std::any_of(plain_.begin(), plain_.end(), [](char c) { return c != 0; })) ++dropped_;
  plain_.clear();
  synced_ = false;
  if (length == 0 || length % kBlock != 0) {
    ++dropped_;
    return false;
  }
  unsigned char iv[kBlock] = {};
  std::string plain =
      DecodeAESWithIV(key_, std::string(reinterpret_cast<const char*>(cipher), length), iv);
  MediaPacketHeader h;
  // The unit must be one record plus less than a block of fill. A 100-byte payload makes 109
  // bytes, so 112 is accepted but 128 leaves 19 over and is refused. The size tests come first so
  // that the subtractions cannot wrap.
  if (plain.size() < MediaPacketHeader::kSize ||
      !MediaPacketHeader::readWire(reinterpret_cast<const uint8_t*>(plain.data()), &h) ||
      h.size == 0 || h.size > plain.size() - MediaPacketHeader::kSize ||
      plain.size() - MediaPacketHeader::kSize - h.size >= kBlock) {
    ++dropped_;
    return false;
  }
  records_.push_back({h, plain.substr(MediaPacketHeader::kSize, h.size)});
  // The chain starts from a zero IV of its own, not from the key unit's last block.
  memset(iv_, 0, sizeof iv_);
  synced_ = true;
  return true;
}

bool MediaChunkReassembler::pushChunk(const uint8_t* cipher, size_t length) {
  if (!synced_) {
    ++dropped_;
    return false;
  }
  if (length == 0 || length % kBlock != 0) {
    lose();
    return false;
  }
  // Uses the member iv_ instead of a fresh zero array, because successive chunks continue one
  // chain.
  std::string plain =
      DecodeAESWithIV(key_, std::string(reinterpret_cast<const char*>(cipher), length), iv_);
  if (plain.empty()) {
    lose();
    return false;
  }
  plain_ += plain;
  return drain();
}

bool MediaChunkReassembler::drain() {
  size_t at = 0;
  for (;;) {
    size_t left = plain_.size() - at;
    if (left == 0) break;
    const auto* p = reinterpret_cast<const uint8_t*>(plain_.data()) + at;
    // A zero here is read as filler, not a header. Up to 15 zeros pass, since filler only
    // completes a block.
    if (p[0] == 0) {
      // Zero filler ends a flushed chain; the writer restarts from a zero IV.
      if (std::any_of(p, p + left, [](uint8_t c) { return c != 0; }) ||
          left >= kBlock) {
        lose();
        return false;
      }
      plain_.clear();
      memset(iv_, 0, sizeof iv_);
      return true;
    }
    if (left < MediaPacketHeader::kSize) break;
    MediaPacketHeader h;
    if (!MediaPacketHeader::readWire(p, &h) || h.size > kMaxRecordPayload) {
      lose();
      return false;
    }
    if (h.size == 0) {
      // An empty record: a live output completes a record's last cipher
      // block with them, so that the record goes out at once.
      at += MediaPacketHeader::kSize;
      continue;
    }
    // The record continues in a later chunk, so its beginning waits in plain_.
    if (left < MediaPacketHeader::kSize + h.size) break;
    records_.push_back(
        {h, std::string(reinterpret_cast<const char*>(p) + MediaPacketHeader::kSize, h.size)});
    at += MediaPacketHeader::kSize + h.size;
  }
  // Removes everything consumed at once: after two 109-byte records in 250 bytes, 218 go and 32
  // stay.
  plain_.erase(0, at);
  return true;
}

bool MediaChunkReassembler::next(Record* record) {
  if (records_.empty()) return false;
  *record = std::move(records_.front());
  records_.pop_front();
  return true;
}
