/*
 * Forwards calls to the gateway link on the caller's own thread and returns what the link answers.
 * Nothing is queued, locked or remembered here, so order and locking are the link's own. Three
 * methods add a little: one supplies a place for the sequence number, one drops a heartbeat value
 * that is not positive, and one joins two data channel checks.
 */
#include "core/link/LinuxNetLinkPort.h"

#include "core/link/LinuxNetMgr.h"

bool LinuxNetLinkPort::sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) {
  return link_->sendFrame(cmd, type, body, mode, target);
}

bool LinuxNetLinkPort::sendFrameWithSeq(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target,
                                        int* seq) {
  // A caller that does not want the sequence number passes null; the local then takes it, so the
  // link is given a valid pointer either way.
  int ignored = 0;
  return link_->sendFrameLogged(cmd, type, body, seq ? seq : &ignored, mode, target);
}

int LinuxNetLinkPort::getConnectState() { return link_->GetConnectState(); }

uint64_t LinuxNetLinkPort::connectionCount() { return link_->connectCount(); }

bool LinuxNetLinkPort::isLoggedIn() { return link_->isLoggedIn(); }

void LinuxNetLinkPort::requestReconnect(bool now) { link_->requestReconnect(now); }

void LinuxNetLinkPort::update(float dt) { link_->update(dt); }

bool LinuxNetLinkPort::isSendQueueFlushed() { return link_->isSendQueueFlushed(); }

void LinuxNetLinkPort::setHeartbeatTimeout(int seconds) {
  // The link stores the value without a lower bound, so 0 or -5 stops here and the earlier timeout
  // stays.
  if (seconds > 0) link_->setHeartBeatTimeout(seconds);
}

std::string LinuxNetLinkPort::getLocalIp() { return link_->getLocalIp(); }

bool LinuxNetLinkPort::sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                                      const std::string& address) {
  return link_->sendLanMessage(cmd, type, mode, payload, address);
}

void LinuxNetLinkPort::setP2PIndex(int index) { link_->setP2PIndex(index); }

void LinuxNetLinkPort::stopP2P() { link_->stopP2P(); }

void LinuxNetLinkPort::setPlayView(std::shared_ptr<IPlayView> view) { link_->setPlayView(std::move(view)); }

std::shared_ptr<IPlayView> LinuxNetLinkPort::playView() { return link_->playView(); }

void LinuxNetLinkPort::openDataChannel() { link_->openDataChannel(); }

// Both must hold, and they are asked one after the other, so the channel may drop before the
// caller acts on a true.
bool LinuxNetLinkPort::isDataChannelReady() { return link_->isDataChannelConnected() && link_->isDataChannelReady(); }

bool LinuxNetLinkPort::broadcastLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload) {
  return link_->broadcastLanMessage(cmd, type, mode, payload);
}

void LinuxNetLinkPort::closeDataChannel() { link_->closeDataChannel(); }

bool LinuxNetLinkPort::isDataChannelConnected() { return link_->isDataChannelConnected(); }

bool LinuxNetLinkPort::sendP2PFrame(int kind, const std::string& message) {
  return link_->sendP2PFrame(kind, message);
}
