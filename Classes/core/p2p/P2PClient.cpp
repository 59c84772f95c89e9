#include "core/p2p/P2PClient.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "cocos2d.h"
#include "core/base/AccountMode.h"
#include "core/base/ScopedLock.h"
#include "core/p2p/P2PStreamMessage.h"

namespace {

int32_t randomSessionNumber() {
  std::random_device rd;
  return static_cast<int32_t>(rd() & 0x7FFFFFFF);
}

}  // namespace

P2PClient::P2PClient(const std::string& serverHost, int serverPort, uint8_t index,
                     uint32_t ownAddrId, P2PClientSink* sink, uint16_t basePort, bool start,
                     const Timing* timing)
    : PeerSocket(basePort),
      serverHost_(serverHost),
      serverPort_(serverPort),
      secondPort_(serverPort + 1),
      ownAddrId_(ownAddrId),
      sessionNumber_(randomSessionNumber()),
      timing_(timing ? *timing : Timing()),
      clock_(timing_.clockMs),
      sink_(sink ? sink : &defaultSink_) {
  setIndexValue(index);
  if (!start) return;
  // Bind before the thread starts, so that the registration below has a
  // local port to announce.
  openSocket();
  startRecvThread();
  cocos2d::log("P2P: address id %u  session: %d, local udp port %u", ownAddrId_, sessionNumber_,
               localPort());
  registerToServer();
}

P2PClient::~P2PClient() { stopRecvThread(); }

std::string P2PClient::sessionName(int32_t peerId, uint32_t cookie) {
  char text[32];
  snprintf(text, sizeof text, "%d/%d", peerId, static_cast<int32_t>(cookie));
  return text;
}

int P2PClient::mode() { return sink_->accountMode(); }

bool P2PClient::fromServer(const std::string& address, int port) const {
  return address == serverHost_ && (port == serverPort_ || port == secondPort_);
}

bool P2PClient::isAnnounced(int32_t peerId) {
  ScopedLock guard(peersLock_);
  return announced_.count(peerId) != 0;
}

void P2PClient::announce(int32_t peerId) {
  if (peerId == 0 || peerId == -1) return;
  ScopedLock guard(peersLock_);
  announced_.insert(peerId);
}

// ---- registration and connection --------------------------------------

void P2PClient::registerToServer() {
  ScopedLock guard(registrationLock_);
  registerLocked();
}

void P2PClient::registerLocked() {
  ORV_ASSERT_HELD(registrationLock_);
  if (registered_ || localPort() == 0) return;
  registering_ = true;
  std::string payload = P2PPacket::registerPayload(index(), ownAddrId_, localPort());
  sendToHost(P2PPacket::kRegister, 0, payload, serverHost_, serverPort_);
  sendToHost(P2PPacket::kRegister, 0, payload, serverHost_, secondPort_);
}

void P2PClient::onSocketBound() { registerToServer(); }

void P2PClient::requestRegister() { registerToServer(); }

void P2PClient::signOff() {
  sendToHost(P2PPacket::kSignOff, 0, "", serverHost_, serverPort_);
  cocos2d::log("Sign off");
}

void P2PClient::keepAlive() {
  if (keepAliveEnabled_) sendToHost(P2PPacket::kKeepAlive, 0, "", serverHost_, serverPort_);
}

void P2PClient::stop() {
  ScopedLock guard(registrationLock_);
  registered_ = false;
  registering_ = false;
  keepAliveEnabled_ = false;
  signOff();
}

void P2PClient::setIndex(uint8_t newIndex) {
  ScopedLock guard(registrationLock_);
  if (newIndex == index()) return;
  registered_ = false;
  registering_ = false;
  keepAliveEnabled_ = false;
  signOff();
  setIndexValue(newIndex);
  setLocalPort(0);
  // The receive thread binds 41527 + the new index and registers from it.
  closeSocket();
}

bool P2PClient::connectToPeer(int32_t peerId) {
  cocos2d::log("connect to peerId %d", peerId);
  if (!coneNat_) return false;
  P2PPeerRecord fresh;
  fresh.set(peerId, "", 0);
  {
    ScopedLock guard(peersLock_);
    peers_[peerId] = fresh;
    announced_.insert(peerId);
  }
  std::string payload = P2PPacket::peerIdPayload(peerId);
  sendToHost(P2PPacket::kConnect, 0, payload, serverHost_, serverPort_);
  sendToHost(P2PPacket::kConnect, 0, payload, serverHost_, serverPort_);
  return true;
}

