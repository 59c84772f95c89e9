// One TCP socket handle shared by a link's receive thread (which alone opens
// and closes it) and its senders. Any thread may send or shut it down; the
// handle is released only under the send lock, so no sender ever writes into
// a reused handle.
#pragma once

#include <cstddef>
#include <string>

#include "WinSock.h"
#include "core/base/LinuxLock.h"

class GuardedSocket {
 public:
  GuardedSocket() = default;
  ~GuardedSocket();
  GuardedSocket(const GuardedSocket&) = delete;
  GuardedSocket& operator=(const GuardedSocket&) = delete;

  bool isOpen() const;
  // Receive thread: takes a freshly connected handle.
  void adopt(SOCKET fd);
  // The handle for the receive thread's own recv (it alone replaces it).
  SOCKET receiveHandle() const;
  // Any thread: wakes every blocked recv and send on the handle; keeps it.
  void shutdownNow();
  // Any thread, when the owner stops: shuts the handle down and every handle
  // adopted later too, so a connect racing the stop cannot block a receive.
  // allowAgain() undoes it when the owner starts again.
  void shutdownForGood();
  void allowAgain();
  // Receive thread: shut down, wait for senders to let go, release.
  void closeNow();
  // Whole buffer or failure; retries interrupted and would-block writes.
  // False when closed or on a hard error.
  bool sendAll(const void* data, size_t size);
  // Several buffers back to back with nothing interleaved between them;
  // the count written in full is returned, stopping at the first failure.
  size_t sendBatch(const std::string* frames, size_t count, bool* hardError);

 private:
  bool sendLocked(const void* data, size_t size);

  mutable LinuxLock socketLock_;  // the handle value; never held while blocking
  LinuxLock sendLock_;            // serialises writes; taken before socketLock_
  SOCKET fd_ = INVALID_SOCKET;
  bool retired_ = false;  // under socketLock_
};
