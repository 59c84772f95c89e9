// A loopback UDP socket for tests: receives what a peer sends and sends raw
// datagrams from its own port, to play a stray or spoofing host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/p2p/P2PPacket.h"

class UdpProbe {
 public:
  explicit UdpProbe(const std::string& address = "127.0.0.1");
  ~UdpProbe();
  uint16_t port() const { return port_; }
  bool send(const std::string& bytes, const std::string& host, uint16_t port);
  bool send(const P2PPacket& p, const std::string& host, uint16_t port) {
    return send(p.encode(), host, port);
  }
  // Every datagram that arrives within waitMs (stops early once `atLeast`
  // arrived).
  std::vector<P2PPacket> receive(int waitMs, size_t atLeast = SIZE_MAX);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
