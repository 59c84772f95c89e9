#include "core/link/LinuxNetMgr.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include <json/json.h>

#include "cocos2d.h"
#include "core/base/AccountMode.h"
#include "core/base/ByteOrder.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/lan/LinuxUDP.h"
#include "core/link/FrameBodyHeader.h"
#include "core/link/GatewayFrame.h"
#include "core/link/LinkError.h"
#include "core/link/LinuxNetConnect.h"
#include "core/link/SessionState.h"
#include "core/p2p/P2PClient.h"

namespace {

LinuxNetMgr* gInstance = nullptr;

LinuxNetMgr::Options& instanceOptions() {
  static LinuxNetMgr::Options options;
  return options;
}

bool isServerSender(const FrameBodyHeader& header) { return header.sender == GatewayFrame::kServerAddrId; }

void postToBus(uint8_t mode, const FrameBodyHeader& h, const std::string& payload) {
  abm::EventCustonListenerManager::getInstance()->postFrame(mode, static_cast<int>(h.seq), h.sender, h.target,
                                                           h.cmd, h.type, payload);
}

std::string be16(int value) {
  std::string out;
  byteorder::appendBE16(out, static_cast<uint16_t>(value));
  return out;
}

}  // namespace

LinuxNetMgr* LinuxNetMgr::getInstance() {
  if (!gInstance) {
    gInstance = new LinuxNetMgr(instanceOptions());
    gInstance->init();
  }
  return gInstance;
}

void LinuxNetMgr::setInstanceOptions(const Options& options) { instanceOptions() = options; }

void LinuxNetMgr::destroyInstance() {
  delete gInstance;
  gInstance = nullptr;
}

LinuxNetMgr::LinuxNetMgr(const Options& options) : options_(options), frames_("gateway", options.dropLogClock) {
  networkIdentity_ = [] { return std::string(); };
  abm::EventCustonListenerManager::getInstance()->addPreDispatchHook(
      this, [this](EventCustonServerFrame* frame) { onPreDispatch(frame); });
}

LinuxNetMgr::~LinuxNetMgr() {
  Stop();
  // After the worker's join, while every part of the link is still alive:
  // the step's threads may be calling the link.
  setWorkerStep(nullptr);
  abm::EventCustonListenerManager::getInstance()->removePreDispatchHook(this);
}

void LinuxNetMgr::Start() {
  if (running_.exchange(true)) return;
  stop_.reset();
  socket_.allowAgain();
  networkIdentity = networkIdentity_();
  if (!options_.startThreads) return;
  receiveThread_ = std::thread([this] { receiveLoop(); });
  sendThread_ = std::thread([this] { sendLoop(); });
  workerThread_ = std::thread([this] { workerLoop(); });
}

void LinuxNetMgr::init() {
  // The bus exists before any thread posts to it.
  abm::EventCustonListenerManager::getInstance();
  bool created = false;
  {
    ScopedLock guard(neighboursLock_);
    neighbours_ = true;
    if (!lan_) {
      lan_ = std::make_shared<LinuxUDP>(&lanSink_, options_.lanPort);
      created = true;
    }
  }
  // Started with no lock held: its threads call back into this link.
  if (created) {
    withLan([](LinuxUDP& lan) {
      if (!lan.start()) cocos2d::log("gateway: the LAN endpoint did not start");
    });
  }
  // Only now: the first connect and login create the P2P client only when
  // they find the neighbours wanted, and nothing asks again until the next.
  Start();
}

void LinuxNetMgr::Stop() {
  running_ = false;
  stop_.request();
  wakeSender();
  {
    // Taken so that an upload between its last look and its wait cannot
    // miss the notice: it gives up on the server's answer at once.
    ScopedLock guard(uploadLock_);
  }
  uploadAnswered_.notify_all();
  socket_.shutdownForGood();  // a receive blocked without a time-out returns
  for (std::thread* t : {&receiveThread_, &sendThread_, &workerThread_}) {
    if (t->joinable()) t->join();
  }
  LinuxNetConnect* channel = dataChannel();
  if (channel) channel->Stop();
  socket_.closeNow();
  std::shared_ptr<P2PClient> p2p;
  std::shared_ptr<LinuxUDP> lan;
  {
    std::unique_lock<LinuxLock> lock(neighboursLock_);
    neighbours_ = false;
    p2p = std::move(p2p_);
    lan = std::move(lan_);
    neighboursReleased_.wait(lock, [&] { return neighboursIdle(p2p, lan); });
  }
  // Their threads call back into this link: joined with no lock held.
  p2p.reset();
  lan.reset();
}

