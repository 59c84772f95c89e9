/*
 * Turns media records into AES output for a sink. Records gather in pending_ and their whole
 * cipher blocks leave as chunks chained through iv_, while a record that opens a segment first
 * flushes the old one and then goes out by itself. In the chunk path iv_ and pending_ move
 * together: the IV advances only when the bytes it covered leave the queue.
 */
#include "devicehost/stream/MediaChunkChain.h"

#include <cstring>

#include "core/base/CryptoHelpers.h"
#include "core/media/LiveTrace.h"

using Result = IMediaChunkSink::Result;

MediaChunkChain::MediaChunkChain(IMediaChunkSink* sink, std::function<std::string()> mediaKey,
                                 bool relayRules)
    : sink_(sink), mediaKey_(std::move(mediaKey)), relayRules_(relayRules) {}

std::string MediaChunkChain::plainRecord(const MediaPacketHeader& header,
                                         const uint8_t* payload) {
  std::string record(MediaPacketHeader::kSize + header.size, '\0');
  auto* p = reinterpret_cast<uint8_t*>(record.data());
  header.writeWire(p);
  if (header.size) memcpy(p + MediaPacketHeader::kSize, payload, header.size);
  return record;
}

// Pending bytes are given up whether or not the send works, since a tail cannot carry over into a
// segment that starts from a zero IV.
void MediaChunkChain::flush() {
  if (!pending_.empty()) {
    std::string cipher = EncodeAESWithIV(mediaKey_(), pending_, iv_);
    if (!cipher.empty()) sink_->sendChunk(cipher);
    pending_.clear();
  }
  memset(iv_, 0, sizeof iv_);
}

void MediaChunkChain::discard() {
  pending_.clear();
  memset(iv_, 0, sizeof iv_);
}

bool MediaChunkChain::writeKeyUnit(const MediaPacketHeader& header, const uint8_t* payload) {
  flush();
  std::string record = plainRecord(header, payload);
  std::string cipher = EncodeAESWithIV(mediaKey_(), record, iv_);
  Result result = cipher.empty() ? Result::kFailed : sink_->sendKeyUnit(header.time, header.size, cipher);
  // The chained stream of the new segment starts from a zero IV again.
  flush();
  // Only a key unit the sink took without delay clears slow_. A failed one keeps a relay going but
  // returns false for other outputs.
  switch (result) {
    case Result::kSent:
      slow_ = false;
      return true;
    case Result::kSentSlow:
      slow_ = true;
      return true;
    case Result::kFailed:
      slow_ = true;
      return relayRules_;
    case Result::kClosed:
      slow_ = true;
      return false;
  }
  return false;
}

bool MediaChunkChain::sendWholeBlocks() {
  // With 40 bytes pending, 32 are sent and 8 wait for the next record.
  size_t whole = pending_.size() / kBlock * kBlock;
  if (whole == 0) return true;
  // Encryption works on a copy of the IV, so a send that fails without relay rules leaves iv_ and
  // pending_ unchanged and still matching.
  unsigned char iv[kBlock];
  memcpy(iv, iv_, sizeof iv);
  std::string cipher = EncodeAESWithIV(mediaKey_(), pending_.substr(0, whole), iv);
  Result result = cipher.empty() ? Result::kFailed : sink_->sendChunk(cipher);
  if (result == Result::kSent || result == Result::kSentSlow) {
    if (result == Result::kSentSlow) slow_ = true;
    memcpy(iv_, iv, sizeof iv);
    pending_.erase(0, whole);
    return true;
  }
  if (result == Result::kFailed && relayRules_) {
    // The relay skips ahead: these bytes are lost and every later non-key
    // record is dropped until the next key unit restarts the chain.
    slow_ = true;
    memcpy(iv_, iv, sizeof iv);
    pending_.erase(0, whole);
    return true;
  }
  slow_ = true;
  return false;
}

bool MediaChunkChain::writeRecord(const MediaPacketHeader& header, const uint8_t* payload,
                                  bool opensSegment) {
  if (header.size == 0) return true;
  if (opensSegment) return noteSent(header, payload, writeKeyUnit(header, payload));
  // A relay that is behind drops the record yet returns true, since false would mean the output
  // can no longer send.
  if (relayRules_ && slow_) return true;
  pending_ += plainRecord(header, payload);
  return noteSent(header, payload, sendWholeBlocks());
}

bool MediaChunkChain::noteSent(const MediaPacketHeader& header, const uint8_t* payload, bool sent) {
  if (sent && !header.isAudio()) LiveTrace::unit(LiveTrace::Stage::kSent, payload, header.size);
  return sent;
}
