// What the session store and the request queue need of the gateway link:
// sending, its state and its peer-to-peer and LAN sides. One installed
// instance, process-wide; implementations are called from the UI thread and
// (getters) from the link's own threads, so they must be thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/link/IPlayView.h"

class GatewayLinkPort {
 public:
  virtual ~GatewayLinkPort() = default;

  // The installed link; a detached one (never connected, sends fail) until
  // the real link installs itself. install(nullptr) restores the detached one.
  static GatewayLinkPort* get();
  static void install(GatewayLinkPort* link);

  virtual bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode,
                         int target) = 0;
  // The same, also giving the frame's sequence number (0 when the link has
  // none), by which a reply is matched to its request.
  virtual bool sendFrameWithSeq(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target,
                                int* seq) {
    if (seq) *seq = 0;
    return sendFrame(cmd, type, body, mode, target);
  }
  // 0 never connected, 1 connected, 2 closed / reconnect asked, 3 connecting.
  virtual int getConnectState() = 0;
  // How many connections the link has made so far. A change tells a new
  // connection even when the gap before it was too short for a caller to
  // see the state leave 1. A link that counts none says 0.
  virtual uint64_t connectionCount() { return 0; }
  virtual bool isLoggedIn() = 0;
  virtual void requestReconnect(bool now) = 0;
  // The gateway link's periodic work, driven by the session store's job.
  virtual void update(float dt) = 0;
  // True when every frame handed to sendFrame so far has been written to
  // the socket (or dropped with a closed connection): a reconnect after
  // this cannot lose them. Links without a send queue are always flushed.
  virtual bool isSendQueueFlushed() { return true; }

  // Whole seconds; stored for the server's sake, values <= 0 are ignored.
  // (The server values the link connects with live in SessionState.)
  virtual void setHeartbeatTimeout(int seconds) = 0;

  // LAN side.
  virtual std::string getLocalIp() = 0;
  virtual bool sendLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload,
                              const std::string& address) = 0;

  // The peer-to-peer client, when the link has one.
  virtual void setP2PIndex(int index) = 0;
  virtual void stopP2P() = 0;

  // The live video screen's side (UI thread): the registered play view that
  // relayed, P2P and LAN media reach, and the data channel relays run on.
  // A link without them keeps no view and has no channel.
  virtual void setPlayView(std::shared_ptr<IPlayView> view) {}
  virtual std::shared_ptr<IPlayView> playView() { return nullptr; }
  virtual void openDataChannel() {}
  // Connected and logged in: a relay start may go out.
  virtual bool isDataChannelReady() { return false; }
  // The device host's outputs: a LAN broadcast, the data channel's
  // closing and state, and one live message to every P2P send session.
  // A link without them sends nothing.
  virtual bool broadcastLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload) {
    return false;
  }
  virtual void closeDataChannel() {}
  virtual bool isDataChannelConnected() { return false; }
  virtual bool sendP2PFrame(int kind, const std::string& message) { return false; }
};
