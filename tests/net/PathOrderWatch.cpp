/*
 * Captures arriving IPv4 packets on one interface and counts UDP packets whose identification
 * number is behind the highest seen. start opens the socket and launches the thread, run reads and
 * filters out outgoing copies, and count parses the headers and updates the atomic counters.
 */
#include "PathOrderWatch.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "NetLab.h"

PathOrderWatch::~PathOrderWatch() { stop(); }

bool PathOrderWatch::start(NetLab& lab, const std::string& host, const std::string& ifName,
                           uint16_t udpPort, std::string* why) {
  port_ = udpPort;
  int fd = -1;
  unsigned index = 0;
  // Interface indexes and sockets belong to the network namespace they are made in. Once created
  // there, the socket can be bound and read from outside.
  lab.runIn(host, [&] {
    index = if_nametoindex(ifName.c_str());
    fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
  });
  if (fd < 0 || index == 0) {
    if (fd >= 0) close(fd);
    *why = "no packet socket on " + ifName + " in " + host;
    return false;
  }
  // A full stream at test speed: the capture must not fall behind and drop.
  int size = 8 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  sockaddr_ll at{};
  at.sll_family = AF_PACKET;
  at.sll_protocol = htons(ETH_P_IP);
  at.sll_ifindex = static_cast<int>(index);
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    *why = "cannot bind a packet socket to " + ifName;
    return false;
  }
  fd_ = fd;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return true;
}

// Joins before closing, so run never polls a closed descriptor; it notices the flag within about
// 50 ms. A second call does nothing.
void PathOrderWatch::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void PathOrderWatch::run() {
  uint8_t buffer[2048];
  pollfd p{fd_, POLLIN, 0};
  while (running_) {
    if (poll(&p, 1, 50) <= 0) continue;
    sockaddr_ll from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING) continue;
    count(buffer, static_cast<size_t>(n));
  }
}

void PathOrderWatch::count(const uint8_t* ip, size_t size) {
  if (size < 20 || ip[0] >> 4 != 4 || ip[9] != IPPROTO_UDP) return;
  size_t headerSize = (ip[0] & 0x0f) * 4u;
  if (headerSize < 20 || size < headerSize + 8) return;
  uint16_t port = static_cast<uint16_t>(ip[headerSize + 2] << 8 | ip[headerSize + 3]);
  if (port != port_) return;
  uint16_t id = static_cast<uint16_t>(ip[4] << 8 | ip[5]);
  ++packets_;
  if (id != 0) numbered_ = true;
  // Serial-number order: the numbers wrap at 65536.
  if (seenAny_ && static_cast<int16_t>(id - highest_) < 0) {
    // With highest_ at 2, id 65530 differs by -8 as int16_t and counts here; id 2 after 65535
    // differs by +3 and moves on.
    ++overtaken_;
    return;
  }
  seenAny_ = true;
  highest_ = id;
}
