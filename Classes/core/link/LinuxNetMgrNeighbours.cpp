#include "core/link/LinuxNetMgr.h"

#include <memory>
#include <utility>

#include "core/base/ScopedLock.h"
#include "core/lan/LinuxUDP.h"
#include "core/link/LinuxNetConnect.h"
#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PStreamMessage.h"

// What the link hands on to its neighbours: the data channel, the registered
// live view and the media for it, the P2P client and the LAN endpoint.

void LinuxNetMgr::openDataChannel() {
  LinuxNetConnect* channel;
  {
    ScopedLock guard(dataChannelLock_);
    if (!dataChannel_) {
      dataChannel_ = std::make_unique<LinuxNetConnect>(this, options_.dataChannel);
      dataChannel_->Close();
      if (options_.startThreads) dataChannel_->Start();
    }
    channel = dataChannel_.get();
  }
  channel->resetClosedFlag();
}

void LinuxNetMgr::closeDataChannel() {
  LinuxNetConnect* channel = dataChannel();
  if (channel) channel->Close();
}

LinuxNetConnect* LinuxNetMgr::dataChannel() const {
  ScopedLock guard(dataChannelLock_);
  return dataChannel_.get();
}

bool LinuxNetMgr::isDataChannelConnected() const {
  LinuxNetConnect* channel = dataChannel();
  return channel && channel->getState() == 1;
}

bool LinuxNetMgr::isDataChannelReady() const {
  LinuxNetConnect* channel = dataChannel();
  return channel && channel->isLoggedIn();
}

void LinuxNetMgr::setPlayView(std::shared_ptr<IPlayView> view) {
  std::shared_ptr<IPlayView> old;
  {
    ScopedLock guard(playViewLock_);
    old = std::exchange(playView_, std::move(view));
  }
  // The old view may go now, if no delivery holds it: never under the lock,
  // since its destructor may stop a decoder.
  old.reset();
}

std::shared_ptr<IPlayView> LinuxNetMgr::playView() const {
  ScopedLock guard(playViewLock_);
  return playView_;
}

bool LinuxNetMgr::withPlayView(const std::function<void(IPlayView&)>& fn) {
  std::shared_ptr<IPlayView> view = playView();
  if (!view) return false;
  fn(*view);
  return true;
}

int LinuxNetMgr::dispatchP2PMedia(const std::string& message) {
  P2PStreamMessage::Parsed m;
  if (!P2PStreamMessage::parse(message, &m)) return 0;
  int cameraId = static_cast<int>(m.cameraId);
  bool any = withPlayView([&](IPlayView& view) {
    if (view.getPlayCameraId() != cameraId) return;
    std::string data(reinterpret_cast<const char*>(m.payload), m.payloadSize);
    if (m.kind == P2PStreamMessage::kStreamHeader) view.onP2PStreamHeader(data);
    if (m.kind == P2PStreamMessage::kKeyUnit) view.onP2PStreamData(data, true);
    if (m.kind == P2PStreamMessage::kChunk) view.onP2PStreamData(data, false);
  });
  return any ? 1 : 0;
}

bool LinuxNetMgr::sendP2PFrame(int kind, const std::string& data) {
  std::string message = kind == P2PStreamMessage::kLiveRequest ? data : P2PStreamMessage::file(data);
  // Each kind goes to the send sessions of that request kind only: a file
  // message in a live session would corrupt the viewer's stream.
  const uint32_t requestKind = static_cast<uint32_t>(kind);
  if (p2pSender_) return p2pSender_(requestKind, message);
  bool sent = false;
  withP2P([&](P2PClient& p2p) { sent = p2p.sendToSession(requestKind, message); });
  return sent;
}

void LinuxNetMgr::setP2PIndex(int index) {
  withP2P([index](P2PClient& p2p) { p2p.setIndex(static_cast<uint8_t>(index)); });
}

void LinuxNetMgr::stopP2P() {
  withP2P([](P2PClient& p2p) { p2p.stop(); });
}

bool LinuxNetMgr::hasP2PClient() const {
  ScopedLock guard(neighboursLock_);
  return p2p_ != nullptr;
}

bool LinuxNetMgr::sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                                 const std::string& address) {
  bool sent = false;
  withLan([&](LinuxUDP& lan) { sent = lan.sendTo(cmd, type, static_cast<uint8_t>(mode), payload, address); });
  return sent;
}

bool LinuxNetMgr::broadcastLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload) {
  bool sent = false;
  withLan([&](LinuxUDP& lan) { sent = lan.broadcast(cmd, type, static_cast<uint8_t>(mode), payload); });
  return sent;
}

uint16_t LinuxNetMgr::lanBoundPort() const {
  uint16_t port = 0;
  withLan([&](LinuxUDP& lan) { port = lan.boundPort(); });
  return port;
}
