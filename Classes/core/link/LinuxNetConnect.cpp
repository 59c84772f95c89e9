/*
 * Runs the data channel to the gateway on two threads. The receive thread connects, logs in, reads
 * and dispatches: relayed media goes to the play view, server replies to the login handler or the
 * event manager. The send thread writes only heartbeats, while sendFrame writes from its caller's
 * thread. update() advances both idle clocks, so heartbeats and the silence check depend on its
 * being called. While the threads run, another thread's Close only sets flags and shuts the socket
 * down; the receive thread then releases it. A channel marked closed stays down until
 * resetClosedFlag.
 */
#include "core/link/LinuxNetConnect.h"

#include <json/json.h>

#include <vector>

#include "cocos2d.h"
#include "core/base/AccountMode.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/link/FrameBodyHeader.h"
#include "core/link/GatewayFrame.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"

LinuxNetConnect::LinuxNetConnect(LinuxNetMgr* owner, const Options& options)
    : owner_(owner), options_(options), frames_("data channel", options.dropLogClock) {
  SessionSnapshot s = SessionState::getInstance()->get();
  host_ = s.serverHost;
  port_ = s.serverPort;
}

LinuxNetConnect::~LinuxNetConnect() { Stop(); }

void LinuxNetConnect::Start() {
  // A second Start while running does nothing. closed_ is not cleared here: receiveLoop sets it on
  // its way out, so after a Stop the channel connects only once resetClosedFlag has run too.
  if (running_.exchange(true)) return;
  stop_.reset();
  socket_.allowAgain();
  frames_.clear();
  {
    ScopedLock guard(seqLock_);
    sequence_ = 0;
  }
  receiveThread_ = std::thread([this] { receiveLoop(); });
  sendThread_ = std::thread([this] { sendLoop(); });
}

// The flag, the stop request and the shutdown let both loops end; the handle is closed only after
// the joins, when neither thread can still be using it. Must not be called from either thread,
// since a thread cannot join itself.
void LinuxNetConnect::Stop() {
  running_ = false;
  stop_.request();
  socket_.shutdownForGood();
  if (receiveThread_.joinable()) receiveThread_.join();
  if (sendThread_.joinable()) sendThread_.join();
  socket_.closeNow();
}

bool LinuxNetConnect::onReceiveThread() const { return std::this_thread::get_id() == receiveThreadId_.load(); }

std::string LinuxNetConnect::getHost() const {
  ScopedLock guard(hostLock_);
  return host_;
}

void LinuxNetConnect::setHost(const std::string& host) {
  ScopedLock guard(hostLock_);
  host_ = host;
}

int LinuxNetConnect::getPort() const {
  ScopedLock guard(hostLock_);
  return port_;
}

void LinuxNetConnect::setPort(int port) {
  ScopedLock guard(hostLock_);
  port_ = port;
}

// Lets the receive thread connect again on its next pass through Recv. socketStale_ is left alone,
// so an old socket still waiting for release is dropped first.
void LinuxNetConnect::resetClosedFlag() {
  ScopedLock guard(stateLock_);
  closed_ = false;
}

int LinuxNetConnect::getState() const {
  ScopedLock guard(stateLock_);
  return state_;
}

bool LinuxNetConnect::isLoggedIn() const {
  ScopedLock guard(stateLock_);
  return loggedIn_;
}

// ---- Connection ---------------------------------------------------------------

bool LinuxNetConnect::ConnectHost(const std::string& host, uint16_t port) {
  // Passes false because setting closed_ would make the next Recv return 0 instead of reading the
  // new socket.
  if (socket_.isOpen()) closeOnReceiveThread(false);
  std::vector<TcpConnector::Address> addresses;
  // A name that does not resolve is a failure: reading it as a dotted
  // address would connect to 255.255.255.255.
  if (!TcpConnector::resolve(host, port, &addresses)) {
    cocos2d::log("data channel: %s does not resolve", host.c_str());
    return false;
  }
  for (const TcpConnector::Address& address : addresses) {
    if (connectAddress(address)) return true;
  }
  return false;
}

bool LinuxNetConnect::ConnectIpv4(const in_addr& address, uint16_t port) {
  return connectAddress(TcpConnector::ipv4(address, port));
}

bool LinuxNetConnect::ConnectIpv6(const in6_addr& address, uint16_t port) {
  return connectAddress(TcpConnector::ipv6(address, port));
}

bool LinuxNetConnect::Connect(uint32_t ipv4HostOrder, uint16_t port) {
  in_addr address{htonl(ipv4HostOrder)};
  return ConnectIpv4(address, port);
}