bool LinuxNetMgr::neighboursIdle(const std::shared_ptr<P2PClient>& p2p,
                                 const std::shared_ptr<LinuxUDP>& lan) const {
  ORV_ASSERT_HELD(neighboursLock_);
  return (!p2p || p2p.use_count() == 1) && (!lan || lan.use_count() == 1);
}

bool LinuxNetMgr::withP2P(const std::function<void(P2PClient&)>& fn) {
  std::shared_ptr<P2PClient> p2p;
  {
    ScopedLock guard(neighboursLock_);
    p2p = p2p_;
  }
  if (!p2p) return false;
  fn(*p2p);
  {
    ScopedLock guard(neighboursLock_);
    p2p.reset();
  }
  neighboursReleased_.notify_all();
  return true;
}

bool LinuxNetMgr::withLan(const std::function<void(LinuxUDP&)>& fn) const {
  std::shared_ptr<LinuxUDP> lan;
  {
    ScopedLock guard(neighboursLock_);
    lan = lan_;
  }
  if (!lan) return false;
  fn(*lan);
  {
    ScopedLock guard(neighboursLock_);
    lan.reset();
  }
  neighboursReleased_.notify_all();
  return true;
}

bool LinuxNetMgr::onReceiveThread() const { return std::this_thread::get_id() == receiveThreadId_.load(); }

// ---- Connection -------------------------------------------------------------

bool LinuxNetMgr::ConnectHost(const std::string& host, uint16_t port) {
  {
    ScopedLock guard(stateLock_);
    state_ = CONNECT_CONNECTING;
  }
  {
    ScopedLock guard(hostLock_);
    host_ = host;
    port_ = port;
  }
  std::vector<TcpConnector::Address> addresses;
  if (!TcpConnector::resolve(host, port, &addresses)) {
    SessionSnapshot s = SessionState::getInstance()->get();
    if (host != s.defaultServerHost || s.defaultServerIp.empty() || s.defaultServerIp == host) return false;
    cocos2d::log("gateway: %s does not resolve, using the fallback address", host.c_str());
    SessionState::getInstance()->update([&](SessionSnapshot& w) { w.serverHost = s.defaultServerIp; });
    return ConnectHost(s.defaultServerIp, port);
  }
  for (const TcpConnector::Address& address : addresses) {
    if (connectAddress(address)) return true;
  }
  return false;
}

bool LinuxNetMgr::ConnectIpv4(const in_addr& address, uint16_t port) {
  return connectAddress(TcpConnector::ipv4(address, port));
}

bool LinuxNetMgr::ConnectIpv6(const in6_addr& address, uint16_t port) {
  return connectAddress(TcpConnector::ipv6(address, port));
}

bool LinuxNetMgr::connectAddress(const TcpConnector::Address& address) {
  if (socket_.isOpen()) Close();
  TcpConnector::SocketOptions options;
  options.receiveBuffer = kReceiveBuffer;
  options.sendBuffer = kSendBuffer;
  // An upload's blocks and the next upload's announcement follow the
  // service's answer: held back behind its delayed acknowledgement, each
  // recording of a backlog would wait 40 ms for nothing.
  options.noDelay = true;
  SOCKET fd = TcpConnector::connectTo(address, options);
  if (fd == INVALID_SOCKET) {
    ScopedLock guard(stateLock_);
    state_ = CONNECT_CLOSED;
    return false;
  }
  if (onReceiveThread()) setResuming(true);
  socket_.adopt(fd);
  {
    ScopedLock guard(hostLock_);
    localAddress_ = TcpConnector::localAddress(fd);
    overIpv6_ = address.family == AF_INET6;
  }
  // Counted before the state says connected: whoever sees the link up sees
  // this connection in the count.
  ++connects_;
  {
    ScopedLock guard(stateLock_);
    state_ = CONNECT_OK;
    reconnectRequested_ = false;
  }
  return true;
}

