// The process-wide TCP link to the gateway: owns the socket, the receive,
// send and worker threads, the send queue, the upload list, the data channel
// and the registered play view. Threads: its own three, the UI thread
// (update, screens sending), and any thread that sends or uploads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/GuardedSocket.h"
#include "core/base/LinuxLock.h"
#include "core/base/StopSignal.h"
#include "core/base/TcpConnector.h"
#include "core/link/FileUploadReply.h"
#include "core/link/IPlayView.h"
#include "core/link/LinkFrames.h"
#include "core/link/LinuxNetConnect.h"
#include "core/link/LinuxNetLanSink.h"
#include "core/link/LinuxNetP2PSink.h"
#include "core/link/ReceiveDropLog.h"

class EventCustonServerFrame;
class LinuxUDP;
class P2PClient;

// 0 never connected, 1 connected, 2 closed or reconnect requested, 3 connecting.
enum ConnectState { CONNECT_NONE = 0, CONNECT_OK = 1, CONNECT_CLOSED = 2, CONNECT_CONNECTING = 3 };

struct UploadPendingEntry {
  int id = 0;
  std::string path;
  int status = 0;  // 0 waiting, 1 accepted, -1 refused
};

// Lock order. The twelve locks (hostLock_, stateLock_, recvIdleLock_,
// sendIdleLock_, queueLock_, seqLock_, uploadLock_, uploadIdLock_,
// playViewLock_, dataChannelLock_, resumeMutex_, neighboursLock_) are never
// nested: each guards one field group for a copy or an assignment, and a
// function takes one, lets go, then takes the next. Two may be held while a
// lock of another object is taken, never the other way round:
//   dataChannelLock_ -> the data channel's own locks and SessionState's
//                       (creating the channel and its first close);
//   neighboursLock_  -> the P2P client's and LAN endpoint's own locks and
//                       SessionState's (creating them).
// Apart from those two, SessionState's lock, the bus's, the socket's and the
// data channel's are taken with none of the link's held. No lock of the link
// is held while it calls the play view, a neighbour (P2P client, LAN
// endpoint), a hook or a listener: all of them may call back into the link,
// and the play view may sit on a decoder for a while.
class LinuxNetMgr {
 public:
  // Timing budgets; tests shorten them.
  struct Options {
    int reconnectPauseMs = 1000;         // after a close or a failed connect
    int sendIdleSleepMs = 100;           // send thread with nothing to do
    float heartbeatAfterSeconds = 3.0f;  // one 0xFE after this long without sending
    int workerPeriodMs = 1000;
    // The server's answer to an upload's announcement: 15 readings 1 s
    // apart, so 15 s at most without one; a reading comes at once when the
    // answer arrives (or the link stops), not at the end of its second.
    int uploadAckPolls = 15;
    int uploadAckPollMs = 1000;
    float networkCheckSeconds = 3.0f;
    bool startThreads = true;
    LinuxNetConnect::Options dataChannel;
    // The neighbours init() brings up. Port 0 binds an ephemeral port, so
    // tests running side by side do not compete for the fixed ones.
    int p2pServerPort = 9000;       // the rendezvous server's first port
    uint16_t p2pBasePort = 41527;   // the P2P socket binds this + index
    uint16_t lanPort = 6161;        // LAN datagrams
    ReceiveDropLog::Clock dropLogClock;  // empty: the steady clock
  };
  // The server may lower the silence time-out; below this floor a
  // heartbeat every 3 s would race the time-out and reconnect for ever.
  static constexpr int kMinSocketTimeout = 5;
  static constexpr int kReceiveBuffer = 16384;
  static constexpr int kSendBuffer = 131072;
  static constexpr int kUploadBlock = 1024;
  static constexpr int kMaxUploadBlocks = 65535;  // block numbers are 16-bit
  static constexpr int kMaxUploadId = 20000;

  static LinuxNetMgr* getInstance();
  static void destroyInstance();
  // The options the next getInstance builds the link with (tests shorten
  // the time-outs and move the LAN port off the fixed one).
  static void setInstanceOptions(const Options& options);

  explicit LinuxNetMgr(const Options& options);
  virtual ~LinuxNetMgr();
  LinuxNetMgr(const LinuxNetMgr&) = delete;
  LinuxNetMgr& operator=(const LinuxNetMgr&) = delete;

  virtual bool ConnectIpv4(const in_addr& address, uint16_t port);
  virtual bool ConnectIpv6(const in6_addr& address, uint16_t port);
  virtual bool ConnectHost(const std::string& host, uint16_t port);
  virtual void Close();
  virtual bool SendRaw(const void* bytes, size_t length);
  virtual void Start();
  virtual void update(float dt);
  virtual int getSocketTimeout() const;
  virtual void setSocketTimeout(int seconds);
  virtual int getHeartBeatTimeout() const;
  virtual void setHeartBeatTimeout(int seconds);

  // Start plus the neighbours: the LAN datagram endpoint now, and the P2P
  // client once a connect or login finds an address id. A link started
  // without init has neither.
  void init();
  // Joins every thread this link started (the data channel's, the P2P
  // client's and the LAN endpoint's included).
  void Stop();

