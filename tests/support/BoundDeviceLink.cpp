#include "support/BoundDeviceLink.h"

#include <chrono>

#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "support/Eventually.h"
#include "support/QuickLink.h"

namespace testsupport {

BoundDeviceLink::BoundDeviceLink(int mode) : mode_(mode) {
  SessionState::getInstance()->reset();
  AccountData::resetInstanceForTest();
}

BoundDeviceLink::~BoundDeviceLink() {
  // The port first: nothing may reach the link while it goes.
  GatewayLinkPort::install(nullptr);
  link_.reset();
  peer_.reset();
  port_.reset();
}

bool BoundDeviceLink::startGateway() {
  gatewaypeer::PeerOptions options;
  options.stateDir = state_.path();
  // The roads run for seconds; the stand-in's heartbeat is not what they test.
  options.heartbeatMs = 60000;
  peer_ = std::make_unique<gatewaypeer::GatewayPeer>(options);
  if (!peer_->start()) return false;
  deviceAddr_ = peer_->assignAddrId();
  // The link relogs in as soon as it connects. Bound here, on the I/O thread
  // before any frame behind it is opened, the relogin can never reach a
  // handler installed later that would refuse it and sign the device out.
  peer_->setHandler(18, [this](gatewaypeer::GatewayPeer& peer, const gatewaypeer::PeerFrame& frame) {
    if (frame.sender != deviceAddr_) return;
    std::string socketId = peer.bindSession(frame.connId, kUserId, kToken);
    std::lock_guard<std::mutex> guard(mutex_);
    socketId_ = socketId;
    bound_.notify_all();
  });
  return true;
}

void BoundDeviceLink::connect() {
  pointSessionAt({peer_->port(), peer_->publicKeyPem(), deviceAddr_, kToken, kUserId, mode_});
  link_ = std::make_unique<LinuxNetMgr>(quickLinkOptions());
  port_ = std::make_unique<BoundLink>(link_.get());
  GatewayLinkPort::install(port_.get());
  link_->Start();
}

bool BoundDeviceLink::bindSession(int waitMs) {
  std::string socketId;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!bound_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !socketId_.empty(); })) return false;
    socketId = socketId_;
  }
  if (!eventually([&] { return link_->GetConnectState() == CONNECT_OK; }, waitMs)) return false;
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  return true;
}

}  // namespace testsupport
