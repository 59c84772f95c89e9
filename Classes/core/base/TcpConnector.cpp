/*
 * Turns a host name or a raw IP address into an Address, opens a TCP socket to it and tells the
 * socket's local end. resolve() gives a list whose entries go to connectTo() one at a time; ipv4()
 * and ipv6() fill the same structure without a lookup. The caller owns the socket it gets back and
 * has to close it.
 */
#include "core/base/TcpConnector.h"

#include <netinet/tcp.h>
#include <sys/time.h>

#include <cstring>

bool TcpConnector::resolve(const std::string& host, uint16_t port, std::vector<Address>* out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* results = nullptr;
  std::string service = std::to_string(port);
  if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0) return false;
  // Cleared only after a successful lookup, so a failure leaves the caller's list as it was. True
  // can still come with an empty list when each result is skipped below.
  out->clear();
  for (addrinfo* r = results; r; r = r->ai_next) {
    if (r->ai_family != AF_INET && r->ai_family != AF_INET6) continue;
    // Keeps the memcpy below inside addr, which is one sockaddr_storage.
    if (r->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address a;
    a.family = r->ai_family;
    memcpy(&a.addr, r->ai_addr, r->ai_addrlen);
    a.length = r->ai_addrlen;
    out->push_back(a);
  }
  freeaddrinfo(results);
  return true;
}

TcpConnector::Address TcpConnector::ipv4(const in_addr& address, uint16_t port) {
  Address a;
  a.family = AF_INET;
  auto* sin = reinterpret_cast<sockaddr_in*>(&a.addr);
  sin->sin_family = AF_INET;
  // The port is converted to network byte order here; the address is copied as it is and must
  // already be in that order.
  sin->sin_port = htons(port);
  sin->sin_addr = address;
  a.length = sizeof *sin;
  return a;
}

TcpConnector::Address TcpConnector::ipv6(const in6_addr& address, uint16_t port, uint32_t scope) {
  Address a;
  a.family = AF_INET6;
  auto* sin6 = reinterpret_cast<sockaddr_in6*>(&a.addr);
  sin6->sin6_family = AF_INET6;
  sin6->sin6_port = htons(port);
  sin6->sin6_addr = address;
  // The interface index, which a link-local address needs to be reachable.
  sin6->sin6_scope_id = scope;
  a.length = sizeof *sin6;
  return a;
}

SOCKET TcpConnector::connectTo(const Address& address, const SocketOptions& options) {
  SOCKET fd = socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd == INVALID_SOCKET) return INVALID_SOCKET;
  // Buffer sizes go in before connect because TCP agrees on its window scale in the handshake.
  if (options.receiveBuffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBuffer, sizeof options.receiveBuffer);
  }
  if (options.sendBuffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options.sendBuffer, sizeof options.sendBuffer);
  }
  if (options.noDelay) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  if (options.receiveTimeoutMs > 0) {
    // 1500 ms becomes 1 s and 500000 us. The limit holds for receives, not for the connect below.
    timeval tv{options.receiveTimeoutMs / 1000, (options.receiveTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0) {
    closesocket(fd);
    return INVALID_SOCKET;
  }
  return fd;
}

std::string TcpConnector::localAddress(SOCKET fd) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::string();
  char text[INET6_ADDRSTRLEN] = {};
  // Any family but IPv6 takes the IPv4 branch; inet_ntop then refuses one it does not know, which
  // gives "".
  const void* where = local.ss_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr);
  if (!inet_ntop(local.ss_family, where, text, sizeof text)) return std::string();
  return text;
}
