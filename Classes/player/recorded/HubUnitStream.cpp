/*
 * Decrypts media units and queues the records found in them. Both kinds of unit feed push, which
 * keeps recordBytes_ equal to the bytes waiting in records_, while pop takes them off again. A
 * chained unit relies on the cipher_, plain_ and iv_ left by the one before it, and a key unit
 * clears all three.
 */
#include "player/recorded/HubUnitStream.h"

#include <openssl/crypto.h>

#include <cstring>
#include <vector>

#include "core/base/CryptoHelpers.h"
#include "core/media/FmRangeDecoder.h"
#include "core/media/MediaPacketHeader.h"

HubUnitStream::~HubUnitStream() { wipeKey(); }

void HubUnitStream::wipeKey() {
  if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
  key_.clear();
}

// Records already cut stay in records_ and can still be read; only the decryption state goes.
void HubUnitStream::reset() {
  cipher_.clear();
  plain_.clear();
  std::memset(iv_, 0, sizeof iv_);
}

bool HubUnitStream::push(std::string record) {
  recordBytes_ += record.size();
  records_.push_back(std::move(record));
  return recordBytes_ <= kMaxRecordBytes;
}

bool HubUnitStream::keyUnit(const std::string& payload) {
  reset();
  unsigned char iv[16] = {};
  // The unit is padded to whole blocks: only the records it holds go on.
  std::vector<std::string> cut;
  FmRangeDecoder::splitRecords(DecodeAESWithIV(key_, payload, iv), &cut);
  reset();
  bool ok = true;
  // push comes before && so that the remaining records are queued even after one has exceeded the
  // bound.
  for (std::string& r : cut) ok = push(std::move(r)) && ok;
  return ok;
}

bool HubUnitStream::chainedUnit(const std::string& payload) {
  cipher_ += payload;
  // With 40 bytes held, 32 are decrypted now and 8 wait for the next unit.
  size_t whole = cipher_.size() / 16 * 16;
  if (whole > 0) {
    plain_ += DecodeAESWithIV(key_, cipher_.substr(0, whole), iv_);
    cipher_.erase(0, whole);
  }
  cutRecords();
  if (plain_.size() > kMaxPlainBytes) reset();
  return recordBytes_ <= kMaxRecordBytes;
}

void HubUnitStream::cutRecords() {
  size_t pos = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(plain_.data());
  while (plain_.size() - pos >= MediaPacketHeader::kSize + 1) {
    MediaPacketHeader h;
    if (!MediaPacketHeader::readWire(bytes + pos, &h)) break;
    if (h.size > FmRangeDecoder::kMaxRecordPayload) {
      pos = plain_.size();  // lost step: wait for the next key unit
      break;
    }
    size_t whole = size_t{h.size} + MediaPacketHeader::kSize;
    // An incomplete record stays in plain_ from its header on and is tried again with the next
    // unit.
    if (whole > plain_.size() - pos) break;
    push(plain_.substr(pos, whole));
    pos += whole;
  }
  plain_.erase(0, pos);
}

std::string HubUnitStream::pop() {
  if (records_.empty()) return "";
  std::string r = std::move(records_.front());
  records_.pop_front();
  recordBytes_ -= r.size();
  return r;
}
