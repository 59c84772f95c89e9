// The data channel: a second TCP link to the gateway for relayed media. Owns
// its socket, pending bytes, login state and its receive and send threads;
// the UI thread ticks it, any thread may send on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "core/base/GuardedSocket.h"
#include "core/base/LinuxLock.h"
#include "core/base/StopSignal.h"
#include "core/base/TcpConnector.h"
#include "core/link/LinkFrames.h"
#include "core/link/ReceiveDropLog.h"

class LinuxNetMgr;

class LinuxNetConnect {
 public:
  // Timing budgets; tests shorten them.
  struct Options {
    int receiveTimeoutMs = 3000;  // a receive returns at least this often
    int idleSleepMs = 1000;       // closed or not connected
    int sendLoopMs = 10;
    float heartbeatSeconds = 4.0f;
    int silenceSeconds = 20;      // closed after more than this without an accepted byte
    ReceiveDropLog::Clock dropLogClock;  // empty: the steady clock
  };
  static constexpr int kReceiveBuffer = 65536;
  static constexpr int kSendBuffer = 8192;
  static constexpr int kReadChunk = 16384;

  // 1 connected, 2 closed, 3 connecting, 4 connect failed.
  enum State { STATE_NONE = 0, STATE_CONNECTED = 1, STATE_CLOSED = 2, STATE_CONNECTING = 3, STATE_FAILED = 4 };

  LinuxNetConnect(LinuxNetMgr* owner, const Options& options);
  virtual ~LinuxNetConnect();
  LinuxNetConnect(const LinuxNetConnect&) = delete;
  LinuxNetConnect& operator=(const LinuxNetConnect&) = delete;

  virtual bool ConnectIpv4(const in_addr& address, uint16_t port);
  virtual bool ConnectIpv6(const in6_addr& address, uint16_t port);
  virtual bool ConnectHost(const std::string& host, uint16_t port);
  virtual bool Connect(uint32_t ipv4HostOrder, uint16_t port);
  virtual void update(float dt);
  virtual bool SendRaw(const void* bytes, size_t length);
  virtual void Start();
  virtual void Close();
  virtual std::string getHost() const;
  virtual void setHost(const std::string& host);
  virtual int getPort() const;
  virtual void setPort(int port);

  void Stop();
  void resetClosedFlag();
  int getState() const;
  bool isLoggedIn() const;
  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& payload, int mode, int target);

  int Recv(char* buffer, int size);
  // True when any byte was accepted.
  bool parseFrames(const char* bytes, int size);
  void dispatchFrame(const std::string& body);
  // For tests and logs.
  uint64_t bytesReceived() const { return bytesReceived_.load(); }

 private:
  void receiveLoop();
  void sendLoop();
  bool connectAddress(const TcpConnector::Address& address);
  bool sessionReady() const;
  bool sendLogin();
  void closeOnReceiveThread(bool markClosed);
  bool onReceiveThread() const;
  void handleRelayedMedia(const std::string& payload, uint32_t seq, int sender, int target, uint8_t type);
  // Whether a unit (keyUnit) or chunk of the camera's relayed chain may go
  // to the play view; notes the chain as carried by this connection.
  bool continuesChain(uint32_t cameraId, bool keyUnit);
  void handleLoginReply(uint8_t cmd, const std::string& payload);

  LinuxNetMgr* owner_;
  Options options_;

  mutable LinuxLock hostLock_;
  std::string host_;
  int port_ = 0;

  GuardedSocket socket_;
  LinkFrames frames_;        // receive side: receive thread only
  bool overIpv6_ = false;    // receive thread only
  // Receive thread only: the cameras whose relayed chain this connection
  // brought to the play view, and those whose chain an earlier connection
  // brought and took part of with it (their chunks wait for a key unit).
  // Both hold only cameras a play view showed.
  std::set<uint32_t> chainsCarried_;
  std::set<uint32_t> chainsCut_;

  mutable LinuxLock stateLock_;  // state_, loggedIn_, loginSent_, closed_, socketStale_
  int state_ = STATE_NONE;
  bool loggedIn_ = false;
  bool loginSent_ = false;
  bool closed_ = false;
  bool socketStale_ = false;  // shut down by another thread, not yet released

  LinuxLock recvIdleLock_;
  float recvIdle_ = 0;
  LinuxLock sendIdleLock_;
  float sendIdle_ = 0;
  LinuxLock seqLock_;
  uint32_t sequence_ = 0;

  StopSignal stop_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> bytesReceived_{0};
  std::thread receiveThread_;
  std::thread sendThread_;
  std::atomic<std::thread::id> receiveThreadId_{};
};
