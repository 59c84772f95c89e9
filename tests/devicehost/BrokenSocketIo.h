// Reads and sends for a SocketDelegate (SocketDelegate::Io) that break as a
// test asks, on the one connection whose far end is the test's own socket,
// named by that socket's port: a read hands out so many real bytes and then
// fails with a reset, or a send fails with a reset and every read after it
// returns 0, as Linux does once a send has taken the socket's error. A real
// reset cannot be made to land between a poll and its read; these do so
// every time. Every other connection is read and written by the kernel.
// The delegate's poll thread calls them; the test sets the faults.
//
// A real end can be made to wait for one poll instead: the read that drains
// the connection at a chosen byte holds the poll thread there, the test's
// end sends its last bytes, its FIN and a reset (SO_LINGER 0), and the read
// is let go once the server's socket shows the FIN taken (CLOSE_WAIT) or
// every byte acknowledged, then the reset (CLOSE). The next poll finds them
// all at once, every time, as when they follow a read that drained it.
#pragma once

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "devicehost/net/SocketDelegate.h"
#include "support/Eventually.h"

namespace testsupport {

struct SocketFaults {
  // The port of the test's end of the connection that breaks; -1 for none.
  std::atomic<int> peerPort{-1};
  // Reads fail with a reset once this many bytes were read; -1: never.
  std::atomic<long> readFailsAfter{-1};
  // Its next send fails with a reset; reads after that return 0.
  std::atomic<bool> sendFails{false};
  // The read that finds nothing more (EAGAIN) once this many bytes were
  // read waits there until released; -1: never. Below the connection's read
  // limit, so that the pass that gets there ends on such a read.
  std::atomic<long> holdWhenDrainedAt{-1};
  // Poll thread only.
  size_t read = 0;
  bool sendFailed = false;

  // Test thread: the server's socket once a read is held there, -1 when
  // none is within the allowance.
  int waitHeld() {
    std::unique_lock<std::mutex> lock(holdMutex_);
    holdChanged_.wait_for(lock, std::chrono::milliseconds(kEventuallyMs), [this] { return held_ >= 0; });
    return held_;
  }
  // Test thread, while held: peer sends last, then its FIN (finFirst), and
  // is set to reset on close; true once the server's socket shows them
  // taken. The test closes peer next.
  bool sendLastBytes(int peer, const std::string& last, bool finFirst) {
    const int server = waitHeld();
    size_t sent = 0;
    // Never blocked: the held server reads nothing, and last must fit the
    // window it leaves open.
    const bool allSent = server >= 0 && eventually([&] {
      const ssize_t n = ::send(peer, last.data() + sent, last.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
      return sent == last.size();
    });
    const linger abortive{1, 0};
    if (!allSent || (finFirst && shutdown(peer, SHUT_WR) != 0) ||
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive)) != 0) {
      return false;
    }
    return eventually([&] {
      int unacknowledged = -1;
      if (finFirst) return tcpState(server) == TCP_CLOSE_WAIT;
      return ioctl(peer, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
    });
  }
  // Test thread, after the peer's close: lets the held read go once the
  // server's socket shows the reset; false when it never did.
  bool releaseOnceReset() {
    const int server = waitHeld();
    const bool reset = server >= 0 && eventually([&] { return tcpState(server) == TCP_CLOSE; });
    std::lock_guard<std::mutex> lock(holdMutex_);
    released_ = true;
    holdChanged_.notify_all();
    return reset;
  }
  // Poll thread: holds the read on socket until released (or the allowance
  // is spent), once.
  void hold(int socket) {
    holdWhenDrainedAt = -1;
    std::unique_lock<std::mutex> lock(holdMutex_);
    held_ = socket;
    holdChanged_.notify_all();
    holdChanged_.wait_for(lock, std::chrono::milliseconds(kEventuallyMs), [this] { return released_; });
  }

 private:
  static int tcpState(int socket) {
    tcp_info info{};
    socklen_t length = sizeof(info);
    return getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? info.tcpi_state : -1;
  }
  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  int held_ = -1;
  bool released_ = false;
};

inline int peerPortOf(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

inline SocketDelegate::Io brokenSocketIo(std::shared_ptr<SocketFaults> faults) {
  SocketDelegate::Io io;
  io.receive = [faults](int socket, void* buffer, size_t length, int flags) -> ssize_t {
    if (faults->peerPort.load() < 0 || peerPortOf(socket) != faults->peerPort.load()) {
      return ::recv(socket, buffer, length, flags);
    }
    if (faults->sendFailed) return 0;
    const long after = faults->readFailsAfter.load();
    if (after >= 0 && faults->read >= static_cast<size_t>(after)) {
      errno = ECONNRESET;
      return -1;
    }
    if (after >= 0) length = std::min(length, static_cast<size_t>(after) - faults->read);
    const ssize_t n = ::recv(socket, buffer, length, flags);
    if (n > 0) faults->read += static_cast<size_t>(n);
    const int error = errno;
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK) &&
        static_cast<long>(faults->read) == faults->holdWhenDrainedAt.load()) {
      faults->hold(socket);
      errno = error;
    }
    return n;
  };
  io.send = [faults](int socket, const void* bytes, size_t length, int flags) -> ssize_t {
    if (!faults->sendFails.load() || peerPortOf(socket) != faults->peerPort.load()) {
      return ::send(socket, bytes, length, flags);
    }
    faults->sendFailed = true;
    errno = ECONNRESET;
    return -1;
  };
  return io;
}

}  // namespace testsupport
