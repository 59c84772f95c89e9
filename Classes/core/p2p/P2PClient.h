// The process's one peer-to-peer endpoint: registration with the rendezvous
// server, hole punching, peer states and the media transfers over a pair.
// Packet handlers, acknowledgements and timers run on the receive thread;
// the UI thread connects and requests; media threads queue into sessions.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/base/LinuxLock.h"
#include "core/base/SteadyClock.h"
#include "core/p2p/P2PClientSink.h"
#include "core/p2p/P2PReceiveSession.h"
#include "core/p2p/P2PSendSession.h"
#include "core/p2p/PeerSocket.h"

class P2PClient : public PeerSocket {
 public:
  static constexpr int kMaxSendSessions = 4;
  // A viewer of this system acknowledges every kAckIntervalMs (100 ms): a
  // window full for a minute with no acknowledgement is 600 missed in a row.
  // Its viewer is gone (a phone that left the network, a crash: no stop ever
  // comes) or never acknowledges; either way the transfer sends nothing. Only
  // a request that finds every place taken ends such a transfer, so a viewer
  // that never acknowledges keeps its stream while a place is free.
  static constexpr int64_t kSilentFullWindowMs = 60000;
  // NAT bindings for UDP expire after 30 to 120 s: a keep-alive every 20 s
  // keeps this end reachable for the server and its peers.
  static constexpr int kKeepAliveMs = 20000;
  // Acknowledge every 100 ms, and at once for a gap or every 64 pieces.
  static constexpr int kAckIntervalMs = 100;

  struct Timing {
    int keepAliveMs = kKeepAliveMs;
    int ackIntervalMs = kAckIntervalMs;
    // For every timer of the client and its sessions; empty: the system's
    // steady clock (tests drive it).
    SteadyClock::Source clockMs;
  };

  // Binds 41527 + index, starts the receive thread and registers. sink may
  // be null (nothing is delivered). basePort 0 binds an ephemeral port
  // (tests); start false leaves the thread and registration to the caller.
  P2PClient(const std::string& serverHost, int serverPort, uint8_t index, uint32_t ownAddrId,
            P2PClientSink* sink = nullptr, uint16_t basePort = kBasePort, bool start = true,
            const Timing* timing = nullptr);
  ~P2PClient() override;

  void onPacket(const std::string& packet, const std::string& address, int port) override;
  void registerToServer() override;

  bool isRegistered() const { return registered_.load(); }
  bool isRegistering() const { return registering_.load(); }
  bool isConeNat() const { return coneNat_.load(); }
  bool connectToPeer(int32_t peerId);
  int getPeerState(int32_t peerId);
  void setWaiting(int32_t peerId, bool waiting);
  void setIndex(uint8_t index);
  void stop();
  // After a relogin of the gateway link: registers again at once when the
  // client is not registered (a link close signs it off).
  void requestRegister();
  void signOff();
  void keepAlive();

  // Requesting end.
  void sendRequest(int32_t peerId, uint32_t requestKind, uint32_t cookie);
  void sendAck(int32_t peerId, bool close, uint32_t cookie);
  void sendStop(int32_t peerId, uint32_t cookie);
  bool hasOpenReceiveSession();

  // Sending end.
  bool sendToSession(uint32_t requestKind, const std::string& message);
  bool removeSendSession(const std::string& name);
  // Sends the short last piece of every file transfer of that kind.
  void finishSendSessions(uint32_t requestKind);
  size_t sendSessionCount();
  std::shared_ptr<P2PSendSession> findSendSession(const std::string& name);

  static std::string sessionName(int32_t peerId, uint32_t cookie);

 protected:
  void onTick() override;
  void onSocketBound() override;

 private:
  bool fromServer(const std::string& address, int port) const;
  bool isAnnounced(int32_t peerId);
  void announce(int32_t peerId);
  void noteKnownSender(const P2PPacket& p, const std::string& address, int port);
  void setPeerAddress(int32_t peerId, const std::string& address, int port, const char* what);

  void onRegisterDone(const P2PPacket& p, const std::string& address, int port);
  void onPunchRequest(const P2PPacket& p);
  void onPeerReady(const P2PPacket& p);
  void onRemoteReady(const P2PPacket& p, const std::string& address, int port);
  void onPeerAddress(const P2PPacket& p, const std::string& address, int port);
  void onPeerUnavailable(const P2PPacket& p);
  void onRegisterAgain();
  void onLanDetectRequest(const P2PPacket& p);
  void onLanDetect(const P2PPacket& p, const std::string& address, int port);
  void onRequest(const P2PPacket& p, const std::string& address, int port);
  void onData(const P2PPacket& p, const std::string& address, int port);
  void onAck(const P2PPacket& p, const std::string& address, int port);
  void onStop(const P2PPacket& p, const std::string& address, int port);
  void onCancel(const P2PPacket& p, const std::string& address, int port);
  // Removes the named session when its peer's address sent the packet.
  bool removeSendSessionFrom(const std::string& name, const std::string& address, int port);
  // Under registrationLock_.
  void registerLocked();
  void sendReceiverAck(bool periodic);
  // The server reports the peer gone: its transfers end.
  void endSendSessionsOf(int32_t peerId);
  // Under sendSessionsLock_: ends the transfer whose window has been full
  // and unacknowledged longest, when that is over kSilentFullWindowMs, to
  // make room for the request named; false when none qualifies.
  bool endSilentTransferLocked(const std::string& forRequest);
  int64_t nowMs() const { return clock_.nowMs(); }
  int mode();

  const std::string serverHost_;
  const int serverPort_;
  const int secondPort_;
  const uint32_t ownAddrId_;
  const int32_t sessionNumber_;
  const Timing timing_;
  const SteadyClock clock_;
  P2PClientSink defaultSink_;
  P2PClientSink* const sink_;

  // Every step of the registration (register, its answer, sign-off, index
  // change, the server's request to register again) runs whole under this
  // lock, whichever thread takes it: a register sent from the old socket in
  // the middle of an index change would otherwise have its answer taken, and
  // the client would believe itself registered while the new socket never
  // registers. The flags stay atomic for the lock-free reads (isRegistered,
  // the keep-alive tick). Taken before the socket's lock, never after.
  LinuxLock registrationLock_;
  std::atomic<bool> registered_{false};
  std::atomic<bool> registering_{false};
  std::atomic<bool> keepAliveEnabled_{false};
  std::atomic<bool> coneNat_{false};
  int64_t lastKeepAliveMs_ = 0;  // receive thread only
  int64_t lastAckMs_ = 0;        // receive thread only

  // Peers the server named to this end or that this end asked to connect
  // to; only they may send ready, LAN-detect and request packets. Under the
  // peers lock.
  std::set<int32_t> announced_;

  LinuxLock sendSessionsLock_;
  std::map<std::string, std::shared_ptr<P2PSendSession>> sendSessions_;

  // The receive session is replaced on the UI thread while the receive
  // thread writes into it: both hold this lock while they touch it.
  LinuxLock receiveLock_;
  std::unique_ptr<P2PReceiveSession> receive_;
};
