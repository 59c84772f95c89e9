// One RTSP session of an IP camera read with FFmpeg: opens the stream,
// describes it with the stream header (the last video and audio streams it
// lists), and hands out each packet as a media packet header and payload,
// AAC rewrapped with ADTS headers. Opening and reading stop as soon as the
// owner's running flag is cleared; a session that brings no media for the
// silence limit ends (RTCP reports and packets of other streams do not
// count: a camera whose encoder hung may keep both going for ever). Used by
// one thread; FFmpeg's interrupt callback runs on it too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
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

  // No packet of the video or audio stream for this long ends a read. A
  // camera sends pictures many times a second, and the library's own
  // fall-back from RTP over UDP to RTP inside the RTSP connection comes
  // after one socket time-out without a packet (the owners' "timeout",
  // 5 s): twice that leaves the fall-back time to bring its first picture.
  static constexpr int kSilenceLimitMs = 10'000;
  // A probe reads the stream for up to 5 s of it (the library's analysis
  // span for a live stream, read as the camera sends it); after that the
  // silence limit applies: a probe ends at most 5 + 10 = 15 s after it
  // began.
  static constexpr int kProbeSpanMs = 5'000;
  // Packets a packet without a time may hold behind it. Its stream's next
  // two timed packets come two pictures later: at 5 pictures a second with
  // 48 kHz AAC (47 frames a second) that is about 21 packets; 64 leave room
  // for a picture most of a second late. Past them it is timed 1 ms before
  // its stream's next time, or, its stream bringing none, dropped.
  static constexpr size_t kMaxHeld = 64;

  // silenceLimitMs: kSilenceLimitMs, shorter only in tests.
  explicit RtspPacketSource(const std::atomic<bool>* running, int silenceLimitMs = kSilenceLimitMs)
      : running_(running), silenceLimitMs_(silenceLimitMs) {}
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
  // streams or that cannot be rewrapped, and while a packet without a time
  // waits for the next two timed ones of its stream (and is timed one
  // picture interval, their gap, before the first).
  Read next(MediaPacketHeader* header, std::string* payload, uint64_t* rawTime);
  // FFmpeg's error code of the last failed open or read.
  int lastError() const { return error_; }
  // The last failed open or read ended because the camera sent no media
  // (the silence limit passed, or the library's own socket time-out):
  // how long it waited for some, in ms; 0 when it ended otherwise.
  int64_t silentMs() const { return silentMs_; }
  // Once the session has brought media for the silence limit: when its
  // first media packet came (steady ms); -1 before.
  int64_t mediaFlowsSinceMs() const { return mediaFlows_ ? firstMediaMs_ : -1; }
  // When the session's last media packet came (steady ms); -1 when none
  // came: where a silence that ends the session began.
  int64_t lastMediaMs() const { return lastMediaMs_; }

 private:
  static int interrupted(void* self);
  // The deadline of the wait in progress has passed (noted in silenceCut_).
  bool pastDeadline();
  // After a wait that failed: whether it was silence, noted in silentMs_.
  void noteSilence(int result, int64_t waitingSinceMs);
  // Hands out the first held packet once it has a time.
  bool releaseHeld(MediaPacketHeader* header, std::string* payload, uint64_t* rawTime);
  // Packets still without a time are dropped, as the library gave them;
  // one whose stream has brought one time since is timed 1 ms before it.
  void dropUntimed();
  struct Held;
  static void timeHeld(Held* p, uint64_t ms);

  struct Held {
    MediaPacketHeader header;
    std::string payload;
    uint64_t rawTime = 0;
    bool timed = false;
    int stream = -1;
    // The first time its stream brought after it (packets without one).
    bool nextKnown = false;
    uint64_t next = 0;
  };

  const std::atomic<bool>* running_;
  const int silenceLimitMs_;
  // When a wait inside the library ends (steady ms); 0 while none is set
  // (opening keeps the socket time-out as its only bound, and closing sends
  // its TEARDOWN as it did before).
  std::atomic<int64_t> deadlineMs_{0};
  // The deadline ended a wait. The library may still hand out what it held
  // (its parser keeps a picture until the next one begins): that packet
  // goes out, and the next read ends.
  std::atomic<bool> silenceCut_{false};
  // Since when the reader waits for media: the end of the last read that
  // brought some, counted again from the next call (the owner's own time
  // between reads is not the camera's silence).
  int64_t waitingSinceMs_ = 0;
  bool mediaHandedOut_ = true;
  int64_t silentMs_ = 0;
  int64_t firstMediaMs_ = -1;
  int64_t lastMediaMs_ = -1;
  // The owner's socket time-out ("timeout"), in ms; 0: none given.
  int64_t socketTimeoutMs_ = 0;
  bool mediaFlows_ = false;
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
  // From a packet without a time to its stream's next timed one, in the
  // library's order.
  std::deque<Held> held_;
  // A read failed: the held packets go out, then the end.
  bool ended_ = false;
};
