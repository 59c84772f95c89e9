// A camera's own stream (RTSP or HTTP) read by the media library on a thread
// of its own, its frames pushed into the screen's FrameQueue as the relay
// and LAN routes push theirs, so one push player shows every route. Started
// and stopped on the UI thread; the reader thread touches only the queue
// and the fields below under their lock or as atomics, and stop joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/decode/FrameQueue.h"
#include "player/render/PushAudio.h"
#include "player/render/PushPlayback.h"

struct AVFormatContext;
struct AVPacket;

// What the opened stream holds, for the push player and its sound.
struct UrlStreamInfo {
  PushStreamInfo video;
  PushAudioInfo audio;  // codec AV_CODEC_ID_NONE: no sound (or none we take)
};

class UrlStreamReader {
 public:
  enum class State { kIdle, kOpening, kPlaying, kFailed, kEnded };

  // A camera that has not answered DESCRIBE and shown its streams by then
  // is given up (the socket time-out alone does not bound the probing).
  static constexpr int64_t kOpenLimitMs = 10000;
  // One socket read or write, in microseconds as the library wants it.
  static constexpr const char* kSocketTimeoutUs = "5000000";
  // Opened but silent this long: the camera is gone (a half-open TCP
  // connection never reports an error by itself).
  static constexpr int64_t kSilenceLimitMs = 10000;
  // Low start-up delay: a camera's codecs and parameter sets come with the
  // SDP or the first key frame, so half a megabyte and 0.3 s of looking are
  // plenty (1 s of looking put 1 s more before the first picture on
  // loopback; bench_live measures it).
  static constexpr const char* kProbeSize = "500000";
  static constexpr const char* kAnalyzeUs = "300000";

  UrlStreamReader() = default;
  UrlStreamReader(const UrlStreamReader&) = delete;
  UrlStreamReader& operator=(const UrlStreamReader&) = delete;
  ~UrlStreamReader() { stop(); }

  // redacted is what logs show of url (no credentials). False when the
  // address is not a stream protocol we read or the thread cannot start.
  bool start(const std::string& url, const std::string& redacted, std::shared_ptr<FrameQueue> frames);
  // Interrupts a blocking open or read and joins the thread.
  void stop();

  State state() const { return state_; }
  // The stream's description once, after the open (UI thread).
  bool takeOpened(UrlStreamInfo* info);
  uint64_t packetsRead() const { return packets_; }

  // The protocols the library may use for a URL of this scheme; empty when
  // the scheme is not one a camera stream uses.
  static std::string protocolsFor(const std::string& url);

 private:
  void run();
  bool open(AVFormatContext** context);
  bool describe(AVFormatContext* context);
  void readLoop(AVFormatContext* context);
  void push(const AVFormatContext* context, const AVPacket* packet);
  static int interrupted(void* self);

  std::string url_;
  std::string redacted_;
  std::shared_ptr<FrameQueue> frames_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  std::atomic<int64_t> startMs_{0};
  std::atomic<int64_t> lastPacketMs_{0};
  std::atomic<State> state_{State::kIdle};
  std::atomic<uint64_t> packets_{0};
  // Reader-only while it runs.
  int videoIndex_ = -1;
  int audioIndex_ = -1;

  std::mutex infoMutex_;  // info_, infoTaken_
  UrlStreamInfo info_;
  bool infoTaken_ = false;
  std::thread thread_;
};
