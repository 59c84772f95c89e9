// The stand-in gateway's frame codec: splits one connection's byte stream,
// checks and opens each frame the way the real server must (check byte,
// length bound, AES under the connection's key, RSA under the server key),
// and writes frames. Owned by one connection; used on the server's I/O thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace gatewaypeer {

class PeerRsaKey;

struct PeerFrame {
  int connId = 0;
  uint8_t mode = 0;
  uint32_t seq = 0;
  int32_t sender = 0;
  int32_t target = 0;
  uint8_t cmd = 0;
  uint8_t type = 0;
  std::string payload;
};

enum class Rejection { BadStart, BadMode, Oversize, BadCheck, NoSessionKey, AesFailed, RsaFailed, Short };
const char* rejectionName(Rejection r);

class PeerCodec {
 public:
  static constexpr uint32_t kMaxBody = 4u * 1024 * 1024;

  using FrameSink = std::function<void(PeerFrame&&)>;
  using RejectSink = std::function<void(Rejection)>;

  // Feeds received bytes; every complete frame is opened with the given
  // keys. A framing error drops the bytes at hand, as the client does.
  // When pauseAfter holds for a delivered frame, the bytes behind it stay
  // pending (a login changes the key the next frames are opened with) and
  // feed returns true; feeding "" later goes on from there.
  bool feed(const std::string& bytes, const std::string& sessionKey, const PeerRsaKey* rsa,
            const FrameSink& onFrame, const RejectSink& onReject,
            const std::function<bool(const PeerFrame&)>& pauseAfter = nullptr);
  // Keeps bytes for a later feed without opening anything.
  void hold(const std::string& bytes) { pending_ += bytes; }

  // A whole frame in mode FD (key empty) or FE. The server never sends FF.
  static std::string encode(uint32_t seq, int32_t sender, int32_t target, uint8_t cmd, uint8_t type,
                            const std::string& payload, const std::string& sessionKey);
  // Parses one opened body (header + payload). False when it is too short.
  static bool parseBody(const std::string& body, PeerFrame* frame);

 private:
  bool open(uint8_t mode, const std::string& body, const std::string& sessionKey,
            const PeerRsaKey* rsa, PeerFrame* frame, Rejection* why) const;

  std::string pending_;

 public:
  uint64_t heartbeats() const { return heartbeats_; }

 private:
  uint64_t heartbeats_ = 0;
};

}  // namespace gatewaypeer
