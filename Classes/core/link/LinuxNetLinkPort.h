// Presents the gateway link to the session store and the request queue.
// Holds only a pointer to the link; thread-safe because the link is.
#pragma once

#include "core/link/GatewayLinkPort.h"

class LinuxNetMgr;

// The link is neither owned nor checked for null, so it must be there from the first call and
// outlive this port.
class LinuxNetLinkPort : public GatewayLinkPort {
 public:
  explicit LinuxNetLinkPort(LinuxNetMgr* link) : link_(link) {}

  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) override;
  bool sendFrameWithSeq(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target,
                        int* seq) override;
  int getConnectState() override;
  uint64_t connectionCount() override;
  bool isLoggedIn() override;
  // Does nothing unless the link is connected. True also shuts the socket down to wake the blocked
  // receive; false only marks the link closed.
  void requestReconnect(bool now) override;
  // For the UI thread: the link advances its network check timer without a lock.
  void update(float dt) override;
  bool isSendQueueFlushed() override;
  void setHeartbeatTimeout(int seconds) override;
  std::string getLocalIp() override;
  bool sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                      const std::string& address) override;
  void setP2PIndex(int index) override;
  // Not lasting: the next connect or accepted login can register the client again.
  void stopP2P() override;
  void setPlayView(std::shared_ptr<IPlayView> view) override;
  std::shared_ptr<IPlayView> playView() override;
  void openDataChannel() override;
  bool isDataChannelReady() override;
  bool broadcastLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload) override;
  void closeDataChannel() override;
  bool isDataChannelConnected() override;
  bool sendP2PFrame(int kind, const std::string& message) override;

 private:
  LinuxNetMgr* link_;
};
