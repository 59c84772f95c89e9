/*
 * Puts the pieces of one incoming transfer back in order. writeOutBuffer() stores a piece in the
 * ring slot its offset selects, reassemble() moves the unbroken run at delivered_ into the message
 * buffer, and ackDue() and makeAck() decide when to acknowledge and how many pieces to ask for
 * again. reassemble() has to run between storing and acknowledging, since the gap logic expects
 * the slot at delivered_ to be empty.
 */
#include "core/p2p/P2PReceiveSession.h"

#include <algorithm>
#include <cstdio>

#include "core/p2p/P2PStreamMessage.h"

P2PReceiveSession::P2PReceiveSession(int32_t peerId, uint32_t requestKind, uint32_t cookie,
                                     const std::string& address, int port)
    : peerId_(peerId),
      requestKind_(requestKind),
      cookie_(cookie),
      address_(address),
      port_(port),
      ring_(kRingSize) {}

std::string P2PReceiveSession::name() const {
  char text[32];
  snprintf(text, sizeof text, "%d/%d", peerId_, static_cast<int32_t>(cookie_));
  return text;
}

uint64_t P2PReceiveSession::extend(uint32_t wire) const {
  // The signed difference lets the wire offset wrap at 32 bits: with delivered_ 4294968480 (low 32
  // bits 1184), wire 2564 is 1380 ahead and becomes 4294969860.
  int32_t delta = static_cast<int32_t>(wire - static_cast<uint32_t>(delivered_));
  if (delta < 0 && static_cast<uint64_t>(-static_cast<int64_t>(delta)) > delivered_) return 0;
  return delivered_ + static_cast<uint64_t>(static_cast<int64_t>(delta));
}

P2PReceiveSession::Store P2PReceiveSession::writeOutBuffer(const char* data, size_t len,
                                                           uint32_t wireOffset,
                                                           int64_t nowMs) {
  if (closed_ || len == 0 || len > kPieceSize) return Store::kDropped;
  uint64_t offset = extend(wireOffset);
  if (offset < delivered_) return Store::kDuplicate;
  if (offset % kPieceSize != 0) return Store::kDropped;
  // offset + len - delivered must stay within one ring, or the piece would
  // land on the slot of a piece not yet delivered.
  if (offset + len - delivered_ > kRingSize) return Store::kDropped;
  if (end_ != kNoEnd && offset + len > end_) return Store::kDropped;
  // A short piece marks the end of the transfer, so it is refused once data beyond it has arrived;
  // 500 bytes at offset 2760 set end_ to 3260.
  if (len < kPieceSize) {
    if (highest_ > offset + len) return Store::kDropped;
    end_ = offset + len;
  }
  size_t slot = static_cast<size_t>((offset % kRingSize) / kPieceSize);
  if (slotLength_[slot] != 0) return Store::kDuplicate;
  std::copy(data, data + len, ring_.begin() + static_cast<long>(offset % kRingSize));
  slotLength_[slot] = static_cast<uint16_t>(len);
  highest_ = std::max(highest_, offset + len);
  if (offset == 0) headerSeen_ = true;
  if (offset == askedOffset_) {
    int64_t sample = nowMs - askedAtMs_;
    resendRttMs_ = resendRttMs_ < 0 ? sample : (resendRttMs_ * 7 + sample) / 8;
    askedOffset_ = UINT64_MAX;
  }
  ++piecesSinceAck_;
  arrivedSinceTick_ = true;
  return Store::kStored;
}

void P2PReceiveSession::reassemble(std::vector<std::string>* messages,
                                   const P2PStreamMessage::KeySource& mediaKey) {
  while (!closed_) {
    size_t slot = static_cast<size_t>((delivered_ % kRingSize) / kPieceSize);
    uint16_t len = slotLength_[slot];
    if (len == 0) break;
    messageBuffer_.append(ring_.data() + delivered_ % kRingSize, len);
    slotLength_[slot] = 0;
    delivered_ += len;
    // Must come before the end test, as close() clears the message buffer.
    P2PStreamMessage::cut(isLive(), messageBuffer_, messages, mediaKey);
    if (reachedEnd()) close();
  }
}

P2PReceiveSession::Ack P2PReceiveSession::makeAck(int64_t nowMs, bool periodic,
                                                  int64_t holdoffMs) {
  Ack ack{static_cast<uint32_t>(delivered_), 0};
  uint32_t gap = 0;
  if (highest_ > delivered_) {
    // Counts empty slots up to the first held piece: with 1380-byte pieces, delivered_ 2760 and
    // only the piece at 6900 held, the gap is 3 (2760, 4140, 5520).
    for (uint64_t at = delivered_; at < highest_; at += kPieceSize) {
      if (slotLength_[static_cast<size_t>((at % kRingSize) / kPieceSize)] != 0) break;
      // A long gap is asked for in parts, so that a resend never floods
      // the path that just lost the pieces.
      if (++gap == kAckEveryPieces) break;
    }
  } else if (periodic && !arrivedSinceTick_ && !reachedEnd()) {
    // Pieces lost at the tail leave no gap to see, so a tick without arrivals asks for the next
    // piece.
    gap = 1;
  }
  // The holdoff gives a resend time to arrive; the acknowledgement still goes out, with count 0.
  bool askedLately = askedOffset_ == delivered_ && nowMs - askedAtMs_ < holdoffMs;
  if (gap > 0 && !askedLately) {
    ack.count = gap;
    askedOffset_ = delivered_;
    askedAtMs_ = nowMs;
  }
  piecesSinceAck_ = 0;
  ackedOffset_ = delivered_;
  if (periodic) arrivedSinceTick_ = false;
  return ack;
}

int64_t P2PReceiveSession::resendHoldoffMs(int64_t maxMs) const {
  if (resendRttMs_ < 0) return maxMs;
  return std::min<int64_t>(maxMs, std::max<int64_t>(10, 2 * resendRttMs_));
}

bool P2PReceiveSession::ackDue(int64_t nowMs, int64_t holdoffMs) const {
  // One late piece can release many held ones, so bytes delivered count here as well as pieces
  // stored.
  if (piecesSinceAck_ >= kAckEveryPieces ||
      delivered_ - ackedOffset_ >= uint64_t{kAckEveryPieces} * kPieceSize || reachedEnd()) {
    return true;
  }
  if (highest_ <= delivered_) return false;
  // delivered_ always stops at an empty slot: something beyond it is a gap.
  return !(askedOffset_ == delivered_ && nowMs - askedAtMs_ < holdoffMs);
}

void P2PReceiveSession::close() {
  // delivered_ is left alone, so makeAck() can still report the final offset.
  closed_ = true;
  headerSeen_ = false;
  messageBuffer_.clear();
}
