/*
 * Receives and sends LAN datagrams around one loop thread, which opens the sockets in the address
 * family the sink names, polls them and hands each decoded datagram to the sink with the sender's
 * address. Senders on other threads use the published handles under the socket lock. closeSockets
 * only sets a mark and shuts the receive socket down; the loop then drops both sockets and opens
 * new ones. While IPv6 is in use, unicast and broadcast sends alike go to the multicast group.
 */
#include "core/lan/LinuxUDP.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>

#include "cocos2d.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/ScopedLock.h"
#include "core/lan/LanDatagram.h"

namespace {

// Indexes of the interfaces that are up, not loopback, and carry multicast:
// the link-local group is reachable only through a named interface.
std::set<unsigned> multicastInterfaces() {
  // A set, because the system lists an interface once for each of its addresses, and a repeated
  // index would send every datagram twice. It stays empty when the listing fails.
  std::set<unsigned> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    unsigned flags = i->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_MULTICAST) && !(flags & IFF_LOOPBACK)) {
      unsigned index = if_nametoindex(i->ifa_name);
      if (index) out.insert(index);
    }
  }
  freeifaddrs(list);
  return out;
}

constexpr const char* kBroadcastAddress = "255.255.255.255";
constexpr const char* kGroupAddress = "ff02::1";

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

LinuxUDP::LinuxUDP(LanDatagramSink* sink, uint16_t port)
    : sink_(sink ? sink : &defaultSink_), port_(port) {}

LinuxUDP::~LinuxUDP() { stop(); }

bool LinuxUDP::start() {
  if (thread_.joinable()) return true;
  setvbuf(stdout, nullptr, _IONBF, 0);
  running_ = true;
  // std::thread throws when the system cannot create a thread; the flag is then put back so that a
  // later start can try again.
  try {
    thread_ = std::thread(&LinuxUDP::recvLoop, this);
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

void LinuxUDP::stop() {
  running_ = false;
  {
    ScopedLock guard(socketLock_);
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
  }
  // Joined before the sockets are dropped, or the loop could poll a closed handle or open new ones
  // afterwards. For the same reason stop must not be called from a sink callback, where the thread
  // would be joining itself.
  if (thread_.joinable()) thread_.join();
  dropSockets();
}

void LinuxUDP::closeSockets() {
  ScopedLock guard(socketLock_);
  // Sends are refused from here until the loop has opened new sockets.
  reopen_ = true;
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

bool LinuxUDP::isOpen() {
  ScopedLock guard(socketLock_);
  return socket_ >= 0 && !reopen_;
}

// Also forgets a pending reopen request, since the next opening asks the sink for the family anew.
// The loop calls it after a failed opening too, and stop calls it once the thread has ended.
void LinuxUDP::dropSockets() {
  ScopedLock guard(socketLock_);
  for (int* fd : {&socket_, &sendSocket6_}) {
    if (*fd >= 0) {
      shutdown(*fd, SHUT_RDWR);
      close(*fd);
    }
    *fd = -1;
  }
  reopen_ = false;
  boundPort_ = 0;
}

bool LinuxUDP::openIpv4() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    cocos2d::log("LinuxUDP: socket end");
    return false;
  }
  int on = 1;
  // Without SO_BROADCAST the system refuses sends to the broadcast address. SO_REUSEADDR lets the
  // port be shared with other sockets that set it too.
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    cocos2d::log("LinuxUDP: setsockopt SO_REUSEADDR / SO_BROADCAST failed: errno %d", errno);
    close(fd);
    return false;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port_);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return false;
  }
  socklen_t len = sizeof a;
  // Reads back the real port: when port_ is 0 the system has picked one.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  // The handle and its family change under one lock, so a sender never pairs an IPv4 handle with
  // the IPv6 road.
  ScopedLock guard(socketLock_);
  socket_ = fd;
  boundPort_ = ntohs(a.sin_port);
  ipv6Mode_ = false;
  return true;
}

