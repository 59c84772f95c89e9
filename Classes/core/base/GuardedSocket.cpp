#include "core/base/GuardedSocket.h"

#include "core/base/ScopedLock.h"

GuardedSocket::~GuardedSocket() { closeNow(); }

bool GuardedSocket::isOpen() const {
  ScopedLock guard(socketLock_);
  return fd_ != INVALID_SOCKET;
}

void GuardedSocket::adopt(SOCKET fd) {
  ScopedLock send(sendLock_);
  ScopedLock guard(socketLock_);
  fd_ = fd;
  if (retired_) shutdown(fd_, SD_BOTH);
}

void GuardedSocket::shutdownForGood() {
  ScopedLock guard(socketLock_);
  retired_ = true;
  if (fd_ != INVALID_SOCKET) shutdown(fd_, SD_BOTH);
}

void GuardedSocket::allowAgain() {
  ScopedLock guard(socketLock_);
  retired_ = false;
}

SOCKET GuardedSocket::receiveHandle() const {
  ScopedLock guard(socketLock_);
  return fd_;
}

void GuardedSocket::shutdownNow() {
  ScopedLock guard(socketLock_);
  if (fd_ != INVALID_SOCKET) shutdown(fd_, SD_BOTH);
}

void GuardedSocket::closeNow() {
  shutdownNow();  // a sender blocked on a stalled peer lets go of the send lock
  ScopedLock send(sendLock_);
  ScopedLock guard(socketLock_);
  if (fd_ == INVALID_SOCKET) return;
  closesocket(fd_);
  fd_ = INVALID_SOCKET;
}

bool GuardedSocket::sendAll(const void* data, size_t size) {
  ScopedLock send(sendLock_);
  return sendLocked(data, size);
}

size_t GuardedSocket::sendBatch(const std::string* frames, size_t count, bool* hardError) {
  ScopedLock send(sendLock_);
  *hardError = false;
  for (size_t i = 0; i < count; ++i) {
    if (!sendLocked(frames[i].data(), frames[i].size())) {
      *hardError = true;
      return i;
    }
  }
  return count;
}

// Under sendLock_: the handle cannot be released while this runs.
bool GuardedSocket::sendLocked(const void* data, size_t size) {
  ORV_ASSERT_HELD(sendLock_);
  SOCKET fd = receiveHandle();
  if (fd == INVALID_SOCKET) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (!wsaIsRetryable(WSAGetLastError())) return false;
      // A frame is never left half written: that would corrupt every
      // frame after it on the stream.
      WSAPOLLFD wait{fd, POLLOUT, 0};
      WSAPoll(&wait, 1, 100);
      continue;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
