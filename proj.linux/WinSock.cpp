/*
 * Gives Winsock-style calls on top of POSIX sockets. Each wrapper turns a failure into
 * SOCKET_ERROR and leaves the cause in errno, which WSAGetLastError() translates when asked. The
 * error must therefore be read before another call on the same thread overwrites errno.
 */
#include "WinSock.h"

#include <fcntl.h>

#include <cerrno>

namespace {

int failWith(int err) {
  errno = err;
  return SOCKET_ERROR;
}

}  // namespace

int wsaErrorFromErrno(int err) {
  switch (err) {
    case 0: return WSA_NO_ERROR;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;  // EWOULDBLOCK is the same value here
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    // Writing to a connection the peer has closed is reported like a reset, so callers have one
    // case to handle.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEOTHER;
  }
}

// errno is per thread and every call of this layer, like the POSIX calls
// made beside it (recv, send, connect), leaves its error there.
int WSAGetLastError() { return wsaErrorFromErrno(errno); }

int WSAStartup(WORD versionRequested, WSADATA* data) {
  // The error is the return value itself here; errno is not touched.
  if (!data) return WSAEFAULT;
  data->wVersion = versionRequested;
  data->wHighVersion = MAKEWORD(2, 2);
  return 0;
}

// WSAStartup() acquires nothing, so there is nothing to give back.
int WSACleanup() { return 0; }

int closesocket(SOCKET s) { return close(s) == 0 ? 0 : SOCKET_ERROR; }

int WSAPoll(WSAPOLLFD* fds, unsigned long count, int timeoutMs) {
  int n = poll(fds, static_cast<nfds_t>(count), timeoutMs);
  return n < 0 ? SOCKET_ERROR : n;
}

int ioctlsocket(SOCKET s, long command, unsigned long* arg) {
  // Only switching blocking mode is supported; anything else reads back as WSAEINVAL.
  if (command != FIONBIO || !arg) return failWith(EINVAL);
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return SOCKET_ERROR;
  // Nonzero means non-blocking. The other status flags are read first and kept, since F_SETFL
  // replaces the whole set.
  flags = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(s, F_SETFL, flags) == 0 ? 0 : SOCKET_ERROR;
}
