// A viewer of the stand-in gateway, as the program's viewer signs in: its
// own control connection (camera signals, frame 83) and data channel (the
// relayed media, handed to a listener on the channel's own thread).
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RawGatewayClient.h"

// The control connection (not a data channel) of a client of the stand-in
// with that address id, once it has sent a frame; 0 when none came in time.
inline int waitForControlConnection(gatewaypeer::GatewayPeer& peer, int addrId, int timeoutMs) {
  int id = 0;
  peer.waitForConnections(
      [&](const std::vector<gatewaypeer::ConnInfo>& conns) {
        for (const auto& c : conns) {
          if (c.addrId == addrId && !c.dataChannel) id = c.id;
        }
        return id != 0;
      },
      timeoutMs);
  return id;
}

class GatewayViewer {
 public:
  GatewayViewer(gatewaypeer::GatewayPeer& peer, int userId, const std::string& tokenHex) {
    addr_ = peer.assignAddrId();
    if (!control_.connect(peer.port()) || !control_.send(addr_, -1, 4, 0, "{}")) return;
    const int id = waitForControlConnection(peer, addr_, 10000);
    if (id == 0) return;
    const std::string socketId = peer.bindSession(id, userId, tokenHex);
    control_.setKey(hexStringToBytes(tokenHex));
    if (!data_.connect(peer.port())) return;
    data_.setKey(hexStringToBytes(tokenHex));
    Json::Value login;
    login["userId"] = userId;
    login["token"] = tokenHex;
    login["socketId"] = socketId;
    login["socketType"] = 1;
    data_.send(addr_, -1, FRAME_CMD_DATA_LOGIN_VIEWER, 0, jsonToString(login));
    ok_ = data_.waitFor(
        [](const gatewaypeer::PeerFrame& f) { return f.cmd == FRAME_CMD_DATA_LOGIN_VIEWER && f.type == 1; }, 10000);
  }
  ~GatewayViewer() {
    control_.close();
    data_.close();
  }
  GatewayViewer(const GatewayViewer&) = delete;
  GatewayViewer& operator=(const GatewayViewer&) = delete;

  bool ok() const { return ok_; }
  // command: 1 start, 2 keep-alive, 3 stop.
  void signal(int cameraId, int command) {
    Json::Value body;
    body["cameraId"] = cameraId;
    body["command"] = command;
    control_.send(addr_, -1, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, 0, jsonToString(body), true);
  }
  // Every frame on the data channel from now on.
  void setFrameListener(std::function<void(const gatewaypeer::PeerFrame&)> listener) {
    data_.setFrameListener(std::move(listener));
  }

 private:
  gatewaypeer::RawGatewayClient control_;
  gatewaypeer::RawGatewayClient data_;
  int addr_ = 0;
  bool ok_ = false;
};