  ConnectState GetConnectState() const;
  void requestReconnect(bool flag);
  bool isLoggedIn() const { return loggedIn_.load(); }
  std::string getServerHost() const;
  uint16_t getServerPort() const;
  std::string getLocalIp() const;
  bool isOverIpv6() const;
  void checkNetworkOnForeground(long secondsInBackground = -1);

  // Sending.
  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& payload, int mode, int target);
  bool sendFrameLogged(uint8_t cmd, uint8_t type, const std::string& payload, int* outSeq, int mode,
                       int target);
  // Nothing queued and no batch being written: every frame queued so far
  // has reached the socket or was dropped with a closed connection.
  bool isSendQueueFlushed() const;
  bool uploadFile(const std::string& path, int cameraId, int64_t startTime, int64_t endTime);
  // uploadFile, telling a refusal for good from a try that may succeed later.
  FileUploadReply offerFile(const std::string& path, int cameraId, int64_t startTime, int64_t endTime);
  void addUploadPending(UploadPendingEntry* entry);
  void removeUploadPending(int id);
  void setUploadStatus(int id, int status);

  // Data channel.
  void openDataChannel();
  void closeDataChannel();
  bool isDataChannelConnected() const;
  bool isDataChannelReady() const;
  LinuxNetConnect* dataChannel() const;

  // Video screen and P2P.
  // Registers the live view (empty: none). Never waits for a delivery, so a
  // view busy decoding cannot hold up the screen that replaces it. What it
  // guarantees: every delivery that begins after it returns sees the new
  // view; a delivery that took the old view's reference before may still
  // finish on it, and that reference keeps the old view alive until then
  // (its last holder, maybe a network thread, destroys it).
  void setPlayView(std::shared_ptr<IPlayView> view);
  // The registered view, counted (empty when none).
  std::shared_ptr<IPlayView> playView() const;
  // Runs fn with the registered view, holding its reference and no lock;
  // false when there is none.
  bool withPlayView(const std::function<void(IPlayView&)>& fn);
  int dispatchP2PMedia(const std::string& message);
  bool sendP2PFrame(int kind, const std::string& data);
  // The P2P client, when there is one (AccountData::setMode, link close).
  void setP2PIndex(int index);
  void stopP2P();
  bool hasP2PClient() const;

  // The LAN endpoint, when there is one; false otherwise.
  bool sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                      const std::string& address);
  bool broadcastLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload);
  // The LAN endpoint's bound port (0 while closed or absent).
  uint16_t lanBoundPort() const;

  // Hooks for the neighbours of the link; set them before Start.
  // After every successful connect, on the receive thread (P2P
  // registration, LAN socket family).
  void setConnectedHook(std::function<void(bool overIpv6)> hook) { connectedHook_ = std::move(hook); }
  // After every close, on the closing thread (P2P stop).
  void setClosedHook(std::function<void()> hook) { closedHook_ = std::move(hook); }
  // On the UI thread, before screens see a forced logout (code 3).
  void setSessionEndHook(std::function<void()> hook) { sessionEndHook_ = std::move(hook); }
  // The P2P client's send of one live message.
  void setP2PSender(std::function<bool(uint32_t requestKind, const std::string&)> sender) { p2pSender_ = std::move(sender); }
  // The platform's name of the current network ("" on this platform).
  void setNetworkIdentityHook(std::function<std::string()> hook) { networkIdentity_ = std::move(hook); }
  // Called after a foreground check closed the link.
  void setForegroundRestartHook(std::function<void()> hook) { foregroundRestart_ = std::move(hook); }
  // Called on the uploading thread when the service answers an upload's
  // announcement "yes", before its blocks are sent: what waits on the
  // service's word learns it then, not once a large file has gone whole.
  // May be set or cleared while the link runs; null: none.
  void setUploadAcceptedHook(std::function<void()> hook);
  // A job the 1 s worker runs on each pass (the device host's FTP server).
  // The link owns it: it is dropped after the worker is joined, so what it
  // captures may call the link until then. May be set while the link runs.
  void setWorkerStep(std::function<void()> step);

  // Receive side (receive thread).
  int Recv(char* buffer, int size);
  // True when any byte was accepted.
  bool parseFrames(const char* bytes, int size);
  void dispatchFrame(uint8_t mode, const std::string& body);

  // Counters for tests and logs; the connections made also tell a screen
  // that the link it waits on has connected anew.
  uint64_t connectCount() const { return connects_.load(); }
  uint64_t bytesReceived() const { return bytesReceived_.load(); }

 private:
  void receiveLoop();
  void sendLoop();
  void wakeSender();
  bool waitForSendWork(int ms);
  void workerLoop();
  void updateHubFtpUrl();
  bool connectAddress(const TcpConnector::Address& address);
  void afterConnect();
  void setResuming(bool resuming);
  void waitUntilResumed();
  // Creates the P2P client when there is none and the address id is known,
  // else asks it to register again (after a connect or a login).
  void resumeP2P();
  // Run fn on the neighbour with no lock held, holding a reference that
  // Stop waits for; false when there is none.
  bool withP2P(const std::function<void(P2PClient&)>& fn);
  bool withLan(const std::function<void(LinuxUDP&)>& fn) const;
  // Under neighboursLock_: only Stop's own references are left.
  bool neighboursIdle(const std::shared_ptr<P2PClient>& p2p, const std::shared_ptr<LinuxUDP>& lan) const;
  void closeOnReceiveThread();
  bool onReceiveThread() const;
  void askReconnect();
  bool buildFrame(uint8_t cmd, uint8_t type, const std::string& payload, int mode, int target,
                  uint32_t* seq, std::string* frame);
  uint32_t takeSequence();
  bool writeNow(const std::string& frame);
  void onPreDispatch(EventCustonServerFrame* frame);
  int takeUploadId();
  // The entry's status once the server has answered, the readings are spent
  // or the link stops (0: no answer).
  int awaitUploadAnswer(const UploadPendingEntry& entry);

  Options options_;
  std::atomic<int> heartBeatTimeout_{5};

  mutable LinuxLock hostLock_;  // host_, port_, localAddress_, overIpv6_
  std::string host_;
  uint16_t port_ = 0;
  std::string localAddress_;
  bool overIpv6_ = false;

  GuardedSocket socket_;
  LinkFrames frames_;  // receive side: receive thread only

  mutable LinuxLock stateLock_;  // state_, reconnectRequested_
  ConnectState state_ = CONNECT_NONE;
  bool reconnectRequested_ = false;

  LinuxLock recvIdleLock_;
  float recvIdle_ = 0;
  LinuxLock sendIdleLock_;
  float sendIdle_ = 0;
  float networkCheckTimer_ = 0;  // UI thread only
  std::string networkIdentity;   // UI thread only

  mutable LinuxLock queueLock_;  // sendQueue_, framesInFlight_
  std::vector<std::string> sendQueue_;
  size_t framesInFlight_ = 0;  // taken by the send thread, not yet written
  LinuxLock seqLock_;
  uint32_t sequence_ = 0;

  LinuxLock uploadLock_;  // uploads_ and their entries' status
  std::vector<UploadPendingEntry*> uploads_;
  // Told when an entry's status is set, and when the link stops.
  std::condition_variable_any uploadAnswered_;
  LinuxLock uploadIdLock_;
  int uploadId_ = 1;
  // A shortage of descriptors is said once, not at every file it stops.
  std::atomic<bool> openShortSaid_{false};

  mutable LinuxLock playViewLock_;  // playView_; never held while calling it
  std::shared_ptr<IPlayView> playView_;

  mutable LinuxLock dataChannelLock_;  // the pointer; the channel locks itself
  std::unique_ptr<LinuxNetConnect> dataChannel_;

  // From a fresh connect until the relogin is queued, other threads' sends
  // wait: an encrypted frame ahead of the relogin cannot be opened by the
  // server on the new connection.
  std::mutex resumeMutex_;
  std::condition_variable resumed_;
  bool resuming_ = false;

  // The neighbours: created by init/resumeP2P under this lock, called from
  // every thread through a reference taken under it and dropped under it
  // (so use_count read under it is exact). Stop waits for those references
  // to go, then destroys the neighbours on its own thread: a neighbour's
  // destructor joins its threads, which must never happen on one of them.
  mutable LinuxLock neighboursLock_;
  mutable std::condition_variable_any neighboursReleased_;
  bool neighbours_ = false;
  std::shared_ptr<P2PClient> p2p_;
  std::shared_ptr<LinuxUDP> lan_;
  LinuxNetP2PSink p2pSink_{this};
  LinuxNetLanSink lanSink_{this};

  std::atomic<bool> loggedIn_{false};
  std::atomic<uint64_t> connects_{0};
  std::atomic<uint64_t> bytesReceived_{0};

  std::function<void(bool)> connectedHook_;
  std::function<void()> closedHook_;
  std::function<void()> sessionEndHook_;
  std::function<bool(uint32_t requestKind, const std::string&)> p2pSender_;
  std::function<std::string()> networkIdentity_;
  std::function<void()> foregroundRestart_;
  mutable LinuxLock uploadAcceptedLock_;  // the pointer; never held while it runs
  std::shared_ptr<std::function<void()>> uploadAccepted_;
  mutable LinuxLock workerStepLock_;  // the pointer; never held while it runs
  std::shared_ptr<std::function<void()>> workerStep_;

  StopSignal stop_;
  // Wakes the send thread when a frame is queued (or the link stops).
  std::mutex sendWakeMutex_;  // sendWanted_
  std::condition_variable sendWake_;
  bool sendWanted_ = false;
  std::atomic<bool> running_{false};
  std::thread receiveThread_;
  std::thread sendThread_;
  std::thread workerThread_;
  std::atomic<std::thread::id> receiveThreadId_{};
};