int P2PClient::getPeerState(int32_t peerId) {
  P2PPeerRecord peer = getPeer(peerId);
  if (peer.id == 0 || peer.failed) return -1;
  if (peer.address.empty()) return 0;
  return peer.heard ? 2 : 1;
}

void P2PClient::setWaiting(int32_t peerId, bool waiting) {
  ScopedLock guard(peersLock_);
  auto it = peers_.find(peerId);
  if (it == peers_.end()) return;
  it->second.waiting = waiting;
  if (!waiting) it->second.lastSeen = static_cast<int64_t>(time(nullptr));
}

void P2PClient::setPeerAddress(int32_t peerId, const std::string& address, int port,
                               const char* what) {
  ScopedLock guard(peersLock_);
  auto it = peers_.find(peerId);
  if (it == peers_.end()) {
    cocos2d::log("didn't send request to peer %d (%s)", peerId, what);
    return;
  }
  it->second.address = address;
  it->second.port = port;
}

// ---- dispatch ---------------------------------------------------------

void P2PClient::noteKnownSender(const P2PPacket& p, const std::string& address, int port) {
  bool known = false;
  {
    ScopedLock guard(peersLock_);
    auto it = peers_.find(p.sender);
    if (it != peers_.end() && p.sender != 0) {
      it->second.lastSeen = static_cast<int64_t>(time(nullptr));
      it->second.heard = true;
      it->second.failed = false;
      if (p.type == P2PPacket::kCancel) it->second.waiting = true;
      known = true;
    }
  }
  if (!known) return;
  if (mode() == kModeCamera) sink_->p2pPlayAck();
}

void P2PClient::onPacket(const std::string& bytes, const std::string& address, int port) {
  P2PPacket p;
  if (!P2PPacket::parse(bytes, &p)) return;
  bool server = fromServer(address, port);
  if (!server) noteKnownSender(p, address, port);
  switch (p.type) {
    // Only the rendezvous server may assign ids, name peers or move this
    // end: from anyone else these would let a host steal or redirect a peer.
    case P2PPacket::kRegisterDone:
      if (server) onRegisterDone(p, address, port);
      break;
    case P2PPacket::kPunchRequest:
      if (server) onPunchRequest(p);
      break;
    case P2PPacket::kPeerReady:
      if (server) onPeerReady(p);
      break;
    case P2PPacket::kPeerAddress:
      if (server) onPeerAddress(p, address, port);
      break;
    case P2PPacket::kPeerUnavailable:
    case P2PPacket::kPeerFailed:
      if (server) onPeerUnavailable(p);
      break;
    case P2PPacket::kRegisterAgain:
      if (server) onRegisterAgain();
      break;
    case P2PPacket::kLanDetectRequest:
      if (server) onLanDetectRequest(p);
      break;
    case P2PPacket::kPunch:
      cocos2d::log("punch data received, from %s:%d", address.c_str(), port);
      break;
    case P2PPacket::kReady:
      if (isAnnounced(p.sender)) onRemoteReady(p, address, port);
      break;
    case P2PPacket::kLanDetect:
      if (isAnnounced(p.sender)) onLanDetect(p, address, port);
      break;
    case P2PPacket::kRequest:
      // Taken from any peer, also one the server has not named yet: a
      // request may overtake the server's punch request, and the viewer
      // does not send it again. Its source becomes the peer's address.
      onRequest(p, address, port);
      break;
    case P2PPacket::kData:
      onData(p, address, port);
      break;
    case P2PPacket::kAck:
      onAck(p, address, port);
      break;
    case P2PPacket::kStop:
      onStop(p, address, port);
      break;
    case P2PPacket::kCancel:
      onCancel(p, address, port);
      break;
    default:
      break;
  }
}

void P2PClient::onRegisterDone(const P2PPacket& p, const std::string& address, int port) {
  // An answer that arrives after a stop or an index change belongs to a
  // registration the sign-off has undone: taking it would leave the client
  // believing it is registered, and no later request would register it.
  ScopedLock guard(registrationLock_);
  if (!registering_) return;
  P2PPacket::RegisterDone done = p.readRegisterDone();
  setOwnPeerId(p.target);
  coneNat_ = done.cone;
  registered_ = true;
  registering_ = false;
  keepAliveEnabled_ = true;
  lastKeepAliveMs_ = nowMs();
  keepAlive();
  cocos2d::log("register done received, from server %s:%d; peer id %d; public %s:%u, Cone NAT: %d",
               address.c_str(), port, p.target, done.ip.c_str(), done.port, done.cone ? 1 : 0);
}