void LinuxNetMgr::Close() {
  if (onReceiveThread() || !running_) {
    closeOnReceiveThread();
    return;
  }
  // Another thread must not touch what the receive thread is working on:
  // it asks for the reconnect and wakes the receive, which cleans up.
  {
    ScopedLock guard(stateLock_);
    reconnectRequested_ = true;
    state_ = CONNECT_CLOSED;
  }
  loggedIn_ = false;
  socket_.shutdownNow();
}

void LinuxNetMgr::closeOnReceiveThread() {
  {
    ScopedLock guard(recvIdleLock_);
    recvIdle_ = 0;
  }
  setResuming(false);
  if (!socket_.isOpen()) return;
  socket_.closeNow();
  {
    ScopedLock guard(stateLock_);
    reconnectRequested_ = false;
    state_ = CONNECT_CLOSED;
  }
  loggedIn_ = false;
  frames_.close();
  {
    ScopedLock guard(queueLock_);
    sendQueue_.clear();
  }
  {
    ScopedLock guard(sendIdleLock_);
    sendIdle_ = 0;
  }
  {
    ScopedLock guard(hostLock_);
    host_.clear();
    port_ = 0;
  }
  SessionState::getInstance()->update([](SessionSnapshot& s) { s.socketId.clear(); });
  stopP2P();
  if (closedHook_) closedHook_();
  closeDataChannel();
}

ConnectState LinuxNetMgr::GetConnectState() const {
  ScopedLock guard(stateLock_);
  return state_;
}

void LinuxNetMgr::requestReconnect(bool flag) {
  {
    ScopedLock guard(stateLock_);
    if (state_ != CONNECT_OK) return;
    reconnectRequested_ = flag;
    state_ = CONNECT_CLOSED;
  }
  // The receive blocks without a time-out: wake it so it sees the request.
  if (flag) socket_.shutdownNow();
}

void LinuxNetMgr::askReconnect() { requestReconnect(true); }

std::string LinuxNetMgr::getServerHost() const {
  ScopedLock guard(hostLock_);
  return host_;
}

uint16_t LinuxNetMgr::getServerPort() const {
  ScopedLock guard(hostLock_);
  return port_;
}

std::string LinuxNetMgr::getLocalIp() const {
  ScopedLock guard(hostLock_);
  return localAddress_;
}

bool LinuxNetMgr::isOverIpv6() const {
  ScopedLock guard(hostLock_);
  return overIpv6_;
}

int LinuxNetMgr::getSocketTimeout() const { return SessionState::getInstance()->get().socketTimeout; }

void LinuxNetMgr::setSocketTimeout(int seconds) {
  int value = std::max(seconds, kMinSocketTimeout);
  SessionState::getInstance()->update([value](SessionSnapshot& s) { s.socketTimeout = value; });
}

int LinuxNetMgr::getHeartBeatTimeout() const { return heartBeatTimeout_.load(); }
void LinuxNetMgr::setHeartBeatTimeout(int seconds) { heartBeatTimeout_ = seconds; }

// ---- Receive thread ---------------------------------------------------------

void LinuxNetMgr::receiveLoop() {
  receiveThreadId_ = std::this_thread::get_id();
  std::vector<char> buffer(kReceiveBuffer);
  while (running_) {
    int n = Recv(buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0) {
      bytesReceived_ += static_cast<uint64_t>(n);
      if (parseFrames(buffer.data(), n)) {
        ScopedLock guard(recvIdleLock_);
        recvIdle_ = 0;
      }
      continue;
    }
    // Closed or not connected: pause before the next connect so a server
    // that accepts and drops at once is not hammered.
    if (n == 0 && !stop_.sleepFor(options_.reconnectPauseMs)) break;
  }
  closeOnReceiveThread();
}

