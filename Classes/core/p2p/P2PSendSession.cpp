/*
 * Cuts queued messages into 1380-byte pieces, sends each as a datagram through the owning socket
 * and keeps a copy in a ring until the receiver confirms it. queue appends to the pending bytes,
 * and flush moves them through sendChunk while the window is open. onAck resends from the ring,
 * advances the confirmed offset and flushes again, so acknowledgements restart a transfer whose
 * window had filled. The private helpers that touch the state take no lock themselves: their
 * caller must hold it.
 */
#include "core/p2p/P2PSendSession.h"

#include <algorithm>
#include <utility>

#include "cocos2d.h"
#include "core/base/ScopedLock.h"
#include "core/p2p/P2PPacket.h"
#include "core/p2p/PeerSocket.h"

P2PSendSession::P2PSendSession(PeerSocket* owner, int32_t peerId, uint32_t requestKind,
                               uint32_t cookie, const std::string& address, int port, SteadyClock clock)
    : owner_(owner),
      peerId_(peerId),
      requestKind_(requestKind),
      cookie_(cookie),
      address_(address),
      port_(port),
      ring_(kRingSize),
      clock_(std::move(clock)) {
  lastAckMs_ = clock_.nowMs();
}

// The 32-bit subtraction wraps, and reading it as signed gives the shorter way round. With base
// 4,294,967,000 and wire 500 the delta is 796, so the result is 4,294,967,796.
uint64_t P2PSendSession::extend(uint64_t base, uint32_t wire) {
  int32_t delta = static_cast<int32_t>(wire - static_cast<uint32_t>(base));
  // A step back past the start of the stream yields 0 instead of wrapping to a huge offset.
  if (delta < 0 && static_cast<uint64_t>(-static_cast<int64_t>(delta)) > base) return 0;
  return base + static_cast<uint64_t>(static_cast<int64_t>(delta));
}

bool P2PSendSession::queue(const std::string& message) {
  if (message.empty()) return true;
  ScopedLock guard(lock_);
  if (finishing_ || finished_) return false;
  flush();
  size_t pending = pending_.size() - pendingHead_;
  uint8_t first = static_cast<uint8_t>(message[0]);
  // Only whole pieces leave: a message's bytes short of a piece wait for
  // the next message (no filler, which a receiver could not tell from the
  // stream).
  const size_t adds = message.size();
  bool accepted = false;
  if (!isLive()) {
    accepted = pending + adds <= kPendingCap;
  } else if (first == P2PStreamMessage::kStreamHeader) {
    if (pending + adds > kPendingCap) {
      dropping_ = true;
    } else if (pending <= kPieceSize) {
      // A header starts a new stream only on a nearly empty queue.
      accepted = true;
    }
  } else {
    // A key unit can end a drop only after some header was taken; before that, key units are
    // dropped as well.
    bool resume = first == P2PStreamMessage::kKeyUnit && headerSent_;
    if (pending + adds > kPendingCap) {
      dropping_ = true;
    } else if (!dropping_ || resume) {
      accepted = true;
    }
  }
  if (accepted) {
    if (isLive()) {
      dropping_ = false;
      if (first == P2PStreamMessage::kStreamHeader) headerSent_ = true;
    }
    // A message goes in whole or not at all, so a drop never leaves half a unit in the stream.
    pending_ += message;
  }
  flush();
  return accepted;
}

void P2PSendSession::finish() {
  ScopedLock guard(lock_);
  if (isLive()) return;
  // If the window is full now, the flush in a later onAck sends the short tail.
  finishing_ = true;
  flush();
}

void P2PSendSession::flush() {
  while (!full_) {
    size_t pending = pending_.size() - pendingHead_;
    if (pending == 0) break;
    size_t len = std::min<size_t>(pending, kPieceSize);
    // Live streams and unfinished files send whole pieces only: a short
    // piece ends the transfer at the receiver.
    if (len < kPieceSize && !finishing_) break;
    // A refused piece leaves pendingHead_ where it is, so the same bytes go out once the window
    // reopens.
    if (!sendChunk(pending_.data() + pendingHead_, len)) break;
    pendingHead_ += len;
    if (len < kPieceSize) finished_ = true;
  }
  // Sent bytes are erased in bulk, since each erase shifts all that is left in the string.
  if (pendingHead_ > 0 && (pendingHead_ == pending_.size() || pendingHead_ >= 65536)) {
    pending_.erase(0, pendingHead_);
    pendingHead_ = 0;
  }
}