void P2PClient::onPunchRequest(const P2PPacket& p) {
  P2PPacket::Address peer = p.readAddress();
  announce(peer.peerId);
  sendToHost(P2PPacket::kPunch, peer.peerId, "", peer.ip, peer.port);
  cocos2d::log("Punch data for %d sent to %s port %u", peer.peerId, peer.ip.c_str(), peer.port);
  sendToHost(P2PPacket::kPunchReport, 0, P2PPacket::peerIdPayload(peer.peerId), serverHost_,
             serverPort_);
}

void P2PClient::onPeerReady(const P2PPacket& p) {
  P2PPacket::Address peer = p.readAddress();
  announce(peer.peerId);
  cocos2d::log("peer ready %s:%u id %d", peer.ip.c_str(), peer.port, peer.peerId);
  if (index() != 0) {
    sendToHost(P2PPacket::kReady, peer.peerId, "", peer.ip, peer.port);
    return;
  }
  setPeerAddress(peer.peerId, peer.ip, peer.port, "peer ready");
}

void P2PClient::onRemoteReady(const P2PPacket& p, const std::string& address, int port) {
  setPeerAddress(p.sender, address, port, "ready");
  cocos2d::log("#remoteReady ip:%s port:%d peerid:%d#", address.c_str(), port, p.sender);
}

void P2PClient::onPeerAddress(const P2PPacket& p, const std::string& address, int port) {
  setPeerAddress(p.readPeerId(), address, port, "peer address");
}

void P2PClient::onPeerUnavailable(const P2PPacket& p) {
  const int32_t peerId = p.readPeerId();
  {
    ScopedLock guard(peersLock_);
    auto it = peers_.find(peerId);
    if (it != peers_.end()) it->second.failed = true;
  }
  endSendSessionsOf(peerId);
}

void P2PClient::endSendSessionsOf(int32_t peerId) {
  ScopedLock guard(sendSessionsLock_);
  for (auto it = sendSessions_.begin(); it != sendSessions_.end();) {
    if (it->second->peerId() == peerId) {
      cocos2d::log("P2P: transfer %s ended, the server reports its peer gone", it->first.c_str());
      it = sendSessions_.erase(it);
    } else {
      ++it;
    }
  }
}

void P2PClient::onRegisterAgain() {
  ScopedLock guard(registrationLock_);
  if (registering_) return;
  registered_ = false;
  keepAliveEnabled_ = false;
  registerLocked();
}

void P2PClient::onLanDetectRequest(const P2PPacket& p) {
  P2PPacket::Address a = p.readAddress();
  announce(a.peerId);
  broadcastPacket(P2PPacket::kLanDetect, a.peerId, "", a.port);
}

void P2PClient::onLanDetect(const P2PPacket& p, const std::string& address, int port) {
  if (p.target != ownPeerId()) return;
  cocos2d::log("internal detect received, from %s:%d", address.c_str(), port);
  sendToHost(P2PPacket::kReady, p.sender, "", address, port);
}

// ---- timers -----------------------------------------------------------

void P2PClient::onTick() {
  int64_t now = nowMs();
  if (registered_ && keepAliveEnabled_ && now - lastKeepAliveMs_ >= timing_.keepAliveMs) {
    lastKeepAliveMs_ = now;
    keepAlive();
  }
  bool periodic = now - lastAckMs_ >= timing_.ackIntervalMs;
  // Between the periodic acknowledgements, a gap whose resend was lost is
  // asked for again as soon as its hold-off ends.
  sendReceiverAck(periodic);
  // A send session has no time-out: a viewer may never acknowledge (its
  // window then stays full until it does), so only a stop, a cancel, a new
  // request of the same name, the server's report that the peer is gone or
  // a request that needs the place of a long-silent one ends it.
  if (periodic) lastAckMs_ = now;
}

// ---- requesting end -----------------------------------------------------

void P2PClient::sendRequest(int32_t peerId, uint32_t requestKind, uint32_t cookie) {
  cocos2d::log("sent request=%u  peerId:%d", requestKind, peerId);
  P2PPeerRecord peer = getPeer(peerId);
  sendToPeer(P2PPacket::kRequest, peerId, P2PPacket::requestPayload(requestKind, cookie));
  {
    ScopedLock guard(receiveLock_);
    // Data is taken only from the address the request went to.
    receive_ = std::make_unique<P2PReceiveSession>(peerId, requestKind, cookie, peer.address,
                                                   peer.port);
  }
  setWaiting(peerId, requestKind != 1);
}

