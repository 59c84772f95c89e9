// Name resolution and TCP connects over IPv4 and IPv6 for the gateway links.
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WinSock.h"

class TcpConnector {
 public:
  struct Address {
    int family = AF_INET;
    sockaddr_storage addr{};
    socklen_t length = 0;
  };
  struct SocketOptions {
    int receiveBuffer = 0;     // 0 leaves the system's size
    int sendBuffer = 0;
    int receiveTimeoutMs = 0;  // 0: receives block
    // Each write leaves at once rather than waiting for the peer to
    // acknowledge the last one (Nagle), which the peer delays up to 40 ms
    // when it has nothing to send back: for a link whose every write is a
    // whole frame, and whose next frame may wait for an answer.
    bool noDelay = false;
  };

  // Stream/TCP results in resolver order; false when the name does not resolve.
  static bool resolve(const std::string& host, uint16_t port, std::vector<Address>* out);
  // A connected socket, or INVALID_SOCKET (nothing left open).
  static SOCKET connectTo(const Address& address, const SocketOptions& options);
  static Address ipv4(const in_addr& address, uint16_t port);
  static Address ipv6(const in6_addr& address, uint16_t port, uint32_t scope = 0);
  // The socket's local address as text ("" when unknown).
  static std::string localAddress(SOCKET fd);
};
