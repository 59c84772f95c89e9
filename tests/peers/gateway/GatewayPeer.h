// The stand-in gateway server: owns the gateway and account-server
// listeners, every client connection, the server key and the address-id
// registry. One I/O thread does all socket work and runs the handlers;
// tests call the hooks from their own thread (everything under one lock).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/AddrIdRegistry.h"
#include "gateway/PeerCodec.h"
#include "gateway/PeerCrypto.h"

namespace gatewaypeer {

struct PeerOptions {
  std::string bindAddress = "127.0.0.1";  // loopback only: "127.0.0.1" or "::1"
  uint16_t port = 0;                      // 0 picks a free port
  uint16_t accountPort = 0;               // the switched-to account server
  std::string stateDir;                   // server key and address ids live here
  int heartbeatMs = 5000;                 // 0xFE to every client this often
  bool plainReplies = false;              // answer in 0xFD even with a session key
  bool dumpTraffic = false;               // one line per frame on stderr, secrets hidden
  // Relayed media (84) is kept in received() like every other frame; a run
  // of many minutes turns it off, or the kept frames grow with the stream.
  bool keepRelayedMedia = true;
  // Upload blocks (67 past the announcement) likewise: a run that sends
  // hundreds of megabytes turns them off.
  bool keepUploadBlocks = true;
  // The service slow to take the first upload: its announcement is answered
  // "yes" at once, then that connection is not read for this long, so the
  // file's blocks wait in a small receive buffer and the sender's offer
  // lasts as long. 0: read at once.
  int firstUploadStallMs = 0;
};

struct ConnInfo {
  int id = 0;
  bool accountServer = false;  // accepted on the second listener
  bool dataChannel = false;
  bool dataLoggedIn = false;
  int addrId = 0;
  int userId = 0;
  std::string socketId;
  uint64_t heartbeatsIn = 0;
};

struct PeerStats {
  uint64_t accepted = 0;
  uint64_t routed = 0;     // frames passed on to another client
  uint64_t unroutable = 0; // addressed to a client that is not connected
  uint64_t framesIn = 0;
  uint64_t rejected = 0;
  // Media (84) from a connection whose data-channel login had not completed:
  // dropped, as the service does.
  uint64_t mediaBeforeLogin = 0;
  std::map<std::string, uint64_t> rejectedBy;
};

class GatewayPeer {
 public:
  using Handler = std::function<void(GatewayPeer& peer, const PeerFrame& frame)>;

  explicit GatewayPeer(PeerOptions options);
  ~GatewayPeer();
  GatewayPeer(const GatewayPeer&) = delete;
  GatewayPeer& operator=(const GatewayPeer&) = delete;

  bool start();
  void stop();

  uint16_t port() const { return port_; }
  uint16_t accountPort() const { return accountPort_; }
  // The address both listeners are bound to (set before start, never changed).
  const std::string& bindAddress() const { return options_.bindAddress; }
  const std::string& publicKeyPem() const { return rsa_->publicKeyPem(); }

  // Handlers run on the I/O thread, one command each; a later call replaces.
  void setHandler(uint8_t cmd, Handler handler);
  // The handler of a command now (empty when none), so a later one can pass
  // on what it does not answer itself.
  Handler handler(uint8_t cmd) const;
  // A device of the account played by the stand-in: every frame addressed
  // to that address id reaches the handler instead of being routed.
  void setDeviceHandler(int addrId, Handler handler);
  // One more part of the device at that address (the account's hub is its
  // Z-Wave controller, its recordings' keeper and its own settings): every
  // part sees each frame and answers only its own commands.
  void addDeviceHandler(int addrId, Handler handler);

