// Reads and sends for a SocketDelegate (SocketDelegate::Io) that break as a
// test asks, on the one connection whose far end is the test's own socket,
// named by that socket's port: a read hands out so many real bytes and then
// fails with a reset, or a send fails with a reset and every read after it
// returns 0, as Linux does once a send has taken the socket's error. A real
// reset cannot be made to land between a poll and its read; these do so
// every time. Every other connection is read and written by the kernel.
// The delegate's poll thread calls them; the test sets the faults.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "devicehost/net/SocketDelegate.h"

namespace testsupport {

struct SocketFaults {
  // The port of the test's end of the connection that breaks; -1 for none.
  std::atomic<int> peerPort{-1};
  // Reads fail with a reset once this many bytes were read; -1: never.
  std::atomic<long> readFailsAfter{-1};
  // Its next send fails with a reset; reads after that return 0.
  std::atomic<bool> sendFails{false};
  // Poll thread only.
  size_t read = 0;
  bool sendFailed = false;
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
    if (after < 0) return ::recv(socket, buffer, length, flags);
    if (faults->read >= static_cast<size_t>(after)) {
      errno = ECONNRESET;
      return -1;
    }
    const ssize_t n = ::recv(socket, buffer, std::min(length, static_cast<size_t>(after) - faults->read), flags);
    if (n > 0) faults->read += static_cast<size_t>(n);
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