// Success leaves the state at STATE_CONNECTING; Recv raises it to STATE_CONNECTED. The silence
// clock restarts here so that idle time from the last connection cannot close the new one.
bool LinuxNetConnect::connectAddress(const TcpConnector::Address& address) {
  {
    ScopedLock guard(stateLock_);
    state_ = STATE_CONNECTING;
  }
  TcpConnector::SocketOptions options;
  options.receiveBuffer = kReceiveBuffer;
  options.sendBuffer = kSendBuffer;
  options.receiveTimeoutMs = options_.receiveTimeoutMs;
  SOCKET fd = TcpConnector::connectTo(address, options);
  if (fd == INVALID_SOCKET) {
    ScopedLock guard(stateLock_);
    state_ = STATE_FAILED;
    return false;
  }
  socket_.adopt(fd);
  {
    ScopedLock guard(recvIdleLock_);
    recvIdle_ = 0;
  }
  overIpv6_ = address.family == AF_INET6;
  return true;
}

void LinuxNetConnect::Close() {
  if (onReceiveThread() || !running_) {
    closeOnReceiveThread(true);
    return;
  }
  // The receive thread owns the pending bytes and the handle: it releases
  // them when its receive wakes up.
  {
    ScopedLock guard(stateLock_);
    if (socket_.isOpen()) socketStale_ = true;
    closed_ = true;
    state_ = STATE_CLOSED;
    loggedIn_ = false;
    loginSent_ = false;
  }
  // Comes after the flags: once this wakes the blocked recv, Recv reads socketStale_ to tell this
  // close from one by the peer.
  socket_.shutdownNow();
}

// Releases the handle and the partial frame together, so that old bytes are not joined to the next
// connection's. With markClosed false, closed_ keeps its value. Close also runs this on its own
// caller's thread when the loops are not running.
void LinuxNetConnect::closeOnReceiveThread(bool markClosed) {
  socket_.closeNow();
  frames_.close();
  {
    ScopedLock guard(stateLock_);
    if (markClosed) closed_ = true;
    state_ = STATE_CLOSED;
    loggedIn_ = false;
    loginSent_ = false;
    socketStale_ = false;
  }
  ScopedLock guard(sendIdleLock_);
  sendIdle_ = 0;
}

// ---- Receive thread ------------------------------------------------------------

void LinuxNetConnect::receiveLoop() {
  receiveThreadId_ = std::this_thread::get_id();
  std::vector<char> buffer(kReadChunk);
  while (running_) {
    int n = Recv(buffer.data(), static_cast<int>(buffer.size()));
    if (n > 0) {
      bytesReceived_ += static_cast<uint64_t>(n);
      // As on the gateway link: only accepted bytes count as word from the server.
      if (parseFrames(buffer.data(), n)) {
        ScopedLock guard(recvIdleLock_);
        recvIdle_ = 0;
      }
    } else if (n == 0 && !stop_.sleepFor(options_.idleSleepMs)) {
      break;
    }
  }
  closeOnReceiveThread(true);
}

// Until this holds, the connection stays up without a login; Recv asks again on each pass.
bool LinuxNetConnect::sessionReady() const {
  SessionSnapshot s = SessionState::getInstance()->get();
  return !s.token.empty() && !s.socketId.empty() && s.mode != kModeSignedOut;
}

// Returns the bytes read, 0 when the channel is or has just been closed, -1 when nothing came in
// time. One call settles a pending close, connects if needed, sends the login if due and then
// blocks in recv.
int LinuxNetConnect::Recv(char* buffer, int size) {
  bool closed, stale;
  {
    ScopedLock guard(stateLock_);
    closed = closed_;
    stale = socketStale_;
  }
  // Another thread's Close left the old handle to this one. Passing closed rather than true
  // honours a resetClosedFlag that followed that Close, and the same pass goes on to connect.
  if (stale) closeOnReceiveThread(closed);
  if (closed) return 0;
  if (!socket_.isOpen()) {
    SessionSnapshot s = SessionState::getInstance()->get();
    if (!ConnectHost(s.serverHost, s.serverPort)) {
      closeOnReceiveThread(true);  // waits closed until the owner opens it again
      return 0;
    }
    {
      ScopedLock guard(stateLock_);
      // Must precede the login below, because sendFrame refuses in every other state.
      state_ = STATE_CONNECTED;
    }
    // What the gateway sent while no connection was up, and what the last
    // one still held, is lost: a chain that connection carried cannot go on
    // from this one's chunks.
    if (!chainsCarried_.empty()) {
      cocos2d::log("data channel: connected again; %zu relayed stream(s) wait for their next key unit",
                   chainsCarried_.size());
    }
    // Merged, not replaced: if camera 7 is cut by one reconnect and a second comes before its key
    // unit, 7 is no longer in chainsCarried_ and must stay cut from the first.
    chainsCut_.insert(chainsCarried_.begin(), chainsCarried_.end());
    chainsCarried_.clear();
  }
  bool needLogin;
  {
    ScopedLock guard(stateLock_);
    // loginSent_ bars a second login while the reply is awaited; a login that could not be sent
    // leaves it clear and is tried on the next pass. This same thread handles the reply, so that
    // cannot happen before the flag is set.
    needLogin = !loggedIn_ && !loginSent_;
  }
  if (needLogin && sessionReady() && sendLogin()) {
    ScopedLock guard(stateLock_);
    loginSent_ = true;
  }
  ssize_t n = recv(socket_.receiveHandle(), buffer, static_cast<size_t>(size), 0);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && wsaIsRetryable(WSAGetLastError())) return -1;  // the 3 s receive time-out
  {
    ScopedLock guard(stateLock_);
    stale = socketStale_;
    closed = closed_;
  }
  // Our own shutdown (another thread closed, maybe reopened since) keeps
  // its closed flag; a peer close or a hard error closes the channel now
  // rather than after 20 s of stalled video.
  closeOnReceiveThread(stale ? closed : true);
  return 0;
}