int LinuxNetMgr::Recv(char* buffer, int size) {
  bool reconnect;
  {
    ScopedLock guard(stateLock_);
    reconnect = reconnectRequested_;
  }
  if (reconnect) {
    closeOnReceiveThread();
    if (!stop_.sleepFor(options_.reconnectPauseMs)) return 0;
  }
  if (!socket_.isOpen()) {
    if (!running_) return 0;
    SessionSnapshot s = SessionState::getInstance()->get();
    bool connected = ConnectHost(s.serverHost, s.serverPort);
    if (!connected && s.serverHost == s.defaultServerHost && !s.defaultServerIp.empty()) {
      SessionState::getInstance()->update([&](SessionSnapshot& w) { w.serverHost = s.defaultServerIp; });
      connected = ConnectHost(s.defaultServerIp, s.serverPort);
    }
    if (!connected) return 0;
    // Whichever address got us connected, the session is resumed at once.
    afterConnect();
  }
  ssize_t n = recv(socket_.receiveHandle(), buffer, static_cast<size_t>(size), 0);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && wsaIsRetryable(WSAGetLastError())) return -1;
  // 0 is the peer's orderly close (or our own shutdown): same as an error.
  closeOnReceiveThread();
  return 0;
}

void LinuxNetMgr::afterConnect() {
  SessionSnapshot s = SessionState::getInstance()->get();
  if (!s.token.empty()) {
    Json::Value relogin;
    relogin["publicKey"] = s.devicePublicKey;
    relogin["userId"] = s.sessionUserId;
    relogin["mode"] = s.mode;
    relogin["token"] = bytesToHexString(s.aesKey);
    if (!sendFrame(FRAME_CMD_USER_RELOGIN, FRAME_CMD_REQ, jsonToString(relogin), GatewayFrame::kModeRsa,
                   GatewayFrame::kServerAddrId)) {
      cocos2d::log("gateway: relogin not sent (server key or address id unknown)");
    }
  }
  resumeP2P();
  // The LAN endpoint reopens in the family the link now uses.
  bool overIpv6 = isOverIpv6();
  withLan([overIpv6](LinuxUDP& lan) {
    if (lan.isIpv6Mode() != overIpv6) lan.closeSockets();
  });
  if (connectedHook_) connectedHook_(isOverIpv6());
  setResuming(false);
}

// A close signs the client off at the rendezvous server, and nothing there
// asks it back: every connect and every accepted login registers it again.
void LinuxNetMgr::resumeP2P() {
  SessionSnapshot s = SessionState::getInstance()->get();
  if (s.ownAddrId == 0) return;
  if (withP2P([](P2PClient& p2p) { p2p.requestRegister(); })) return;
  if (s.defaultServerIp.empty()) return;
  // A camera PC uses the second port from the start (setMode may have
  // come before there was a client to tell).
  uint8_t index = s.mode == kModeCamera ? 1 : 0;
  ScopedLock guard(neighboursLock_);
  // Made under the lock so two threads resuming at once make one client;
  // a client another thread made meanwhile registers by itself.
  if (!neighbours_ || p2p_) return;
  p2p_ = std::make_shared<P2PClient>(s.defaultServerIp, options_.p2pServerPort, index,
                                     static_cast<uint32_t>(s.ownAddrId), &p2pSink_, options_.p2pBasePort);
}

void LinuxNetMgr::setResuming(bool resuming) {
  {
    std::lock_guard<std::mutex> guard(resumeMutex_);
    resuming_ = resuming;
  }
  if (!resuming) resumed_.notify_all();
}

// The relogin is built and queued right after the connect; the wait is
// bounded all the same so a sender never hangs on a stuck receive thread.
void LinuxNetMgr::waitUntilResumed() {
  if (onReceiveThread()) return;
  std::unique_lock<std::mutex> lock(resumeMutex_);
  resumed_.wait_for(lock, std::chrono::seconds(5), [this] { return !resuming_; });
}

bool LinuxNetMgr::parseFrames(const char* bytes, int size) {
  return frames_.receive(bytes, static_cast<size_t>(size),
                         [this](uint8_t mode, const std::string& body) { dispatchFrame(mode, body); });
}

