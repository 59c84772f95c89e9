// A gateway link for screen tests: every frame a screen sends is kept for
// the test to read, and the link can refuse as a lost connection does. It
// is never connected as far as the request queue knows, so queued requests
// stay queued and only direct sends arrive here. Test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/link/GatewayLinkPort.h"

namespace testsupport {

struct RecordedSend {
  uint8_t cmd;
  uint8_t type;
  std::string body;
  int mode;
  int target;
  Json::Value json() const { return stringToJson(body); }
};

class RecordingLink : public GatewayLinkPort {
 public:
  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) override {
    if (!accepting) return false;
    sent.push_back({cmd, type, body, mode, target});
    return true;
  }
  int getConnectState() override { return connectState; }
  bool isLoggedIn() override { return accepting; }
  void requestReconnect(bool) override {}
  void update(float) override {}
  void setHeartbeatTimeout(int) override {}
  std::string getLocalIp() override { return localIp; }
  bool sendLanMessage(uint8_t, uint8_t, int, const std::string&, const std::string&) override { return false; }
  void setP2PIndex(int) override {}
  void stopP2P() override {}

  std::vector<RecordedSend> of(uint8_t cmd) const {
    std::vector<RecordedSend> out;
    for (const RecordedSend& f : sent)
      if (f.cmd == cmd) out.push_back(f);
    return out;
  }

  bool accepting = true;
  int connectState = 0;
  std::string localIp;  // this PC's address on the LAN; "" while the link is down
  std::vector<RecordedSend> sent;
};

}  // namespace testsupport
