// One outgoing transfer: the pending bytes, the ring of everything sent and
// not yet confirmed, and the window. Media threads queue into it; the P2P
// receive thread applies acknowledgements; one lock guards all of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/SteadyClock.h"

#include "core/base/LinuxLock.h"
#include "core/p2p/P2PStreamMessage.h"

class PeerSocket;

class P2PSendSession {
 public:
  static constexpr uint32_t kPieceSize = 1380;
  static constexpr uint32_t kRingSize = 1380000;  // 1000 pieces
  // A full window opens again once ten pieces are free: 1,380,000 - 13,800.
  static constexpr uint32_t kReopenBelow = 1366200;
  static constexpr size_t kPendingCap = 1048576;

  P2PSendSession(PeerSocket* owner, int32_t peerId, uint32_t requestKind, uint32_t cookie,
                 const std::string& address, int port, SteadyClock clock = SteadyClock());

  // Live sessions drop messages until a stream header (first byte 1) starts
  // the stream, and again after the pending cap overflows until the next
  // header or self-contained unit (first byte 2). File sessions never drop:
  // a message over the cap is refused. True when the message was taken.
  bool queue(const std::string& message);
  // An acknowledgement of type 146: resend count pieces from offset, and move
  // the confirmed offset when the offset is one that was really sent.
  void onAck(uint32_t offset, uint32_t count);
  // File sessions: the transfer's last bytes go out as a short piece.
  void finish();
  // How long the window has been full with no acknowledgement from the
  // viewer since it filled (its last acknowledgement counts when later);
  // -1 while the window is open. Such a transfer sends nothing at all.
  int64_t silentFullMs();

  int32_t peerId() const { return peerId_; }
  uint32_t requestKind() const { return requestKind_; }
  uint32_t cookie() const { return cookie_; }
  const std::string& address() const { return address_; }
  int port() const { return port_; }
  bool isLive() const { return requestKind_ == P2PStreamMessage::kLiveRequest; }

  // For the owner's bookkeeping and for tests.
  bool isFull();
  bool isDropping();
  uint64_t written();
  uint64_t confirmed();
  size_t pendingBytes();
  uint64_t resentPieces();

 private:
  bool sendChunk(const char* piece, size_t len);  // lock held
  void flush();                                   // lock held
  void retransmit(uint64_t offset, uint32_t count);  // lock held
  // The 64-bit stream offset nearest to base whose low 32 bits are wire.
  static uint64_t extend(uint64_t base, uint32_t wire);

  PeerSocket* const owner_;
  const int32_t peerId_;
  const uint32_t requestKind_;
  const uint32_t cookie_;
  const std::string address_;
  const int port_;

  LinuxLock lock_;
  std::vector<char> ring_;
  std::string pending_;
  size_t pendingHead_ = 0;  // bytes of pending_ already sent
  // 64-bit stream offsets; the wire carries their low 32 bits, so a stream
  // longer than 4 GiB keeps its order.
  uint64_t confirmed_ = 0;
  uint64_t written_ = 0;
  bool waiting_ = false;
  bool full_ = false;
  bool dropping_ = true;
  bool headerSent_ = false;
  bool finishing_ = false;
  bool finished_ = false;
  uint64_t resent_ = 0;
  const SteadyClock clock_;
  int64_t fullSinceMs_ = 0;  // when full_ last became true
  int64_t lastAckMs_ = 0;    // the viewer's last acknowledgement; creation before one
};
