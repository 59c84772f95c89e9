// A gateway link that never connects and refuses every send. Stands in
// until the real link is installed, and is the base of test links. Any thread.
#pragma once

#include <atomic>
#include <string>

#include "core/link/GatewayLinkPort.h"

class DetachedGatewayLink : public GatewayLinkPort {
 public:
  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode,
                 int target) override {
    return false;
  }
  int getConnectState() override { return 0; }
  bool isLoggedIn() override { return false; }
  void requestReconnect(bool now) override {}
  void update(float dt) override {}
  void setHeartbeatTimeout(int seconds) override {
    if (seconds > 0) heartbeatTimeout_ = seconds;
  }
  int getHeartbeatTimeout() const { return heartbeatTimeout_; }

  std::string getLocalIp() override { return ""; }
  bool sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                      const std::string& address) override {
    return false;
  }
  void setP2PIndex(int index) override {}
  void stopP2P() override {}

 private:
  std::atomic<int> heartbeatTimeout_{5};
};