bool LinuxNetConnect::sendLogin() {
  SessionSnapshot s = SessionState::getInstance()->get();
  bool viewer = s.mode == kModeViewer;
  Json::Value login;
  login["userId"] = s.sessionUserId;
  // This field carries the session's AES key, not s.token; in RSA mode it travels encrypted under
  // the server's public key.
  login["token"] = bytesToHexString(s.aesKey);
  login["socketId"] = s.socketId;
  login["socketType"] = viewer ? 3 : 2;
  uint8_t cmd = viewer ? FRAME_CMD_DATA_LOGIN_VIEWER : FRAME_CMD_DATA_LOGIN_DEVICE;
  return sendFrame(cmd, FRAME_CMD_REQ, jsonToString(login), GatewayFrame::kModeRsa, GatewayFrame::kServerAddrId);
}

bool LinuxNetConnect::parseFrames(const char* bytes, int size) {
  return frames_.receive(bytes, static_cast<size_t>(size),
                         [this](uint8_t, const std::string& body) { dispatchFrame(body); });
}

void LinuxNetConnect::dispatchFrame(const std::string& body) {
  FrameBodyHeader h;
  if (!FrameBodyHeader::parse(body, &h)) return;
  std::string payload = FrameBodyHeader::payloadOf(body);
  // Tested before the filter below, which would drop media whose sender is not the server.
  if (h.cmd == FRAME_CMD_CAMERA_CHANNEL_PACKET) {
    handleRelayedMedia(payload, h.seq, h.sender, h.target, h.type);
    return;
  }
  if (h.type != FRAME_CMD_RES || h.sender != GatewayFrame::kServerAddrId) return;
  if (h.cmd == FRAME_CMD_DATA_LOGIN_DEVICE || h.cmd == FRAME_CMD_DATA_LOGIN_VIEWER) {
    handleLoginReply(h.cmd, payload);
  } else if (h.cmd == FRAME_CMD_DATA_REPLY) {
    abm::EventCustonListenerManager::getInstance()->postFrame(GatewayFrame::kModePlain, static_cast<int>(h.seq),
                                                             h.sender, h.target, FRAME_CMD_DATA_REPLY,
                                                             FRAME_CMD_RES, payload);
  }
}

void LinuxNetConnect::handleRelayedMedia(const std::string& payload, uint32_t seq, int sender, int target,
                                         uint8_t type) {
  CameraChannelPacket::Parsed packet;
  // A packet with nothing behind its head carries nothing to show.
  if (!CameraChannelPacket::parse(payload, &packet) || packet.payloadSize == 0) return;
  int cameraId = static_cast<int>(packet.cameraId);
  owner_->withPlayView([&](IPlayView& view) {
    if (view.getPlayCameraId() != cameraId) return;
    // The stream header goes to the listeners as the whole payload and leaves the chain state
    // untouched.
    if (packet.kind == CameraChannelPacket::kStreamHeader) {
      abm::EventCustonListenerManager::getInstance()->postFrame(GatewayFrame::kModePlain, static_cast<int>(seq),
                                                               sender, target, FRAME_CMD_CAMERA_CHANNEL_PACKET,
                                                               type, payload);
      return;
    }
    const bool keyUnit = packet.kind == CameraChannelPacket::kKeyUnit;
    if (!continuesChain(packet.cameraId, keyUnit)) return;
    std::string data(reinterpret_cast<const char*>(packet.payload), packet.payloadSize);
    view.onStreamData(data, keyUnit);
  });
}