void P2PClient::sendAck(int32_t peerId, bool close, uint32_t cookie) {
  if (index() != 0) return;
  {
    ScopedLock guard(receiveLock_);
    if (receive_ && receive_->peerId() != peerId) return;
    if (close && receive_) receive_->close();
  }
  sendToPeer(P2PPacket::kCancel, peerId, P2PPacket::cookiePayload(cookie));
}

void P2PClient::sendStop(int32_t peerId, uint32_t cookie) {
  sendToPeer(P2PPacket::kStop, peerId, P2PPacket::cookiePayload(cookie));
  // A stop for an old transfer must not end the live one.
  ScopedLock guard(receiveLock_);
  if (receive_ && receive_->peerId() == peerId && receive_->cookie() == cookie) receive_->close();
}

bool P2PClient::hasOpenReceiveSession() {
  ScopedLock guard(receiveLock_);
  return receive_ && !receive_->isClosed();
}

void P2PClient::onData(const P2PPacket& p, const std::string& address, int port) {
  uint32_t cookie = p.readCookie();
  std::vector<std::string> messages;
  enum class Reply { kNone, kStop, kCancel } reply = Reply::kNone;
  bool ackNow = false;
  P2PReceiveSession::Ack ack{0, 0};
  bool live = true;
  int32_t peerId = p.sender;
  std::string ackAddress;
  int ackPort = 0;
  {
    ScopedLock guard(receiveLock_);
    P2PReceiveSession* rx = receive_.get();
    bool matches = rx && rx->peerId() == p.sender && rx->cookie() == cookie;
    if (matches && (rx->address() != address || rx->port() != port)) return;  // spoofed
    if (!rx) {
      reply = Reply::kStop;
    } else if (rx->isClosed() && rx->peerId() == p.sender) {
      reply = Reply::kCancel;
    } else if (!matches) {
      reply = Reply::kStop;
    } else if (mode() == kModeCamera) {
      // A PC camera consumes no P2P data.
      rx->close();
      reply = Reply::kCancel;
    } else {
      int64_t now = nowMs();
      rx->writeOutBuffer(p.pieceData(), p.pieceSize(), p.readOffset(), now);
      rx->reassemble(&messages, [this] { return sink_->mediaKey(); });
      live = rx->isLive();
      int64_t holdoff = rx->resendHoldoffMs(timing_.ackIntervalMs);
      if (rx->ackDue(now, holdoff)) {
        ack = rx->makeAck(now, false, holdoff);
        ackNow = true;
        ackAddress = rx->address();
        ackPort = rx->port();
      }
      if (rx->reachedEnd()) {
        cocos2d::log("Remote end peer %d cookieId %u lastDataOffset", rx->peerId(), cookie);
      }
    }
  }
  if (reply == Reply::kStop) {
    sendToPeer(P2PPacket::kStop, p.sender, P2PPacket::cookiePayload(cookie));
  } else if (reply == Reply::kCancel) {
    sendToPeer(P2PPacket::kCancel, p.sender, P2PPacket::cookiePayload(cookie));
  }
  if (ackNow) {
    sendToHost(P2PPacket::kAck, peerId, P2PPacket::ackPayload(cookie, ack.offset, ack.count),
               ackAddress, ackPort);
  }
  for (const std::string& m : messages) {
    if (live) {
      sink_->dispatchP2PMedia(m);
    } else {
      sink_->onFileMessage(peerId, m);
    }
  }
}

void P2PClient::sendReceiverAck(bool periodic) {
  P2PReceiveSession::Ack ack{0, 0};
  int32_t peerId;
  uint32_t cookie;
  std::string address;
  int port;
  {
    ScopedLock guard(receiveLock_);
    if (!receive_ || receive_->isClosed()) return;
    int64_t now = nowMs();
    int64_t holdoff = receive_->resendHoldoffMs(timing_.ackIntervalMs);
    if (!periodic && !receive_->ackDue(now, holdoff)) return;
    ack = receive_->makeAck(now, periodic, holdoff);
    peerId = receive_->peerId();
    cookie = receive_->cookie();
    address = receive_->address();
    port = receive_->port();
  }
  sendToHost(P2PPacket::kAck, peerId, P2PPacket::ackPayload(cookie, ack.offset, ack.count),
             address, port);
}

