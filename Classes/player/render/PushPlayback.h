// Plays frames pushed into a screen's FrameQueue: a reader thread turns
// them into packets (key-frame gate, live overflow rule, pacing of
// recordings) for a video decoder whose worker hands each picture to a
// NewestPicture. Started and stopped on the UI thread; stop joins both
// threads, reader first, so nothing is delivered after it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "player/decode/CodecOpen.h"
#include "player/decode/CoreDecoder.h"
#include "player/decode/CorePacketQueue.h"
#include "player/decode/FrameQueue.h"
#include "player/decode/NewestPicture.h"
#include "player/render/FrameTap.h"
#include "player/render/PushAudio.h"
#include "player/render/PushPacing.h"

// What a stream header tells of the video a push starts.
struct PushStreamInfo {
  AVCodecID videoCodec = AV_CODEC_ID_NONE;
  int width = 0;
  int height = 0;
  uint32_t timeUnit = 1000;  // ticks per second of frame times
  std::vector<uint8_t> videoExtradata;
};

class PushPlayback {
 public:
  // Live: beyond this many queued packets only key packets go in, until a
  // key packet finds the queue at or below it.
  static constexpr size_t kLiveBacklog = 10;
  // How long the reader waits for a pushed frame before it checks its stop
  // flag again (a stop also wakes it).
  static constexpr int kPollMs = 10;

  PushPlayback() = default;
  PushPlayback(const PushPlayback&) = delete;
  PushPlayback& operator=(const PushPlayback&) = delete;
  ~PushPlayback() { stop(); }

  // False when the codec is not allowed or does not open; nothing runs then.
  bool start(const PushStreamInfo& info, std::shared_ptr<FrameQueue> frames, std::shared_ptr<NewestPicture> out,
             bool live);
  void stop();
  // Where audio frames go (not owned; it outlives every run). Set before
  // start; none: audio frames are dropped.
  void setAudio(PushAudio* audio) { audio_ = audio; }
  // Shows every frame of this run to tap as the reader takes it (null:
  // none); a tap replaced, or the run's end, detaches it. False, and tap
  // detached at once, when nothing runs.
  bool setTap(std::shared_ptr<FrameTap> tap);
  bool running() const { return reader_.joinable(); }
  // The reader ended by itself (decoder failure) or was stopped.
  bool ended() const { return ended_; }
  uint64_t droppedPackets() const { return dropped_; }

 private:
  void readLoop();
  void decodeLoop();
  void handle(MediaFrame frame);
  void queueVideo(PacketPtr packet, bool key);

  std::shared_ptr<FrameQueue> frames_;
  std::shared_ptr<NewestPicture> out_;
  PushAudio* audio_ = nullptr;
  CodecContextPtr codec_;
  CorePacketQueue packets_;
  CoreDecoder decoder_;
  PushPacing pacing_;
  bool live_ = false;
  uint32_t timeUnit_ = 1000;
  // Reader-only.
  bool sawKey_ = false;
  bool dropping_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<uint64_t> dropped_{0};
  std::mutex tapMutex_;  // tap_
  std::shared_ptr<FrameTap> tap_;
  std::thread reader_;
};
