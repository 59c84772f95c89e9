// The cloud recorder core of one camera: cuts the recorder's encrypted units
// into ".fm" segments (continuous: 60 s or 2 MiB; on motion: the last five
// groups of pictures, then the following 16 s or 2 MiB), hands each to the
// camera's upload spool and, for this PC's own camera, scales the encoder's
// bitrate by how well uploads keep up.
//
// Threads: the recorder's thread calls init, clearCacheData, addPacket and
// stop; the controller (UI thread) resetBitrateRatio and isScheduled; the
// uploader's thread only reads the spool. The history has its lock, the
// bitrate feedback its own; everything else is the recorder thread's.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/media/StreamHeader.h"
#include "devicehost/cloud/CloudSegment.h"

class CloudUploader;
class UploadSpool;

// One group of pictures of the motion history.
struct CachedGop {
  std::string data;  // the key frame unit, then the units that followed it
  uint32_t time = 0;
  size_t keySize = 0;
  int64_t wallTime = 0;  // epoch ms when the key frame arrived
};

class LocalStorageB2Cache {
 public:
  static constexpr size_t kSegmentBytes = 2'621'440;
  // A segment over this many bytes is handed off at the next key frame,
  // leaving room for one more group below kSegmentBytes.
  static constexpr size_t kHandOffBytes = 2'097'152;
  static constexpr uint32_t kSegmentMs = 60'000;
  static constexpr uint32_t kFirstMotionClipMs = 4'000;
  static constexpr uint32_t kMotionClipMs = 16'000;
  static constexpr size_t kHistoryGops = 5;
  static constexpr int kFullRatio = 100;
  static constexpr int kRatioFloor = 20;
  static constexpr int kRatioDrop = 10;
  static constexpr int kRatioRise = 5;
  // More successful hand-offs in a row than this raise the ratio again.
  static constexpr int kSuccessesToRise = 5;
  static constexpr int64_t kHourMs = 3'600'000;
  // Continuous segments of a retention outside 24 h .. 30 days live 4 h.
  static constexpr int kMinRetentionHours = 24;
  static constexpr int kMaxRetentionHours = 720;
  static constexpr int kShortRetentionHours = 4;

  // Where a camera's segments are kept in the store and for how long.
  struct StoragePlan {
    int retentionHours = kMinRetentionHours;
    std::string prefix = "1d/";  // ends in "/"
  };

  struct Hooks {
    std::function<int64_t()> nowMs;                      // wall clock, epoch ms
    std::function<bool(int cameraId)> recordsContinuously;
    std::function<bool(int cameraId)> inSchedule;
    std::function<bool()> connected;                     // the gateway link is up
    std::function<bool(int cameraId)> isOwnCamera;       // this PC's camera
    std::function<void(float factor)> scaleBitrate;      // of this PC's encoder
    std::function<std::string()> headerKey;              // the account's server key
    std::function<StoragePlan(int cameraId)> storagePlan;
  };

  // The hooks of the running program (account, link, this PC's camera).
  static Hooks defaultHooks();
  // The plan a camera's parameters ask for: "save_time" in hours (default
  // 24); the prefix "4h/" below a day, otherwise the whole days and "d/".
  static StoragePlan planFromParameters(const std::string& parametersJson);

  // spoolFolder: where this camera's finished segments wait for the upload.
  LocalStorageB2Cache(Hooks hooks, std::string spoolFolder);
  ~LocalStorageB2Cache();
  LocalStorageB2Cache(const LocalStorageB2Cache&) = delete;
  LocalStorageB2Cache& operator=(const LocalStorageB2Cache&) = delete;

  bool init(int cameraId);
  // The stream is known: what the last session left is handed off
  // (handOffRest), then a fresh segment state; the uploader starts.
  void clearCacheData(const t_VideoHeader& header, const std::string& extradata);
  // unit: one encrypted unit; index: it opens a segment (time in stream ms,
  // 0 for continuation units); motion: the recorder's motion byte, which
  // the cache advances and clears. Refused units are not stored.
  bool addPacket(int cameraId, bool index, uint32_t time, const std::string& unit, uint8_t* motion);
  // The end of a session (or of the recorder, or of the program): what was
  // collected since the last hand-off goes to the spool as a segment of
  // its own, closed at the wall-clock time of the last unit received
  // (continuous: the segment being collected; motion clips: the clip under
  // way, or, motion reported before the history was flushed, that history
  // and the group being collected). Nothing without a key unit, outside
  // the schedule, or without motion in the motion style. Recorder thread,
  // or any thread once the recorder's has ended.
  // quietMs: how long before now the camera's last media came, when the
  // caller's source knows it (0: it does not). A unit received later
  // was sent no later than that (a picture the media library held
  // through its own socket time-out), so the rest is closed there.
  void handOffRest(int64_t quietMs = 0);
  // handOffRest, then the uploader stops (what waits stays in the spool
  // for the next start).
  void stop();

