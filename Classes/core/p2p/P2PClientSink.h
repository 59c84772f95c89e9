// What the peer client needs of the rest of the program: the account mode,
// the device host's P2P live stream, and delivery of received media. The
// owner installs one; every call comes on the P2P receive thread and must
// not call back into the client's receive side.
#pragma once

#include <cstdint>
#include <string>

class P2PClientSink {
 public:
  virtual ~P2PClientSink() = default;
  // AccountMode of the session (kModeCamera: this PC is a camera).
  virtual int accountMode() { return 0; }
  // Device host, camera mode only: a viewer asked for the live stream, the
  // last viewer left, a packet from a known viewer arrived.
  virtual void startP2PPlay() {}
  virtual void stopP2PPlay() {}
  virtual void p2pPlayAck() {}
  // The account's media key: read only to tell a received key unit's
  // length when its head leaves it open; "" when unknown.
  virtual std::string mediaKey() { return {}; }
  // One reassembled live message (kind, camera id, length, data).
  virtual void dispatchP2PMedia(const std::string& message) {}
  // The data of one message of a file transfer from peerId.
  virtual void onFileMessage(int32_t peerId, const std::string& data) {}
};