// Chunks carry no sequence: one that follows a gap is decrypted against the
// wrong block by the viewer, and the record it completes reaches the decoder
// broken, before the next record's head fails to parse. After a reconnect
// the chain therefore starts again at its camera's next key unit, which is
// encrypted from a zero IV and needs nothing that came before.
bool LinuxNetConnect::continuesChain(uint32_t cameraId, bool keyUnit) {
  // After a reconnect that cut camera 7, its chunks return false here; its key unit erases the
  // cut, and the chunks that follow pass again.
  if (keyUnit) {
    chainsCut_.erase(cameraId);
  } else if (chainsCut_.count(cameraId) != 0) {
    return false;
  }
  chainsCarried_.insert(cameraId);
  return true;
}

void LinuxNetConnect::handleLoginReply(uint8_t cmd, const std::string& payload) {
  Json::Value reply = stringToJson(payload);
  if (jsonfields::isStatusOk(reply)) {
    ScopedLock guard(stateLock_);
    loggedIn_ = true;
    return;
  }
  cocos2d::log("data channel: login refused");
  // Runs on the receive thread, so the socket is released at once and the rest of the chunk being
  // parsed is dropped. closed_ then holds off another login until the channel is reopened.
  Close();
  if (cmd == FRAME_CMD_DATA_LOGIN_VIEWER) {
    abm::EventCustonListenerManager::getInstance()->postFrame(GatewayFrame::kModePlain, 0, GatewayFrame::kServerAddrId,
                                                             0, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_RES,
                                                             payload);
  }
}

// ---- Sending ---------------------------------------------------------------------

bool LinuxNetConnect::sendFrame(uint8_t cmd, uint8_t type, const std::string& payload, int mode, int target) {
  if (!socket_.isOpen() || getState() != STATE_CONNECTED) return false;
  SessionSnapshot s = SessionState::getInstance()->get();
  uint32_t seq;
  {
    // Numbers start at 1 after Start and run on across reconnects; after 100000000 comes 1, so 0
    // is never sent. A number is used up even if sealing then fails.
    ScopedLock guard(seqLock_);
    sequence_ = GatewayFrame::nextSequence(sequence_);
    seq = sequence_;
  }
  std::string frame;
  LinkFrames::Seal sealed = LinkFrames::seal(s, seq, cmd, type, payload, mode, target, &frame);
  if (sealed == LinkFrames::Seal::kNotProtected && GatewayFrame::effectiveMode(mode) == GatewayFrame::kModeAes) {
    cocos2d::log("EncodeAES(AccountData::getInstance()->getAESKey(),data2);");
  }
  if (sealed != LinkFrames::Seal::kSealed) return false;
  return socket_.sendAll(frame.data(), frame.size());
}

bool LinuxNetConnect::SendRaw(const void* bytes, size_t length) { return socket_.sendAll(bytes, length); }

void LinuxNetConnect::sendLoop() {
  while (running_) {
    bool beat = false;
    {
      // Frames sent do not reset sendIdle_, so a busy channel sends heartbeats as well. The byte
      // is written after the lock is released, so a slow send cannot hold up update().
      ScopedLock guard(sendIdleLock_);
      if (sendIdle_ > options_.heartbeatSeconds) {
        sendIdle_ = 0;
        beat = true;
      }
    }
    if (beat) {
      const char heartbeat = static_cast<char>(GatewayFrame::kHeartbeat);
      // A heartbeat is one bare byte with no head or check byte, so it bypasses sendFrame.
      SendRaw(&heartbeat, 1);
    }
    if (!stop_.sleepFor(options_.sendLoopMs)) break;
  }
}

// ---- UI thread ------------------------------------------------------------------

void LinuxNetConnect::update(float dt) {
  if (!socket_.isOpen()) return;
  int idleSeconds;
  {
    ScopedLock guard(recvIdleLock_);
    recvIdle_ += dt;
    // Truncated to whole seconds: with silenceSeconds at 20, 20.9 counts as 20 and passes, and
    // 21.0 closes the channel.
    idleSeconds = static_cast<int>(recvIdle_);
    if (idleSeconds > options_.silenceSeconds) recvIdle_ = 0;
  }
  {
    ScopedLock guard(sendIdleLock_);
    sendIdle_ += dt;
  }
  bool closed;
  {
    ScopedLock guard(stateLock_);
    closed = closed_;
  }
  // closed_ is already set while an earlier Close waits for the receive thread to release the
  // socket, so Close is not repeated.
  if (idleSeconds > options_.silenceSeconds && !closed) {
    cocos2d::log("data channel: nothing received for %d s, closing", idleSeconds);
    Close();
  }
}
