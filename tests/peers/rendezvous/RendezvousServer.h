// Stand-in for the service's peer rendezvous server: UDP on a first port
// (9000) and the next (9001), registering clients, telling each one its
// public address and cone flag, and introducing viewers to cameras. Its own
// thread serves both sockets; the test thread starts, queries and stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/p2p/P2PPacket.h"

class RendezvousServer {
 public:
  enum class ConeMode {
    kObserve,    // cone when both ports saw the same public port
    kCone,       // always 1 (LAN-only tests that want the punch path)
    kSymmetric,  // always 0 (forces the relay)
  };
  struct Options {
    std::string bindAddress = "0.0.0.0";
    uint16_t port = 9000;  // 0: any free pair of adjacent ports
    ConeMode cone = ConeMode::kObserve;
    // Ask the viewer to broadcast a LAN detect when both ends share a public
    // address. Off for loopback tests: a broadcast would leave the host.
    bool lanDetect = true;
  };

  RendezvousServer() = default;
  ~RendezvousServer();
  RendezvousServer(const RendezvousServer&) = delete;
  RendezvousServer& operator=(const RendezvousServer&) = delete;

  bool start(const Options& options);
  void stop();
  uint16_t port() const { return port_; }

  // The id given to (address id, index); 0 when it never registered.
  int32_t peerIdOf(uint32_t addrId, uint8_t index);
  // The local port the last register of (address id, index) named; 0 when
  // it never registered. A repeated register may leave it unanswered here
  // while the client took the first answer, so this ignores the answer.
  uint16_t lastRegisteredPortOf(uint32_t addrId, uint8_t index);
  int registrationsAnswered();
  int keepAlivesSeen();
  int signOffsSeen();
  // Sends type 17 to a registered client, as after a restart.
  bool sendRegisterAgain(int32_t peerId);

 private:
  struct Client {
    int32_t id = 0;
    uint32_t addrId = 0;
    uint8_t index = 0;
    uint16_t localPort = 0;
    std::string ip[2];
    uint16_t port[2] = {0, 0};
    bool seen[2] = {false, false};
    bool answered = false;
  };

  void loop();
  void handle(int which, const P2PPacket& p, const std::string& ip, uint16_t port);
  void onRegister(int which, const P2PPacket& p, const std::string& ip, uint16_t port);
  void onConnect(const P2PPacket& p, const std::string& ip, uint16_t port);
  Client* byId(int32_t id);
  void sendFrom(int which, uint8_t type, int32_t target, const std::string& payload,
                const std::string& ip, uint16_t port);

  Options options_;
  int sockets_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;

  std::mutex mutex_;  // everything below
  std::map<std::pair<uint32_t, uint8_t>, Client> clients_;
  int32_t nextId_ = 1001;
  int answered_ = 0;
  int keepAlives_ = 0;
  int signOffs_ = 0;
  std::map<std::pair<int32_t, int32_t>, int64_t> lastConnect_;
};
