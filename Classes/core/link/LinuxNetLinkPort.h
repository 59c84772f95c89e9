// Presents the gateway link to the session store and the request queue.
// Holds only a pointer to the link; thread-safe because the link is.
#pragma once

#include "core/link/GatewayLinkPort.h"

class LinuxNetMgr;

class LinuxNetLinkPort : public GatewayLinkPort {
 public:
  explicit LinuxNetLinkPort(LinuxNetMgr* link) : link_(link) {}

  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) override;
  int getConnectState() override;
  bool isLoggedIn() override;
  void requestReconnect(bool now) override;
  void update(float dt) override;
  bool isSendQueueFlushed() override;
  void setHeartbeatTimeout(int seconds) override;
  std::string getLocalIp() override;
  bool sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                      const std::string& address) override;
  void setP2PIndex(int index) override;
  void stopP2P() override;
  void setPlayView(std::shared_ptr<IPlayView> view) override;
  std::shared_ptr<IPlayView> playView() override;
  void openDataChannel() override;
  bool isDataChannelReady() override;

 private:
  LinuxNetMgr* link_;
};
