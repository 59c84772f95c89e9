// The timeline strip's thumbnail thread: turns a motion clip's key frame
// into a small RGBA picture the size the strip draws it. The UI thread
// submits jobs and takes results; the thread waits on a condition while it
// has nothing to do, decodes with the clip's own stream description, and
// scales straight to the icon size. Each result names the cell ticket, clip
// path and event time it was asked for, so the strip can drop one whose
// cell has moved on. Started by start, stopped and joined by stop and the
// destructor (its owner, the strip).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/decode/CodecOpen.h"
#include "player/decode/MediaFrame.h"

struct SwsContext;

struct StripThumbnailJob {
  uint64_t ticket = 0;  // the cell's, for telling late results apart
  std::string path;
  int64_t eventTime = 0;  // epoch ms
  AVCodecID codec = AV_CODEC_ID_H264;
  int width = 0;  // from the clip's stream description (0: unknown)
  int height = 0;
  std::vector<uint8_t> extradata;
  MediaFrame frame;
};

struct StripThumbnail {
  uint64_t ticket = 0;
  std::string path;
  int64_t eventTime = 0;
  std::vector<uint8_t> rgba;  // width x height x 4
  int width = 0;
  int height = 0;
};

class StripThumbnailDecoder {
 public:
  // The strip draws thumbnails this wide; the height follows the picture.
  static constexpr int kIconWidth = 100;
  static constexpr int kMaxIconHeight = 200;
  // A key frame bigger than this is not a camera's (a 4K key frame is a few
  // hundred kB).
  static constexpr uint32_t kMaxPayload = 4u << 20;
  static constexpr size_t kMaxExtradata = 4096;
  static constexpr int kMaxPictureSide = 8192;
  // Jobs and results waiting at most: a strip has about a dozen cells.
  static constexpr size_t kMaxJobs = 32;
  static constexpr size_t kMaxResults = 32;

  StripThumbnailDecoder() = default;
  StripThumbnailDecoder(const StripThumbnailDecoder&) = delete;
  StripThumbnailDecoder& operator=(const StripThumbnailDecoder&) = delete;
  ~StripThumbnailDecoder() { stop(); }

  // The key frame in a fetched record (9-byte wire header, then the
  // payload); false when the record is not one whole video frame within
  // the bounds above.
  static bool parseRecord(const std::string& record, MediaFrame* out);

  bool start();
  void stop();
  // A newer job for the same ticket replaces the waiting one; beyond
  // kMaxJobs the oldest waiting job is dropped.
  void submit(StripThumbnailJob job);
  // Forgets the ticket's waiting job (its cell was reset).
  void cancel(uint64_t ticket);
  std::vector<StripThumbnail> takeResults();

  bool running() const;
  // Counters for tests and benchmarks.
  uint64_t decoded() const;
  uint64_t failed() const;
  // Times the loop woke up; an idle thread does not add to it.
  uint64_t wakeups() const;

 private:
  void loop();
  bool decode(StripThumbnailJob& job, StripThumbnail* out);
  bool openFor(const StripThumbnailJob& job);
  bool receivePicture(AVFrame* picture);
  bool scale(const AVFrame* picture, StripThumbnail* out);

  mutable std::mutex mutex_;  // guards the fields down to wakeups_
  std::condition_variable wake_;
  std::deque<StripThumbnailJob> jobs_;
  std::vector<StripThumbnail> results_;
  bool stopping_ = false;
  bool running_ = false;
  uint64_t decoded_ = 0;
  uint64_t failed_ = 0;
  uint64_t wakeups_ = 0;
  std::thread thread_;

  // The thread's own: the decoder of the last description and the scaler.
  CodecContextPtr codec_;
  AVCodecID openCodec_ = AV_CODEC_ID_NONE;
  int openWidth_ = 0;
  int openHeight_ = 0;
  std::vector<uint8_t> openExtradata_;
  SwsContext* sws_ = nullptr;
};
