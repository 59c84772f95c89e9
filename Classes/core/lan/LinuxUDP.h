// The LAN datagram endpoint on UDP 6161: IPv4 broadcast and unicast, or the
// IPv6 link-local all-nodes group when the gateway link runs over IPv6. Its
// receive thread owns the sockets' life; any thread sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/base/LinuxLock.h"
#include "core/lan/LanDatagram.h"
#include "core/lan/LanDatagramSink.h"
#include "core/lan/SendFailureLog.h"

class LinuxUDP {
 public:
  static constexpr uint16_t kPort = 6161;
  static constexpr size_t kPacketSize = 4096;
  static constexpr int kMulticastHops = 10;
  static constexpr int kReopenPauseMs = 1000;
  static constexpr int kPollMs = 100;
  static constexpr int kInterfaceRefreshMs = 5000;

  // port 0 binds an ephemeral port (tests on loopback); sends still go to
  // that port number on the peer.
  explicit LinuxUDP(LanDatagramSink* sink = nullptr, uint16_t port = kPort);
  ~LinuxUDP();
  LinuxUDP(const LinuxUDP&) = delete;
  LinuxUDP& operator=(const LinuxUDP&) = delete;

  bool start();
  void stop();
  // The receive thread drops both sockets and opens new ones in the family
  // the gateway link uses now.
  void closeSockets();

  bool sendTo(uint8_t command, uint8_t type, uint8_t mode, const std::string& payload,
              const std::string& ipv4);
  bool broadcast(uint8_t command, uint8_t type, uint8_t mode, const std::string& payload);

  // The datagrams of one received packet as the sink gets them: RSA
  // payloads decrypted with the key the sink holds (asked only when one
  // comes), "" when that fails; the others as they came.
  static std::vector<LanDatagram> decode(const uint8_t* data, size_t size, LanDatagramSink& keys);

  bool isIpv6Mode() const { return ipv6Mode_.load(); }
  bool isOpen();
  uint16_t boundPort() const { return boundPort_.load(); }

 private:
  void recvLoop();
  bool openIpv4();
  bool openIpv6();
  void dropSockets();
  void deliver(const char* data, size_t size, const std::string& source);
  // Socket lock held. failures: the road's log state; none: every failure
  // is said.
  bool sendToGroup(const std::string& datagram);
  bool sendToIpv4(const std::string& datagram, const std::string& ipv4, SendFailureLog* failures);
  static void report(SendFailureLog& failures, const char* to, int error);
  void refreshInterfaces();

  LanDatagramSink defaultSink_;
  LanDatagramSink* const sink_;
  const uint16_t port_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::atomic<bool> ipv6Mode_{false};
  std::atomic<uint16_t> boundPort_{0};

  // Sends hold the lock while they use a handle; only the receive thread
  // closes them, after a wake-up by shutdown.
  LinuxLock socketLock_;
  int socket_ = -1;
  int sendSocket6_ = -1;
  bool reopen_ = false;
  // The roads tried every second (camera mode's broadcast, the group in
  // its place over IPv6); a unicast reply is said at each failure.
  SendFailureLog broadcastFailures_;
  SendFailureLog groupFailures_;
  // The interfaces the group is sent on, listed by the receive thread (the
  // list belongs to the network the sockets live in).
  std::vector<unsigned> groupInterfaces_;
};
