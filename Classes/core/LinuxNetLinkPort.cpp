/*
 * Forwards link requests to the LinuxNetMgr behind link_, passing arguments and results through
 * unchanged and keeping no state of its own. The LAN and peer-to-peer calls do no work here.
 */
#include "core/LinuxNetLinkPort.h"

#include "core/LinuxNetMgr.h"

bool LinuxNetLinkPort::sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) {
  return link_->sendFrame(cmd, type, body, mode, target);
}

int LinuxNetLinkPort::getConnectState() { return link_->GetConnectState(); }

bool LinuxNetLinkPort::isLoggedIn() { return link_->isLoggedIn(); }

void LinuxNetLinkPort::requestReconnect(bool now) { link_->requestReconnect(now); }

void LinuxNetLinkPort::update(float dt) { link_->update(dt); }

bool LinuxNetLinkPort::isSendQueueFlushed() { return link_->isSendQueueFlushed(); }

void LinuxNetLinkPort::setHeartbeatTimeout(int seconds) {
  // A zero or negative time-out is dropped, so the link keeps the value it already had.
  if (seconds > 0) link_->setHeartBeatTimeout(seconds);
}

std::string LinuxNetLinkPort::getLocalIp() { return link_->getLocalIp(); }

// The link has no LAN datagram socket of its own yet: nothing goes out.
bool LinuxNetLinkPort::sendLanMessage(uint8_t, uint8_t, int, const std::string&, const std::string&) {
  return false;
}

void LinuxNetLinkPort::setP2PIndex(int) {}

void LinuxNetLinkPort::stopP2P() {}
