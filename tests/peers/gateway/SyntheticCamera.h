// The stand-in gateway's own camera: plays the account's cameras when no
// device of theirs is connected, relaying a real H.264 + AAC clip made by
// ffmpeg (a moving test pattern with its frame number burnt in, and a tone)
// to each viewer that started it over 83, as a camera would: the stream
// header, then key frames as units from a zero IV and everything between
// as one CBC chain, all under the account's media key, looped for ever.
// One pacing thread (started by start, joined by stop and the destructor);
// the session list is under this object's mutex, never held while sending.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class SyntheticCamera {
 public:
  // A relay without keep-alives for this long is dropped, as the server's.
  static constexpr int kKeepAliveTimeoutMs = 10000;
  static constexpr int kClipSeconds = 10;

  struct Frame {
    uint8_t type = 0;  // wire type: 0x80 video, 0x81 audio, 0x82 key frame
    uint32_t timeMs = 0;
    std::string payload;
  };

  // mediaKey: the account's media key as raw bytes (16, 24 or 32).
  SyntheticCamera(GatewayPeer& peer, std::string mediaKey);
  ~SyntheticCamera();
  SyntheticCamera(const SyntheticCamera&) = delete;
  SyntheticCamera& operator=(const SyntheticCamera&) = delete;

  // Makes the clip at path with ffmpeg unless it is there; false when
  // ffmpeg cannot.
  static bool makeClip(const std::string& path);
  // Reads the clip's frames; false when it cannot be read or holds no
  // H.264 video.
  bool load(const std::string& path);
  // Starts pacing; false without a loaded clip.
  bool start();
  void stop();

  // The 83 commands a viewer (address id) sends for a camera it plays.
  bool startFor(int viewerAddr, int cameraId, int cameraAddr);
  void keepAlive(int viewerAddr, int cameraId);
  void stopFor(int viewerAddr, int cameraId);

  size_t sessions() const;
  uint64_t framesSent() const { return framesSent_.load(); }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Session {
    int cameraAddr = 0;
    Clock::time_point started;
    Clock::time_point lastKeepAlive;
    bool headerSent = false;
    size_t next = 0;
    uint32_t loop = 0;
    unsigned char iv[16] = {};
    std::string pending;  // plaintext of the chain short of a block
  };
  using Key = std::pair<int, int>;  // viewer address id, camera id

  void run();
  // Bodies of frame 84 due for one session now, oldest first.
  std::vector<std::string> dueBodies(const Key& key, Session& session, Clock::time_point now);
  std::string headerBody(int cameraId) const;
  std::string unitBody(int cameraId, Session& session, const std::string& record);
  std::string chainBody(int cameraId, Session& session, const std::string& record, bool flush);

  GatewayPeer& peer_;
  const std::string key_;
  std::vector<Frame> frames_;  // fixed after load
  uint32_t durationMs_ = 0;
  std::string audioConfig_;  // AudioSpecificConfig of the clip's AAC
  int width_ = 0;
  int height_ = 0;

  mutable std::mutex mutex_;  // sessions_, stopping_
  std::condition_variable wake_;
  std::map<Key, Session> sessions_;
  bool stopping_ = false;
  std::atomic<uint64_t> framesSent_{0};
  std::thread thread_;
};

}  // namespace gatewaypeer
