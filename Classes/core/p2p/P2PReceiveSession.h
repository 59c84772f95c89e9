// The one incoming transfer: the ring that puts pieces back in stream order,
// the bytes not yet cut into messages, and what to acknowledge. Owned by
// P2PClient under its receive-session lock; not thread-safe by itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/p2p/P2PStreamMessage.h"

class P2PReceiveSession {
 public:
  static constexpr uint32_t kPieceSize = 1380;
  static constexpr uint32_t kRingSize = 1380000;
  static constexpr uint32_t kSlots = kRingSize / kPieceSize;
  static constexpr uint64_t kNoEnd = UINT64_MAX;
  // 64 pieces (88 KB) between acknowledgements at full speed.
  static constexpr uint32_t kAckEveryPieces = 64;

  enum class Store { kStored, kDuplicate, kDropped };

  P2PReceiveSession(int32_t peerId, uint32_t requestKind, uint32_t cookie,
                    const std::string& address, int port);

  // Places one piece at its stream offset. Pieces behind the delivered
  // offset or on an occupied slot are duplicates; empty, oversized or
  // unaligned pieces, pieces a whole ring ahead and pieces past the end of
  // the transfer are dropped.
  Store writeOutBuffer(const char* data, size_t len, uint32_t wireOffset, int64_t nowMs = 0);
  // Moves the in-order pieces on and cuts whole messages out of them;
  // mediaKey reads an ambiguous key unit (P2PStreamMessage::cut).
  void reassemble(std::vector<std::string>* messages, const P2PStreamMessage::KeySource& mediaKey = {});

  // The acknowledgement to send: the delivered offset and how many pieces
  // to resend from it (the first gap, once something beyond it arrived; one
  // piece when nothing arrived for a whole period, in case the tail was
  // lost). A gap asked for is not asked for again within holdoffMs.
  struct Ack {
    uint32_t offset;
    uint32_t count;
  };
  Ack makeAck(int64_t nowMs, bool periodic, int64_t holdoffMs);
  // How long to wait before asking for the same gap again: twice the time a
  // resend took lately, between 10 ms and maxMs.
  int64_t resendHoldoffMs(int64_t maxMs) const;

  // An acknowledgement should go out now: a gap appeared that was not asked
  // for lately, or 64 pieces were stored or delivered since the last one.
  bool ackDue(int64_t nowMs, int64_t holdoffMs) const;

  void close();
  bool isClosed() const { return closed_; }
  bool reachedEnd() const { return end_ != kNoEnd && delivered_ >= end_; }
  bool isLive() const { return requestKind_ == P2PStreamMessage::kLiveRequest; }
  std::string name() const;
  int32_t peerId() const { return peerId_; }
  uint32_t cookie() const { return cookie_; }
  uint32_t requestKind() const { return requestKind_; }
  const std::string& address() const { return address_; }
  int port() const { return port_; }
  uint64_t delivered() const { return delivered_; }
  bool headerSeen() const { return headerSeen_; }
  // Pieces stored since the last acknowledgement was made.
  uint32_t piecesSinceAck() const { return piecesSinceAck_; }

 private:
  uint64_t extend(uint32_t wire) const;

  const int32_t peerId_;
  const uint32_t requestKind_;
  const uint32_t cookie_;
  const std::string address_;
  const int port_;
  bool headerSeen_ = false;
  bool closed_ = false;
  std::vector<char> ring_;
  std::array<uint16_t, kSlots> slotLength_{};
  std::string messageBuffer_;
  uint64_t delivered_ = 0;
  uint64_t end_ = kNoEnd;
  uint64_t highest_ = 0;  // end of the furthest piece stored
  uint32_t piecesSinceAck_ = 0;
  bool arrivedSinceTick_ = false;
  uint64_t ackedOffset_ = 0;
  uint64_t askedOffset_ = UINT64_MAX;
  int64_t askedAtMs_ = 0;
  int64_t resendRttMs_ = -1;  // smoothed; -1 until the first resend arrived
};