// ---- sending end --------------------------------------------------------

std::shared_ptr<P2PSendSession> P2PClient::findSendSession(const std::string& name) {
  ScopedLock guard(sendSessionsLock_);
  auto it = sendSessions_.find(name);
  return it == sendSessions_.end() ? nullptr : it->second;
}

size_t P2PClient::sendSessionCount() {
  ScopedLock guard(sendSessionsLock_);
  return sendSessions_.size();
}

bool P2PClient::removeSendSession(const std::string& name) {
  ScopedLock guard(sendSessionsLock_);
  return sendSessions_.erase(name) != 0;
}

bool P2PClient::removeSendSessionFrom(const std::string& name, const std::string& address,
                                      int port) {
  ScopedLock guard(sendSessionsLock_);
  auto it = sendSessions_.find(name);
  if (it == sendSessions_.end()) return false;
  if (it->second->address() != address || it->second->port() != port) return false;
  sendSessions_.erase(it);
  return true;
}

bool P2PClient::sendToSession(uint32_t requestKind, const std::string& message) {
  if (message.empty()) return true;
  ScopedLock guard(sendSessionsLock_);
  bool taken = false;
  for (auto& [name, session] : sendSessions_) {
    if (session->requestKind() == requestKind && session->queue(message)) taken = true;
  }
  return taken;
}

void P2PClient::finishSendSessions(uint32_t requestKind) {
  ScopedLock guard(sendSessionsLock_);
  for (auto& [name, session] : sendSessions_) {
    if (session->requestKind() == requestKind) session->finish();
  }
}

void P2PClient::onRequest(const P2PPacket& p, const std::string& address, int port) {
  std::string name = sessionName(p.sender, p.readCookie());
  {
    ScopedLock guard(sendSessionsLock_);
    sendSessions_.erase(name);
    if (sendSessions_.size() >= kMaxSendSessions && !endSilentTransferLocked(name)) {
      cocos2d::log("P2P: request %s ignored, %d transfers running", name.c_str(),
                   kMaxSendSessions);
      return;
    }
    auto session = std::make_shared<P2PSendSession>(this, p.sender, p.readKind(),
                                                    p.readCookie(), address, port,
                                                    clock_);
    sendSessions_[name] = session;
  }
  {
    ScopedLock guard(peersLock_);
    P2PPeerRecord& peer = peers_[p.sender];
    if (peer.id == 0) peer.set(p.sender, address, port);
    peer.address = address;
    peer.port = port;
    peer.waiting = false;
  }
  if (mode() == kModeCamera && p.readKind() == P2PStreamMessage::kLiveRequest) sink_->startP2PPlay();
}

bool P2PClient::endSilentTransferLocked(const std::string& forRequest) {
  ORV_ASSERT_HELD(sendSessionsLock_);
  auto silentest = sendSessions_.end();
  int64_t longest = -1;
  for (auto it = sendSessions_.begin(); it != sendSessions_.end(); ++it) {
    int64_t silent = it->second->silentFullMs();
    if (silent > longest) {
      longest = silent;
      silentest = it;
    }
  }
  if (silentest == sendSessions_.end() || longest <= kSilentFullWindowMs) return false;
  cocos2d::log("P2P: transfer %s ended, its window full and unacknowledged for %lld s; %s takes its place",
               silentest->first.c_str(), static_cast<long long>(longest / 1000), forRequest.c_str());
  sendSessions_.erase(silentest);
  return true;
}

void P2PClient::onAck(const P2PPacket& p, const std::string& address, int port) {
  P2PPacket::Ack a = p.readAck();
  std::shared_ptr<P2PSendSession> session = findSendSession(sessionName(p.sender, a.cookie));
  if (!session || session->address() != address || session->port() != port) return;
  session->onAck(a.offset, a.count);
}

void P2PClient::onStop(const P2PPacket& p, const std::string& address, int port) {
  if (!removeSendSessionFrom(sessionName(p.sender, p.readCookie()), address, port)) return;
  removePeer(p.sender);
  if (peerCount() == 0 && mode() == kModeCamera) sink_->stopP2PPlay();
}

void P2PClient::onCancel(const P2PPacket& p, const std::string& address, int port) {
  removeSendSessionFrom(sessionName(p.sender, p.readCookie()), address, port);
}
