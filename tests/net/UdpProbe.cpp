/*
 * Binds a UDP socket to a free port on the given address, sends raw datagrams from it and collects
 * the packets that arrive there.
 */
#include "UdpProbe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

UdpProbe::UdpProbe(const std::string& address) {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  // The port is still 0, so the system picks one; getsockname then reads it back for port().
  bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

UdpProbe::~UdpProbe() {
  if (fd_ >= 0) close(fd_);
}

bool UdpProbe::send(const std::string& bytes, const std::string& host, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, host.c_str(), &to.sin_addr);
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

// Datagrams that do not parse are skipped and do not count towards atLeast. The deadline is fixed
// at entry, so steady traffic cannot extend the wait.
std::vector<P2PPacket> UdpProbe::receive(int waitMs, size_t atLeast) {
  using clock = std::chrono::steady_clock;
  std::vector<P2PPacket> out;
  auto until = clock::now() + std::chrono::milliseconds(waitMs);
  char buf[65536];
  while (out.size() < atLeast) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    // Readiness does not guarantee a datagram, so the read must not block past the deadline.
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    P2PPacket packet;
    if (n > 0 && P2PPacket::parse(reinterpret_cast<uint8_t*>(buf), static_cast<size_t>(n), &packet)) {
      out.push_back(packet);
    }
  }
  return out;
}