bool P2PSendSession::sendChunk(const char* piece, size_t len) {
  // At most 999 whole pieces are in flight: a thousandth would bring the sum to exactly 1,380,000
  // and is refused. So a new piece cannot overwrite an unconfirmed one in the ring.
  if (written_ + len - confirmed_ >= kRingSize) {
    if (!full_) {
      cocos2d::log("output buffer full, wait for ack peerId %d/sourceId %u/cookieId %u", peerId_,
                   requestKind_, cookie_);
    }
    if (!full_) fullSinceMs_ = clock_.nowMs();
    waiting_ = true;
    full_ = true;
    return false;
  }
  // The copy cannot run past the ring's end: just the last piece may be short, so written_ is a
  // multiple of 1380 here, and the ring holds exactly 1000 pieces.
  std::copy(piece, piece + len, ring_.begin() + static_cast<long>(written_ % kRingSize));
  std::string payload =
      P2PPacket::dataPayload(cookie_, static_cast<uint32_t>(written_), piece, len);
  written_ += len;
  // A failed send is repaired by the receiver's next acknowledgement.
  owner_->sendToHost(P2PPacket::kData, peerId_, payload, address_, port_);
  return true;
}

void P2PSendSession::retransmit(uint64_t offset, uint32_t count) {
  // Only offsets on a piece boundary between confirmed_ and written_ are served, because the ring
  // is sure to hold just those bytes.
  if (offset < confirmed_ || offset >= written_ || offset % kPieceSize != 0) return;
  for (uint32_t i = 0; i < count && offset < written_; ++i) {
    size_t len = static_cast<size_t>(std::min<uint64_t>(kPieceSize, written_ - offset));
    const char* piece = ring_.data() + offset % kRingSize;
    owner_->sendToHost(P2PPacket::kData, peerId_,
                       P2PPacket::dataPayload(cookie_, static_cast<uint32_t>(offset), piece, len),
                       address_, port_);
    ++resent_;
    offset += len;
  }
}

void P2PSendSession::onAck(uint32_t wireOffset, uint32_t count) {
  ScopedLock guard(lock_);
  // Any acknowledgement shows the viewer is there, also one that confirms
  // nothing new (it may be asking for a lost piece again).
  lastAckMs_ = clock_.nowMs();
  uint64_t offset = extend(confirmed_, wireOffset);
  if (count > 0) retransmit(offset, std::min<uint32_t>(count, kRingSize / kPieceSize));
  // An offset beyond written_ would make written_ - confirmed_ wrap below. The end of the stream
  // is accepted off a piece boundary because the last piece may be short.
  bool sent = offset <= written_ && (offset % kPieceSize == 0 || offset == written_);
  if (offset > confirmed_ && sent) {
    confirmed_ = offset;
    waiting_ = false;
    // With 999 pieces out, nine confirmed leave 990, exactly 1,366,200, and the window stays shut;
    // the tenth opens it.
    if (full_ && written_ - confirmed_ < kReopenBelow) full_ = false;
  }
  flush();
}

int64_t P2PSendSession::silentFullMs() {
  ScopedLock guard(lock_);
  if (!full_) return -1;
  // Counts from the later event: filled at 5000, last acknowledged at 7000 and now 9500 gives
  // 2500.
  return clock_.nowMs() - std::max(fullSinceMs_, lastAckMs_);
}

bool P2PSendSession::isFull() {
  ScopedLock guard(lock_);
  return full_;
}

bool P2PSendSession::isDropping() {
  ScopedLock guard(lock_);
  return dropping_;
}

uint64_t P2PSendSession::written() {
  ScopedLock guard(lock_);
  return written_;
}

uint64_t P2PSendSession::confirmed() {
  ScopedLock guard(lock_);
  return confirmed_;
}

size_t P2PSendSession::pendingBytes() {
  ScopedLock guard(lock_);
  return pending_.size() - pendingHead_;
}

uint64_t P2PSendSession::resentPieces() {
  ScopedLock guard(lock_);
  return resent_;
}