void LinuxNetMgr::dispatchFrame(uint8_t mode, const std::string& body) {
  if (mode != GatewayFrame::kModePlain && mode != GatewayFrame::kModeAes && mode != GatewayFrame::kModeRsa) return;
  FrameBodyHeader h;
  if (!FrameBodyHeader::parse(body, &h)) return;
  std::string payload = FrameBodyHeader::payloadOf(body);
  switch (h.cmd) {
    case FRAME_CMD_CAMERA_CHANNEL_PACKET:
      postToBus(mode, h, payload);
      return;
    case FRAME_CMD_FILE_UPLOAD: {
      Json::Value ack = stringToJson(payload);
      if (!isServerSender(h) || !ack.isObject() || !ack["sequence"].isInt() || ack["sequence"].asInt() != 0) return;
      if (!ack["fileId"].isInt()) return;
      setUploadStatus(ack["fileId"].asInt(), jsonfields::isStatusOk(ack) ? 1 : -1);
      return;
    }
    case FRAME_CMD_NET_ERROR:
    case FRAME_CMD_SOCIAL_LOGIN:
    case FRAME_CMD_USER_LOGIN:
    case FRAME_CMD_USER_RELOGIN: {
      Json::Value value = stringToJson(payload);
      // These end or start the session: only the server itself may send them.
      if (!value.isObject() || !isServerSender(h)) return;
      if (h.cmd != FRAME_CMD_NET_ERROR && jsonfields::isStatusOk(value)) {
        loggedIn_ = true;
        resumeP2P();
      }
      postToBus(mode, h, payload);
      return;
    }
    default:
      postToBus(mode, h, payload);
  }
}

// UI thread, before any screen sees the frame.
void LinuxNetMgr::onPreDispatch(EventCustonServerFrame* frame) {
  if (frame->getSender() != GatewayFrame::kServerAddrId) return;
  uint8_t cmd = frame->getCmd();
  if (cmd == FRAME_CMD_NET_ERROR) {
    Json::Value value = stringToJson(frame->getBody());
    if (!value.isObject() || !value["code"].isInt() || value["code"].asInt() != LinkError::kSessionEnded) return;
    if (sessionEndHook_) {
      sessionEndHook_();
    } else {
      SessionState::getInstance()->update([](SessionSnapshot& s) {
        s.token.clear();
        s.mode = kModeSignedOut;
      });
    }
    return;
  }
  if (cmd == FRAME_CMD_SOCIAL_LOGIN || cmd == FRAME_CMD_USER_LOGIN || cmd == FRAME_CMD_USER_RELOGIN) {
    Json::Value value = stringToJson(frame->getBody());
    if (jsonfields::isStatusOk(value)) openDataChannel();
  }
}

// ---- Idle and network checks (UI thread) --------------------------------------

void LinuxNetMgr::update(float dt) {
  int idleSeconds = 0;
  if (socket_.isOpen()) {
    {
      ScopedLock guard(recvIdleLock_);
      recvIdle_ += dt;
      idleSeconds = static_cast<int>(recvIdle_);
    }
    ScopedLock guard(sendIdleLock_);
    sendIdle_ += dt;
  }
  networkCheckTimer_ += dt;
  if (networkCheckTimer_ > options_.networkCheckSeconds) {
    networkCheckTimer_ = 0;
    std::string identity = networkIdentity_();
    if (identity != networkIdentity) {
      networkIdentity = identity;
      askReconnect();
    }
  } else if (idleSeconds > std::max(getSocketTimeout(), kMinSocketTimeout)) {
    {
      ScopedLock guard(recvIdleLock_);
      recvIdle_ = 0;
    }
    cocos2d::log("gateway: nothing received for %d s, reconnecting", idleSeconds);
    askReconnect();
  }
  LinuxNetConnect* channel = dataChannel();
  if (channel) channel->update(dt);
}

void LinuxNetMgr::checkNetworkOnForeground(long secondsInBackground) {
  networkCheckTimer_ = 0;
  std::string identity = networkIdentity_();
  bool changed = identity != networkIdentity;
  if (changed) networkIdentity = identity;
  if (!changed && secondsInBackground <= 10) return;
  Close();
  if (foregroundRestart_) foregroundRestart_();
}

