// Winsock-shaped socket calls over POSIX sockets, so the program's network
// code keeps the calls it makes on Windows. Stateless; any thread. Errors are
// reported per thread through WSAGetLastError as symbolic WSAE* values.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

using SOCKET = int;
using WORD = uint16_t;
using WSAPOLLFD = pollfd;

constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr WORD MAKEWORD(int low, int high) {
  return static_cast<WORD>((low & 0xFF) | ((high & 0xFF) << 8));
}
constexpr int LOBYTE(WORD w) { return w & 0xFF; }
constexpr int HIBYTE(WORD w) { return (w >> 8) & 0xFF; }

struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
};

// Symbolic errors: the values are this layer's own; compare by name only.
enum : int {
  WSA_NO_ERROR = 0,
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEMSGSIZE = 10040,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAEHOSTUNREACH = 10065,
  WSAENOTINITIALISED = 10093,
  WSAVERNOTSUPPORTED = 10092,
  WSAEOTHER = 10100,  // any POSIX error without a Winsock name
};

// Shut-down directions as Winsock names them.
constexpr int SD_RECEIVE = SHUT_RD;
constexpr int SD_SEND = SHUT_WR;
constexpr int SD_BOTH = SHUT_RDWR;

// Reports the asked version (this layer speaks every version); 0 on success.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int closesocket(SOCKET s);
// poll(2); the result and errors as Winsock's WSAPoll.
int WSAPoll(WSAPOLLFD* fds, unsigned long count, int timeoutMs);
// FIONBIO: a non-zero *arg makes the socket non-blocking. <sys/ioctl.h>
// names the POSIX request so as a macro: included above, and the macro
// dropped, the name is Winsock's whichever a file includes first.
#undef FIONBIO
constexpr long FIONBIO = 0x8004667E;
int ioctlsocket(SOCKET s, long command, unsigned long* arg);
// The last socket error of this thread, mapped from errno.
int WSAGetLastError();
// Maps a POSIX errno value to the symbolic error.
int wsaErrorFromErrno(int err);
// True for the errors after which the same call is simply repeated.
inline bool wsaIsRetryable(int error) { return error == WSAEWOULDBLOCK || error == WSAEINTR; }
