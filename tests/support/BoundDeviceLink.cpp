#include "support/BoundDeviceLink.h"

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
  int id = 0;
  bool connected = eventually([&] {
    for (const auto& c : peer_->connections()) {
      if (c.addrId == deviceAddr_ && !c.dataChannel) id = c.id;
    }
    return id != 0 && link_->GetConnectState() == CONNECT_OK;
  }, waitMs);
  if (!connected) return false;
  std::string socketId = peer_->bindSession(id, kUserId, kToken);
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  return true;
}

}  // namespace testsupport
