// A scripted client of the stand-in gateway for routing tests: one TCP
// connection on loopback, frames written whole with the stand-in's codec
// (0xFD, or 0xFE under the key set), and a reader thread that decodes what
// the server sends. The test thread sends and waits; the reader appends
// under the mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/PeerCodec.h"

namespace gatewaypeer {

class RawGatewayClient {
 public:
  RawGatewayClient() = default;
  ~RawGatewayClient();
  RawGatewayClient(const RawGatewayClient&) = delete;
  RawGatewayClient& operator=(const RawGatewayClient&) = delete;

  bool connect(uint16_t port);
  void close();
  // The session key of this connection: frames from the server are opened
  // with it, and sends asked to be encrypted use it.
  void setKey(const std::string& key);
  bool send(int32_t sender, int32_t target, uint8_t cmd, uint8_t type, const std::string& payload,
            bool encrypted = false);
  // Waits for a received frame that matches; false after timeoutMs.
  bool waitFor(const std::function<bool(const PeerFrame&)>& match, int timeoutMs, PeerFrame* out = nullptr);
  std::vector<PeerFrame> frames();
  // From now on every received frame goes to listener on the reader thread
  // (under this client's lock: keep it short) and is no longer kept.
  void setFrameListener(std::function<void(const PeerFrame&)> listener);

 private:
  void readLoop();

  int fd_ = -1;
  std::thread reader_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;  // everything below
  std::condition_variable changed_;
  std::string key_;
  uint32_t seq_ = 0;
  PeerCodec codec_;
  std::vector<PeerFrame> frames_;
  std::function<void(const PeerFrame&)> listener_;
};

}  // namespace gatewaypeer
