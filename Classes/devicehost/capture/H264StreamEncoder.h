// Turns the camera's 4:2:0 frames into H.264 access units (libx264 through
// libavcodec) and hands each to the packet sink, by default the live-stream
// buffers. Frames wait in a bounded queue filled on the capture thread; the
// video thread runs the loop; open and close come from the UI thread or a
// stream reader's restart. Lock order: encoder lock, then queue lock.
#pragma once

#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/capture/EncoderStats.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class H264StreamEncoder {
 public:
  // Beyond this many waiting frames the oldest is dropped.
  static constexpr size_t kMaxQueued = 60;

  // One access unit in Annex B form; called on the video thread.
  using PacketSink = std::function<void(const uint8_t* unit, size_t n)>;

  // An empty sink writes into the live-stream buffers; an empty clock is the
  // monotonic one (statistics only).
  explicit H264StreamEncoder(PacketSink sink = {}, std::function<int64_t()> nowUs = {},
                             EncoderStats* stats = nullptr);
  ~H264StreamEncoder();
  H264StreamEncoder(const H264StreamEncoder&) = delete;
  H264StreamEncoder& operator=(const H264StreamEncoder&) = delete;

  // Discards every queued frame and opens the codec; false (encoder left
  // closed, frames then discarded) when the codec cannot be set up.
  bool open(const std::string& outputName, int width, int height, int frameRate,
            int keyFrameInterval, int bitrate);
  void close();
  bool isOpen();

  void pushFrame(std::vector<uint8_t> frame);
  // The next frame encoded is a key frame (with SPS and PPS); any thread.
  void requestKeyFrame() { keyFrameWanted_ = true; }
  // The video thread's loop: sleeps while the queue is empty, ends after stop().
  void run();
  void setRunning();
  void stop();

  size_t queuedFrames();
  int64_t droppedFrames();
  int bitrate();
  int framesEncoded();

 private:
  bool setUp();
  void freeCodec();
  void encode(const std::vector<uint8_t>& frame);
  void drain();
  int64_t now();

  PacketSink sink_;
  std::function<int64_t()> nowUs_;
  EncoderStats* stats_;

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<std::vector<uint8_t>> queue_;  // under queueMutex_
  bool running_ = true;                     // under queueMutex_
  int64_t dropped_ = 0;                     // under queueMutex_

  std::mutex encoderMutex_;
  // Under encoderMutex_:
  int frameRate_ = 0;
  int keyFrameInterval_ = 0;
  int bitrate_ = 0;
  int frameCounter_ = 0;
  int width_ = 0;
  int height_ = 0;
  size_t frameSize_ = 0;
  AVCodecContext* codec_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::atomic<bool> keyFrameWanted_{false};
};
