// The UDP endpoint of the peer protocol: the socket on 41527 + index, its
// receive thread and the table of known peers. The receive thread owns the
// socket's life (open, rebind, close); any thread sends and reads the table.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "core/base/LinuxLock.h"
#include "core/p2p/P2PPacket.h"
#include "core/p2p/P2PPeerRecord.h"

class PeerSocket {
 public:
  static constexpr uint16_t kBasePort = 41527;
  static constexpr size_t kReceiveBufferSize = 20480;
  // 2 s send and receive time-outs; the receive loop also wakes this often
  // (20 ms) for the owner's periodic work (acknowledgements, keep-alive).
  static constexpr int kSocketTimeoutMs = 2000;
  static constexpr int kTickMs = 20;
  static constexpr int kRebindPauseMs = 1000;
  static constexpr int kSocketBufferBytes = 4 * 1024 * 1024;

  // basePort 0 binds an ephemeral port (the index is then ignored); tests
  // use it so that parallel runs do not collide.
  explicit PeerSocket(uint16_t basePort = kBasePort);
  virtual ~PeerSocket();
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;

  // Called on the receive thread for every datagram.
  virtual void onPacket(const std::string& packet, const std::string& address, int port);
  virtual void registerToServer() = 0;

  bool startRecvThread();
  // Binds 41527 + index; false when a socket step fails. The receive loop
  // calls it when no socket is open; an owner may call it before the thread
  // starts so that the port is known at once.
  bool openSocket();
  // Asks the receive thread to drop the socket and bind a fresh one on
  // 41527 + the current index in its next pass.
  void closeSocket();

  bool sendToHost(uint8_t type, int32_t target, const std::string& payload,
                  const std::string& host, int port);
  bool sendToPeer(uint8_t type, int32_t peerId, const std::string& payload);
  bool broadcastPacket(uint8_t type, int32_t target, const std::string& payload, int port);

  int32_t ownPeerId() const { return ownPeerId_.load(); }
  uint16_t localPort() const { return localPort_.load(); }
  uint8_t index() const { return index_.load(); }

  // Copies of the peer table; an empty record (id 0) for an unknown id.
  P2PPeerRecord getPeer(int32_t peerId);
  bool hasPeer(int32_t peerId);
  void storePeer(const P2PPeerRecord& record);
  bool removePeer(int32_t peerId);
  size_t peerCount();

 protected:
  // Joins the receive thread. A derived class calls it first in its
  // destructor, so no packet reaches a half-destroyed handler.
  void stopRecvThread();
  // Runs on the receive thread about every kTickMs, and once after each
  // fresh bind.
  virtual void onTick() {}
  virtual void onSocketBound() {}
  void setOwnPeerId(int32_t id) { ownPeerId_ = id; }
  void setIndexValue(uint8_t index) { index_ = index; }
  void setLocalPort(uint16_t port) { localPort_ = port; }
  LinuxLock peersLock_;
  std::map<int32_t, P2PPeerRecord> peers_;

 private:
  void recvLoop();
  bool sendRaw(const std::string& bytes, const std::string& host, int port);
  void dropSocket();

  const uint16_t basePort_;
  std::atomic<int32_t> ownPeerId_{-1};
  std::atomic<uint16_t> localPort_{0};
  std::atomic<uint8_t> index_{0};
  std::atomic<bool> running_{false};
  std::thread thread_;

  // The socket handle and the rebind request. Sends hold the lock while they
  // use the handle, so a handle is never used after its close.
  LinuxLock socketLock_;
  int socket_ = -1;
  bool rebind_ = false;
};