  // Same command, type 1, the request's sequence echoed, from the server
  // (-1) to the requester; under the connection's session key once it has one.
  void reply(const PeerFrame& request, const std::string& payload);
  void pushFrame(int connId, uint8_t cmd, uint8_t type, const std::string& payload,
                 int32_t sender = -1, uint32_t seq = 0);
  void pushRaw(int connId, const std::string& bytes);
  // Routing between clients: one frame to every live connection of that
  // address id (its data channels when dataChannel is set), plain or under
  // the receiver's session key (plain while it has none). False when no
  // such connection is up.
  bool sendToAddr(int addrId, uint8_t cmd, uint8_t type, const std::string& payload, int32_t sender,
                  bool dataChannel, bool plain, uint32_t seq = 0);
  // reset: an abortive close (RST) instead of an orderly one.
  void dropConnection(int connId, bool reset = false);
  void setSilent(bool silent);
  void setReplyDelayMs(int ms);
  // While held, frames to clients wait in their queues (heartbeats too), so
  // a test sees what a screen shows before the answer to its request; on
  // release they go out in order.
  void holdReplies(bool held);

  // Login handlers bind a session to their connection: the token becomes
  // the connection's AES key and the returned socket id lets a data channel
  // join the session.
  std::string bindSession(int connId, int userId, const std::string& tokenHex);
  void setSessionKey(int connId, const std::string& key);
  int assignAddrId();
  bool isKnownAddrId(int id);

  std::vector<ConnInfo> connections() const;
  size_t receivedCount() const;
  std::vector<PeerFrame> received() const;
  // Waits for a received frame at index >= from that matches.
  bool waitForFrame(const std::function<bool(const PeerFrame&)>& match, int timeoutMs,
                    PeerFrame* out = nullptr, size_t from = 0);
  // Waits until the count of open connections satisfies the predicate.
  bool waitForConnections(const std::function<bool(const std::vector<ConnInfo>&)>& match, int timeoutMs);
  PeerStats stats() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Outgoing {
    Clock::time_point due;
    std::string bytes;
  };
  struct Conn {
    int fd = -1;
    ConnInfo info;
    PeerCodec codec;
    std::string sessionKey;
    std::string token;  // hex, for the data-channel login
    std::deque<Outgoing> outbox;
    std::string wbuf;
    Clock::time_point lastHeartbeat;
    bool dropRequested = false;
    bool resetRequested = false;
    bool paused = false;  // bytes held until a login's handler has run
    Clock::time_point readsFrom;  // not read before (firstUploadStallMs)
  };

  void run();
  void acceptOn(int listener, bool accountServer);
  void readFrom(Conn& conn, std::vector<PeerFrame>* frames);
  void feedConn(Conn& conn, const std::string& bytes, std::vector<PeerFrame>* frames);
  void resumePaused(std::vector<PeerFrame>* frames);
  void flush(Conn& conn, Clock::time_point now);
  void closeConn(int id);
  void wake();
  void record(const PeerFrame& frame);
  void handle(const PeerFrame& frame);
  bool route(const PeerFrame& frame);
  void handleDataLogin(const PeerFrame& frame);
  void handleUpload(const PeerFrame& frame);
  void queueFrame(Conn& conn, uint8_t cmd, uint8_t type, const std::string& payload, int32_t sender,
                  int32_t target, uint32_t seq, bool plain = false);
  void dump(const PeerFrame& frame, const char* direction) const;
  int openListener(uint16_t port, uint16_t* bound);

  PeerOptions options_;
  std::unique_ptr<PeerRsaKey> rsa_;
  uint16_t port_ = 0;
  uint16_t accountPort_ = 0;
  int listener_ = -1;
  int accountListener_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<bool> running_{false};

  mutable std::mutex mutex_;  // everything below
  std::condition_variable changed_;
  std::map<int, std::unique_ptr<Conn>> conns_;
  int nextConnId_ = 1;
  int nextSocketId_ = 1;
  std::map<uint8_t, Handler> handlers_;
  std::map<int, std::vector<Handler>> deviceHandlers_;
  std::vector<PeerFrame> received_;
  PeerStats stats_;
  AddrIdRegistry addrIds_;
  bool silent_ = false;
  int replyDelayMs_ = 0;
  bool held_ = false;
  bool uploadStalled_ = false;  // the first upload's stall has begun
};

}  // namespace gatewaypeer