bool LinuxUDP::openIpv6() {
  int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  if (fd < 0) {
    cocos2d::log("LinuxUDP: socket end");
    return false;
  }
  int on = 1;
  // Keeps IPv4 traffic off this socket, so senders do not show up as IPv4-mapped addresses.
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    close(fd);
    return false;
  }
  // Bound to any address: Linux refuses a bind to ff02::1 without naming one
  // interface, and the group's datagrams reach an unspecified bind as well.
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_any;
  a.sin6_port = htons(port_);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return false;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  cocos2d::log("Joining IPv6 multicast group...");
  ipv6_mreq group{};
  inet_pton(AF_INET6, kGroupAddress, &group.ipv6mr_multiaddr);
  std::set<unsigned> joined = multicastInterfaces();
  for (unsigned index : joined) {
    group.ipv6mr_interface = index;
    // A join that fails is passed over, so one unwilling interface does not keep the others from
    // receiving.
    setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group);
  }
  // Group sends have their own socket. If it cannot be made, the handle stays -1: receiving still
  // works and sendToGroup returns false.
  int send6 = socket(AF_INET6, SOCK_DGRAM, 0);
  int hops = kMulticastHops;
  if (send6 >= 0 && setsockopt(send6, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops) != 0) {
    cocos2d::log("LinuxUDP: setsockopt: multicast hops");
  }
  ScopedLock guard(socketLock_);
  groupInterfaces_.assign(joined.begin(), joined.end());
  socket_ = fd;
  sendSocket6_ = send6;
  boundPort_ = ntohs(a.sin6_port);
  ipv6Mode_ = true;
  return true;
}

void LinuxUDP::refreshInterfaces() {
  // Listed before the lock is taken, so senders do not wait for the system's answer.
  std::set<unsigned> now = multicastInterfaces();
  ScopedLock guard(socketLock_);
  groupInterfaces_.assign(now.begin(), now.end());
}

void LinuxUDP::recvLoop() {
  std::vector<char> buffer(kPacketSize);
  auto lastRefresh = std::chrono::steady_clock::now();
  while (running_) {
    if (ipv6Mode_ && std::chrono::steady_clock::now() - lastRefresh >
                         std::chrono::milliseconds(kInterfaceRefreshMs)) {
      refreshInterfaces();
      lastRefresh = std::chrono::steady_clock::now();
    }
    int fd;
    bool reopen;
    {
      ScopedLock guard(socketLock_);
      fd = socket_;
      reopen = reopen_;
    }
    // Looked at before fd, because a socket waiting to be replaced still has a valid number.
    if (reopen) {
      dropSockets();
      continue;
    }
    if (fd < 0) {
      bool opened = sink_->overIpv6() ? openIpv6() : openIpv4();
      if (!opened) {
        dropSockets();
        // The pause of 1000 ms is cut into ten sleeps of 100 ms, so stop does not have to wait for
        // all of it.
        for (int waited = 0; waited < kReopenPauseMs && running_; waited += kPollMs) sleepMs(kPollMs);
      }
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    // The timeout makes the loop look at running_ and reopen_ again at least every 100 ms while
    // the network is quiet.
    if (poll(&p, 1, kPollMs) <= 0) continue;
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    // MSG_DONTWAIT because poll may announce a packet that is then discarded, which would leave a
    // plain read blocking. A packet over 4096 bytes loses its tail, and cut then leaves out the
    // datagram whose length runs past the end.
    ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) continue;
    char text[INET6_ADDRSTRLEN] = "";
    if (from.ss_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
    } else if (from.ss_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
    }
    deliver(buffer.data(), static_cast<size_t>(n), text);
  }
}

std::vector<LanDatagram> LinuxUDP::decode(const uint8_t* data, size_t size, LanDatagramSink& keys) {
  std::vector<LanDatagram> datagrams = LanDatagram::cut(data, size);
  for (LanDatagram& d : datagrams) {
    // The mode stays 0xFF after decryption, so the sink can still tell that the payload came
    // encrypted.
    if (d.mode == LanDatagram::kModeRsa) d.payload = DecodeRSA(keys.privateKeyPem(), d.payload);
  }
  return datagrams;
}

