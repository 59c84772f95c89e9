// A gateway link for tests: records every frame and LAN message, with a
// connection state and logged-in flag the test sets. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/link/DetachedGatewayLink.h"

// Used for gateway frames and LAN messages alike; a LAN entry leaves target at 0 and has its
// address in lanAddresses.
struct SentFrame {
  int cmd = 0;
  int type = 0;
  std::string body;
  int mode = 0;
  int target = 0;
};

class FakeGatewayLink : public DetachedGatewayLink {
 public:
  // Constructing the fake makes it the current link, and destroying it installs null whichever
  // link is current then. Keep one alive at a time, or the first to go takes the port away from
  // the other.
  FakeGatewayLink() { GatewayLinkPort::install(this); }
  ~FakeGatewayLink() override { GatewayLinkPort::install(nullptr); }

  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode,
                 int target) override {
    std::lock_guard<std::mutex> guard(mutex_);
    // A refused send is not recorded. With dropOnFailedSend also set, the state is already 2 when
    // the caller sees false.
    if (!sendOk) {
      // The link went down under the send.
      if (dropOnFailedSend) connectState = 2;
      return false;
    }
    frames.push_back(SentFrame{cmd, type, body, mode, target});
    return true;
  }
  int getConnectState() override { return connectState; }
  bool isLoggedIn() override { return loggedIn; }
  void requestReconnect(bool) override { ++reconnects; }
  std::string getLocalIp() override { return localIp; }
  bool sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                      const std::string& address) override {
    std::lock_guard<std::mutex> guard(mutex_);
    lanMessages.push_back(SentFrame{cmd, type, payload, mode, 0});
    // Pushed under the same lock as the message, so entry i here belongs to lanMessages[i].
    lanAddresses.push_back(address);
    return true;
  }
  void setP2PIndex(int index) override { p2pIndex = index; }
  void stopP2P() override { p2pStopped = true; }

  // A copy of the frames sent so far (other threads may be sending).
  std::vector<SentFrame> sentFrames() {
    std::lock_guard<std::mutex> guard(mutex_);
    return frames;
  }
  std::vector<int> commands() {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<int> out;
    for (const SentFrame& f : frames) out.push_back(f.cmd);
    return out;
  }
  void clear() {
    // Empties only the recordings; the flags, connection state and reconnect count keep their
    // values.
    std::lock_guard<std::mutex> guard(mutex_);
    frames.clear();
    lanMessages.clear();
    lanAddresses.clear();
  }

  // Direct access to these lists bypasses the mutex, so while other threads may send, read frames
  // through sentFrames() or commands().
  std::vector<SentFrame> frames;
  std::vector<SentFrame> lanMessages;
  std::vector<std::string> lanAddresses;
  int connectState = 1;
  bool loggedIn = false;
  bool sendOk = true;
  bool dropOnFailedSend = false;
  int reconnects = 0;
  std::string localIp = "192.168.1.10";
  int p2pIndex = -1;
  bool p2pStopped = false;

 private:
  std::mutex mutex_;
};