  UploadSpool& spool() { return *spool_; }
  // The upload thread of this cache: started by clearCacheData, stopped by
  // stop and the destructor.
  void attachUploader(std::unique_ptr<CloudUploader> uploader);
  CloudUploader* uploader() { return uploader_.get(); }
  void setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token);

  void resetBitrateRatio();
  int bitrateRatio();
  // The camera may record now (in its schedule, the link up).
  bool isScheduled() const { return scheduled_.load(); }
  // Footage is being written: scheduled, and the stream's last unit came
  // within kWritingWindowMs (what the "Rec" mark shows). Any thread.
  bool isWriting() const;
  // A live stream brings units many times a second and a key frame every
  // few seconds: five seconds without one means the picture has stopped (a
  // camera that does not answer, a capture without frames).
  static constexpr int64_t kWritingWindowMs = 5000;
  int motionStatus() const { return motionStatus_; }
  size_t historySize();
  // Test view of the segment being collected.
  size_t fill() const { return fill_; }
  const t_VideoHeader& segmentHeader() const { return header_; }

 private:
  int64_t nowSeconds();
  void followMotionByte(uint8_t* motion, bool motionStyle);
  bool addSegmentPacket(bool index, uint32_t time, const std::string& unit, uint8_t* motion);
  bool addMotionPacket(bool index, uint32_t time, const std::string& unit, uint8_t* motion);
  bool indexUnit(uint32_t time, const std::string& unit);
  bool appendUnit(bool index, uint32_t time, const std::string& unit);
  void appendToPending(const std::string& unit);
  // The history as one clip once it holds minGroups groups, closed at the
  // key frame of stream time `time` (or at endMs when not 0).
  bool flushHistory(uint32_t time, size_t minGroups, int64_t endMs = 0);
  void pushCacheData(CachedGop gop);
  // feedback: the hand-off counts for the bitrate (a full segment; a short
  // rest at a session's end says nothing of how uploads keep up).
  void handOffContinuous(bool feedback = true);
  void handOffMotion();
  bool handOff(int64_t eventTime, int64_t expiry);
  void noteHandOff(bool uploadBusy);
  void closeSegmentAt(uint32_t elapsed);
  void resetSegment();
  std::string buildFileHeader();

  Hooks hooks_;
  std::unique_ptr<UploadSpool> spool_;
  std::unique_ptr<CloudUploader> uploader_;
  std::atomic<bool> scheduled_{false};
  std::atomic<int64_t> lastUnitMs_{0};  // epoch ms of the last unit; 0: none yet

  std::mutex historyMutex_;
  std::deque<CachedGop> history_;  // under historyMutex_

  // Recorder thread.
  int cameraId_ = 0;
  CachedGop pending_;
  bool continuous_ = false;
  std::string segment_;  // kSegmentBytes reserved
  size_t fill_ = 0;
  t_VideoHeader header_;
  std::string extradata_;
  std::atomic<int> motionStatus_{0};
  int64_t motionStart_ = 0;
  bool haveFirstIndex_ = false;
  // A key unit the index refused: the units chained after it are dropped
  // with it until the next key unit taken (a reader decrypts each chain
  // from the key unit its index entry names: they could not be read).
  bool droppingGroup_ = false;
  uint32_t firstIndexTime_ = 0;
  uint32_t elapsed_ = 0;
  int64_t segmentStart_ = 0;
  int64_t segmentEnd_ = 0;
  // The last segment's creation time: names carry whole seconds, and two
  // segments closed within one second must not share a name (the store
  // would keep only the later one).
  int64_t lastCreated_ = 0;

  std::mutex ratioMutex_;
  int ratio_ = kFullRatio;  // under ratioMutex_
  int missed_ = 0;          // under ratioMutex_
  int successes_ = 0;       // under ratioMutex_
};
