// One RTSP session of an IP camera read with FFmpeg: opens the stream,
// describes it with the stream header (the last video and audio streams it
// lists), and hands out each packet as a media packet header and payload,
// AAC rewrapped with ADTS headers. Opening and reading stop as soon as the
// owner's running flag is cleared. Used by one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "core/media/MediaPacketHeader.h"
#include "core/media/StreamHeader.h"
#include "devicehost/stream/AdtsWrapper.h"

struct AVFormatContext;
struct AVPacket;

class RtspPacketSource {
 public:
  enum class Open { kOk, kFailed, kNoVideo };
  enum class Read { kPacket, kSkip, kEnd };

  explicit RtspPacketSource(const std::atomic<bool>* running) : running_(running) {}
  ~RtspPacketSource();
  RtspPacketSource(const RtspPacketSource&) = delete;
  RtspPacketSource& operator=(const RtspPacketSource&) = delete;

  // options: FFmpeg input options ("timeout", "min_port", ...).
  Open open(const std::string& url, const std::map<std::string, std::string>& options);
  const t_VideoHeader& description() const { return description_; }
  const std::string& videoExtradata() const { return videoExtra_; }
  const std::string& audioExtradata() const { return audioExtra_; }
  bool hasAudio() const { return audio_ >= 0; }
  // The open had to read packets to learn the streams (the session's
  // description left something out); test view.
  bool probed() const { return probed_; }

  // The next packet: its header (host form, time in ms rounded to the
  // nearest, unclamped in rawTime) and payload; kSkip for packets of other
  // streams, without a time or that cannot be rewrapped.
  Read next(MediaPacketHeader* header, std::string* payload, uint64_t* rawTime);
  // FFmpeg's error code of the last failed open or read.
  int lastError() const { return error_; }

 private:
  const std::atomic<bool>* running_;
  AVFormatContext* input_ = nullptr;
  AVPacket* packet_ = nullptr;
  int video_ = -1;
  int audio_ = -1;
  int error_ = 0;
  bool probed_ = false;
  t_VideoHeader description_;
  std::string videoExtra_;
  std::string audioExtra_;
  AdtsWrapper adts_;
};