void LinuxUDP::deliver(const char* data, size_t size, const std::string& source) {
  for (const LanDatagram& d : decode(reinterpret_cast<const uint8_t*>(data), size, *sink_)) {
    // Called without the socket lock, so the sink may answer with sendTo from inside the callback.
    // Datagrams of one packet arrive in their order and share one source address.
    sink_->onLanDatagram(d.command, d.type, d.mode, d.payload, source);
  }
}

bool LinuxUDP::sendToGroup(const std::string& datagram) {
  if (sendSocket6_ < 0) return false;
  // No interface to name: nothing can go out, as with no route.
  int error = ENETUNREACH;
  // One interface that takes the whole datagram makes the send a success. With a failure, a
  // success and another failure, error goes from the first errno to 0 and stays there; with
  // failures alone the last one is reported.
  for (unsigned index : groupInterfaces_) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(port_);
    to.sin6_scope_id = index;
    inet_pton(AF_INET6, kGroupAddress, &to.sin6_addr);
    const ssize_t n = sendto(sendSocket6_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                             sizeof to);
    if (n == static_cast<ssize_t>(datagram.size())) {
      error = 0;
    } else if (error != 0) {
      error = n < 0 ? errno : EMSGSIZE;
    }
  }
  report(groupFailures_, kGroupAddress, error);
  return error == 0;
}

bool LinuxUDP::sendToIpv4(const std::string& datagram, const std::string& ipv4, SendFailureLog* failures) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  // An address that is not dotted IPv4 gives false without a log line.
  if (inet_pton(AF_INET, ipv4.c_str(), &to.sin_addr) != 1) return false;
  const ssize_t n =
      sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // A datagram sent only in part counts as failed; errno is not set then, so EMSGSIZE stands in.
  const int error = n == static_cast<ssize_t>(datagram.size()) ? 0 : n < 0 ? errno : EMSGSIZE;
  if (failures) {
    report(*failures, ipv4.c_str(), error);
  } else if (error != 0) {
    cocos2d::log("LinuxUDP: send error to %s: errno %d", ipv4.c_str(), error);
  }
  return error == 0;
}

void LinuxUDP::report(SendFailureLog& failures, const char* to, int error) {
  switch (failures.note(error)) {
    case SendFailureLog::Line::kFailed:
      cocos2d::log("LinuxUDP: send error to %s: errno %d (said again only when this changes)", to, error);
      break;
    case SendFailureLog::Line::kWorksAgain:
      cocos2d::log("LinuxUDP: sending to %s works again", to);
      break;
    case SendFailureLog::Line::kNone:
      break;
  }
}

bool LinuxUDP::sendTo(uint8_t command, uint8_t type, uint8_t mode, const std::string& payload,
                      const std::string& ipv4) {
  // The braces follow the struct's field order, with mode first, unlike this method's parameters.
  const std::string datagram = LanDatagram{mode, command, type, payload}.encode();
  ScopedLock guard(socketLock_);
  if (socket_ < 0 || reopen_) return false;
  // The address is not used over IPv6: the reply goes to the whole group.
  if (ipv6Mode_) return sendToGroup(datagram);
  return sendToIpv4(datagram, ipv4, nullptr);
}

bool LinuxUDP::broadcast(uint8_t command, uint8_t type, uint8_t mode, const std::string& payload) {
  const std::string datagram = LanDatagram{mode, command, type, payload}.encode();
  ScopedLock guard(socketLock_);
  if (socket_ < 0 || reopen_) return false;
  if (ipv6Mode_) return sendToGroup(datagram);
  // Has its own failure log, so a broadcast repeated while the network is down does not fill the
  // log as single replies may.
  return sendToIpv4(datagram, kBroadcastAddress, &broadcastFailures_);
}