FileUploadReply LinuxNetMgr::offerFile(const std::string& path, int cameraId, int64_t startTime, int64_t endTime) {
  // An unreadable file must not be announced as an empty upload: the server
  // would accept it and the recording would be lost without a trace.
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    const int error = errno;
    // Out of descriptors or memory for a moment (a hub meeting many cameras
    // at once): the file is sound and goes on a later try.
    if (error == EMFILE || error == ENFILE || error == ENOMEM) {
      if (!openShortSaid_.exchange(true)) {
        cocos2d::log("upload: cannot open %s now (%s); it and the files after it wait for a later try", path.c_str(),
                     strerror(error));
      }
      return FileUploadReply::kTryLater;
    }
    cocos2d::log("upload: cannot read %s (%s)", path.c_str(), strerror(error));
    return FileUploadReply::kUnreadable;
  }
  if (openShortSaid_.exchange(false)) cocos2d::log("upload: files can be opened again");
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  fseek(file, 0, SEEK_SET);
  int64_t blocks = size < 0 ? -1 : (static_cast<int64_t>(size) + kUploadBlock - 1) / kUploadBlock;
  if (blocks < 0 || blocks > kMaxUploadBlocks) {
    cocos2d::log("upload: %s has %lld blocks, more than a 16-bit count allows", path.c_str(),
                 static_cast<long long>(blocks));
    fclose(file);
    return FileUploadReply::kUnreadable;
  }
  int id = takeUploadId();
  Json::Value header;
  header["cameraId"] = cameraId;
  header["type"] = 1;
  header["startTime"] = static_cast<Json::Int64>(startTime);
  header["endTime"] = static_cast<Json::Int64>(endTime);
  header["md5"] = "";
  header["totle"] = static_cast<int>(blocks);
  UploadPendingEntry entry{id, path, 0};
  addUploadPending(&entry);
  bool sent = sendFrame(FRAME_CMD_FILE_UPLOAD, FRAME_CMD_REQ, be16(id) + be16(0) + jsonToString(header),
                        GatewayFrame::kModePlain, GatewayFrame::kServerAddrId);
  const int status = sent ? awaitUploadAnswer(entry) : 0;
  if (status == 1) {
    std::shared_ptr<std::function<void()>> accepted;
    {
      ScopedLock guard(uploadAcceptedLock_);
      accepted = uploadAccepted_;
    }
    if (accepted) (*accepted)();
  }
  bool complete = sent && status == 1;
  bool cutShort = false;
  for (int index = 1; complete && index <= blocks; ++index) {
    char block[kUploadBlock];
    // Every block but the last is whole, and the last holds what the size
    // announced leaves: a file that ends sooner (cut short, or a read
    // error) would reach the service with its blocks shifted.
    const size_t expected = index < blocks ? sizeof block : static_cast<size_t>(size - (blocks - 1) * kUploadBlock);
    const size_t n = fread(block, 1, expected, file);
    if (n != expected) {
      cocos2d::log("upload: %s could not be read to its end (%zu of %zu bytes of block %d of %lld)%s", path.c_str(),
                   n, expected, index, static_cast<long long>(blocks), ferror(file) ? ": read error" : "");
      cutShort = true;
      break;
    }
    complete = sendFrame(FRAME_CMD_FILE_UPLOAD, FRAME_CMD_REQ, be16(id) + be16(index) + std::string(block, n),
                         GatewayFrame::kModePlain, GatewayFrame::kServerAddrId);
  }
  fclose(file);
  removeUploadPending(id);
  if (cutShort) return FileUploadReply::kUnreadable;
  if (complete) return FileUploadReply::kTaken;
  // The service's own "no" to the announcement; anything else (no link, no
  // answer in time, a block not sent) may go through later.
  return sent && status < 0 ? FileUploadReply::kRefused : FileUploadReply::kTryLater;
}

// ---- Worker -------------------------------------------------------------------

void LinuxNetMgr::workerLoop() {
  while (running_) {
    updateHubFtpUrl();
    if (!stop_.sleepFor(options_.workerPeriodMs)) break;
  }
}

void LinuxNetMgr::setWorkerStep(std::function<void()> step) {
  auto fresh = step ? std::make_shared<std::function<void()>>(std::move(step)) : nullptr;
  std::shared_ptr<std::function<void()>> old;
  {
    ScopedLock guard(workerStepLock_);
    old = std::move(workerStep_);
    workerStep_ = std::move(fresh);
  }
  // A step the worker is running right now ends with the worker's copy.
}

void LinuxNetMgr::setUploadAcceptedHook(std::function<void()> hook) {
  auto fresh = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
  ScopedLock guard(uploadAcceptedLock_);
  uploadAccepted_ = std::move(fresh);
}

// The step keeps the FTP server of a hub running and its uploads moving; it
// is installed by the device host, which this layer cannot name.
void LinuxNetMgr::updateHubFtpUrl() {
  std::shared_ptr<std::function<void()>> step;
  {
    ScopedLock guard(workerStepLock_);
    step = workerStep_;
  }
  if (step) (*step)();
}

