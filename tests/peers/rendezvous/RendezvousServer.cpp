#include "rendezvous/RendezvousServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int bindUdp(const std::string& address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

}  // namespace

RendezvousServer::~RendezvousServer() { stop(); }

bool RendezvousServer::start(const Options& options) {
  options_ = options;
  for (int attempt = 0; attempt < 50; ++attempt) {
    sockets_[0] = bindUdp(options.bindAddress, options.port);
    if (sockets_[0] < 0) return false;
    port_ = boundPort(sockets_[0]);
    sockets_[1] = port_ < 65535 ? bindUdp(options.bindAddress, port_ + 1) : -1;
    if (sockets_[1] >= 0) break;
    close(sockets_[0]);
    sockets_[0] = -1;
    if (options.port != 0) return false;
  }
  if (sockets_[1] < 0) return false;
  running_ = true;
  thread_ = std::thread(&RendezvousServer::loop, this);
  return true;
}

void RendezvousServer::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
  for (int& fd : sockets_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

void RendezvousServer::loop() {
  char buf[2048];
  while (running_) {
    pollfd p[2] = {{sockets_[0], POLLIN, 0}, {sockets_[1], POLLIN, 0}};
    if (poll(p, 2, 50) <= 0) continue;
    for (int which = 0; which < 2; ++which) {
      if (!(p[which].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(sockets_[which], buf, sizeof buf, MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &len);
      P2PPacket packet;
      if (n <= 0 || !P2PPacket::parse(reinterpret_cast<uint8_t*>(buf), static_cast<size_t>(n),
                                      &packet)) {
        continue;
      }
      char ip[INET_ADDRSTRLEN] = "";
      inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
      handle(which, packet, ip, ntohs(from.sin_port));
    }
  }
}

void RendezvousServer::sendFrom(int which, uint8_t type, int32_t target,
                                const std::string& payload, const std::string& ip,
                                uint16_t port) {
  std::string bytes = P2PPacket(type, 0, target, payload).encode();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return;
  sendto(sockets_[which], bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
         sizeof to);
}

RendezvousServer::Client* RendezvousServer::byId(int32_t id) {
  for (auto& [key, c] : clients_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

void RendezvousServer::handle(int which, const P2PPacket& p, const std::string& ip,
                              uint16_t port) {
  std::lock_guard<std::mutex> guard(mutex_);
  switch (p.type) {
    case P2PPacket::kRegister:
      onRegister(which, p, ip, port);
      break;
    case P2PPacket::kKeepAlive:
      ++keepAlives_;
      // A client this server does not know (it restarted) registers again.
      if (!byId(p.sender)) sendFrom(0, P2PPacket::kRegisterAgain, 0, "", ip, port);
      break;
    case P2PPacket::kSignOff:
      ++signOffs_;
      for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (it->second.id == p.sender) {
          it->second.answered = false;
          it->second.seen[0] = it->second.seen[1] = false;
          break;
        }
      }
      break;
    case P2PPacket::kConnect:
      onConnect(p, ip, port);
      break;
    default:
      break;  // 6 punch reports are informational
  }
}

void RendezvousServer::onRegister(int which, const P2PPacket& p, const std::string& ip,
                                  uint16_t port) {
  P2PPacket::Register r = p.readRegister();
  Client& c = clients_[{r.addrId, r.index}];
  if (c.id == 0) c.id = nextId_++;
  if (c.answered) {
    c.answered = false;
    c.seen[0] = c.seen[1] = false;
  }
  c.addrId = r.addrId;
  c.index = r.index;
  c.localPort = r.localPort;
  c.ip[which] = ip;
  c.port[which] = port;
  c.seen[which] = true;
  if (!c.seen[0] || !c.seen[1]) return;
  bool cone = c.port[0] == c.port[1] && c.ip[0] == c.ip[1];
  if (options_.cone == ConeMode::kCone) cone = true;
  if (options_.cone == ConeMode::kSymmetric) cone = false;
  c.answered = true;
  ++answered_;
  sendFrom(0, P2PPacket::kRegisterDone, c.id,
           P2PPacket::registerDonePayload(c.ip[0], c.port[0], cone), c.ip[0], c.port[0]);
}

void RendezvousServer::onConnect(const P2PPacket& p, const std::string& ip, uint16_t port) {
  int32_t wanted = p.readPeerId();
  // Clients send each connect twice; introduce them once.
  int64_t now = nowMillis();
  auto key = std::make_pair(p.sender, wanted);
  auto last = lastConnect_.find(key);
  if (last != lastConnect_.end() && now - last->second < 1000) return;
  lastConnect_[key] = now;
  Client* viewer = byId(p.sender);
  Client* camera = byId(wanted);
  if (!viewer || !camera || !camera->answered) {
    sendFrom(0, P2PPacket::kPeerUnavailable, 0, P2PPacket::peerIdPayload(wanted), ip, port);
    return;
  }
  sendFrom(0, P2PPacket::kPunchRequest, camera->id,
           P2PPacket::addressPayload(viewer->ip[0], viewer->port[0], viewer->id), camera->ip[0],
           camera->port[0]);
  sendFrom(0, P2PPacket::kPeerReady, viewer->id,
           P2PPacket::addressPayload(camera->ip[0], camera->port[0], camera->id), viewer->ip[0],
           viewer->port[0]);
  sendFrom(0, P2PPacket::kPeerReady, camera->id,
           P2PPacket::addressPayload(viewer->ip[0], viewer->port[0], viewer->id), camera->ip[0],
           camera->port[0]);
  if (options_.lanDetect && viewer->ip[0] == camera->ip[0]) {
    sendFrom(0, P2PPacket::kLanDetectRequest, viewer->id,
             P2PPacket::addressPayload("", camera->localPort, camera->id), viewer->ip[0],
             viewer->port[0]);
  }
}

int32_t RendezvousServer::peerIdOf(uint32_t addrId, uint8_t index) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = clients_.find({addrId, index});
  return it == clients_.end() ? 0 : it->second.id;
}

uint16_t RendezvousServer::lastRegisteredPortOf(uint32_t addrId, uint8_t index) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = clients_.find({addrId, index});
  return it == clients_.end() ? 0 : it->second.localPort;
}

int RendezvousServer::registrationsAnswered() {
  std::lock_guard<std::mutex> guard(mutex_);
  return answered_;
}

int RendezvousServer::keepAlivesSeen() {
  std::lock_guard<std::mutex> guard(mutex_);
  return keepAlives_;
}

int RendezvousServer::signOffsSeen() {
  std::lock_guard<std::mutex> guard(mutex_);
  return signOffs_;
}

bool RendezvousServer::sendRegisterAgain(int32_t peerId) {
  std::lock_guard<std::mutex> guard(mutex_);
  Client* c = byId(peerId);
  if (!c) return false;
  sendFrom(0, P2PPacket::kRegisterAgain, peerId, "", c->ip[0], c->port[0]);
  return true;
}
