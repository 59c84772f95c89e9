/*
 * Runs one UDP socket for the peer protocol, with a receive thread that opens it, polls it in
 * short ticks and hands datagrams to onPacket. Other threads ask for a rebind or a stop by setting
 * a flag and shutting the socket down; the receive loop then closes it. Sends pass through
 * sendToHost to sendRaw, which holds socketLock_ while it uses the handle. The peer table has its
 * own lock, and sendToPeer releases it before it sends.
 */
#include "core/p2p/PeerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "cocos2d.h"
#include "core/base/ScopedLock.h"

namespace {

void setTimeouts(int fd, int ms) {
  // 1500 ms would split into 1 s and 500,000 us. The send time-out also bounds how long a blocked
  // sendto can keep socketLock_.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

PeerSocket::PeerSocket(uint16_t basePort) : basePort_(basePort) {}

PeerSocket::~PeerSocket() {
  stopRecvThread();
  ScopedLock guard(socketLock_);
  // Closes a socket that openSocket bound without the receive thread ever running; a finished
  // thread has already dropped its own.
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

void PeerSocket::onPacket(const std::string&, const std::string&, int) {}

bool PeerSocket::startRecvThread() {
  if (thread_.joinable()) return true;
  setvbuf(stdout, nullptr, _IONBF, 0);
  // Set before the thread exists, or the loop could read false and end at once.
  running_ = true;
  try {
    thread_ = std::thread(&PeerSocket::recvLoop, this);
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

// Must not be called from the receive thread, which cannot join itself. A second call is harmless
// because the thread is no longer joinable.
void PeerSocket::stopRecvThread() {
  running_ = false;
  {
    // Wakes a receive in progress; the thread itself closes the handle.
    ScopedLock guard(socketLock_);
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
}

// The new socket is set up in a local handle and published under the lock at the end, so no sender
// sees it half ready. A failed step closes it and leaves socket_ as it was.
bool PeerSocket::openSocket() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  setTimeouts(fd, kSocketTimeoutMs);
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    close(fd);
    return false;
  }
  // A whole send window in flight (1,380,000 bytes, about twice that in
  // kernel buffers) must fit, or a burst overflows the socket and every lost
  // piece costs a resend. The kernel caps the size at its own maximum.
  int buffer = kSocketBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  // No SO_REUSEADDR: on a UDP port it would let another local process bind
  // the same port and read or steal the peer traffic.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  // Index 3 on the default base gives 41530.
  uint16_t port = basePort_ ? static_cast<uint16_t>(basePort_ + index_.load()) : 0;
  addr.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    cocos2d::log("PeerSocket: bind to UDP %u failed: errno %d", port, errno);
    close(fd);
    return false;
  }
  // Reads the bound port back, as with port 0 the system chooses it.
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ScopedLock guard(socketLock_);
  if (socket_ >= 0) close(socket_);
  socket_ = fd;
  rebind_ = false;
  localPort_ = ntohs(addr.sin_port);
  return true;
}

void PeerSocket::closeSocket() {
  ScopedLock guard(socketLock_);
  // Sends fail from here until a new socket is bound. Closing the handle here instead could let
  // its number be reused while the loop still polls it.
  rebind_ = true;
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

void PeerSocket::dropSocket() {
  ScopedLock guard(socketLock_);
  if (socket_ >= 0) {
    shutdown(socket_, SHUT_RDWR);
    close(socket_);
  }
  socket_ = -1;
  rebind_ = false;
}

// Each pass does one thing: drop the socket for a rebind, open one, or wait for a datagram and
// tick.
void PeerSocket::recvLoop() {
  std::string buffer(kReceiveBufferSize, '\0');
  while (running_) {
    int fd;
    bool rebind;
    {
      // The handle is copied so that the poll runs without the lock; otherwise each wait would
      // hold up the senders.
      ScopedLock guard(socketLock_);
      fd = socket_;
      rebind = rebind_;
    }
    if (rebind) {
      dropSocket();
      continue;
    }
    if (fd < 0) {
      if (!openSocket()) {
        // Pauses 1000 ms in steps of 20, so a stop is noticed within about one step.
        for (int waited = 0; waited < kRebindPauseMs && running_; waited += kTickMs) sleepMs(kTickMs);
        // Also clears a rebind request made during the pause, which the next open fulfils anyway.
        dropSocket();
        continue;
      }
      onSocketBound();
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, kTickMs);
    if (!running_) break;
    if (ready > 0) {
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      // A socket reported as ready may still have nothing to read; without MSG_DONTWAIT the thread
      // could then block for the whole receive time-out. A datagram longer than the buffer is cut
      // to its size.
      ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n > 0 && fromLen >= sizeof(sockaddr_in) && from.sin_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        onPacket(std::string(buffer.data(), static_cast<size_t>(n)), text, ntohs(from.sin_port));
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                 errno != ECONNREFUSED) {
        cocos2d::log("PeerSocket: receive failed: errno %d, rebinding", errno);
        dropSocket();
      }
    }
    // Runs after each poll, with or without a packet, so under traffic it comes more often than
    // every 20 ms.
    onTick();
  }
  dropSocket();
}

bool PeerSocket::sendRaw(const std::string& bytes, const std::string& host, int port) {
  if (host.empty() || port < 1 || port > 65535) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // Takes numeric IPv4 addresses only; a host name fails here.
  if (inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) return false;
  ScopedLock guard(socketLock_);
  if (socket_ < 0 || rebind_) return false;
  ssize_t n = sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
  // True means the system took the whole datagram, not that it arrived.
  return n == static_cast<ssize_t>(bytes.size());
}

bool PeerSocket::sendToHost(uint8_t type, int32_t target, const std::string& payload,
                            const std::string& host, int port) {
  if (host.empty()) return false;
  return sendRaw(P2PPacket(type, ownPeerId_.load(), target, payload).encode(), host, port);
}

bool PeerSocket::sendToPeer(uint8_t type, int32_t peerId, const std::string& payload) {
  P2PPeerRecord peer = getPeer(peerId);
  // Id 0 marks an unknown peer, so a record stored under id 0 cannot be reached this way.
  if (peer.id == 0 || peer.address.empty() || peer.port < 1) return false;
  return sendToHost(type, peerId, payload, peer.address, peer.port);
}

bool PeerSocket::broadcastPacket(uint8_t type, int32_t target, const std::string& payload,
                                 int port) {
  // The system refuses this address unless SO_BROADCAST is set, which is why openSocket gives up
  // without it.
  return sendToHost(type, target, payload, "255.255.255.255", port);
}

P2PPeerRecord PeerSocket::getPeer(int32_t peerId) {
  ScopedLock guard(peersLock_);
  auto it = peers_.find(peerId);
  // Returns a copy, so the caller keeps nothing that points into the map once the lock is
  // released.
  return it == peers_.end() ? P2PPeerRecord{} : it->second;
}

bool PeerSocket::hasPeer(int32_t peerId) {
  ScopedLock guard(peersLock_);
  return peers_.count(peerId) != 0;
}

void PeerSocket::storePeer(const P2PPeerRecord& record) {
  ScopedLock guard(peersLock_);
  // Replaces the whole record if the id is already known.
  peers_[record.id] = record;
}

bool PeerSocket::removePeer(int32_t peerId) {
  ScopedLock guard(peersLock_);
  return peers_.erase(peerId) != 0;
}

size_t PeerSocket::peerCount() {
  ScopedLock guard(peersLock_);
  return peers_.size();
}
