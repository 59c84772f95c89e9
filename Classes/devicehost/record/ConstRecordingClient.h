// The cloud recorder of this PC's camera: reads the recorder slot of the
// live-stream buffers, encrypts every packet with the camera key (key units
// alone, the rest as one chained stream per segment) into its segment
// cache, which cuts segments or motion clips and uploads them. One session
// per thread run: "record_start", header, packets, "record_stop".
//
// Threads: the controller (UI thread) calls start/stop/init and the
// setters; alarms set the motion flag from detection threads (under the
// sink's mutex); the recording thread owns the chain. running is atomic,
// the thread handle the controller's alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/base/StopSignal.h"

class CameraServer;
class CloudCacheSink;
class LocalStorageB2Cache;

class ConstRecordingClient {
 public:
  static constexpr int kHeaderTries = 50;
  static constexpr int kRetryMs = 100;
  static constexpr int kIdleReadMs = 50;
  static constexpr size_t kPacketBuffer = 1024 * 1024;
  static constexpr size_t kHeaderBuffer = 708;
  // Key frames more than this apart are segment starts.
  static constexpr uint32_t kSegmentGapMs = 1000;
  // A larger jump between segment starts means the stream restarted.
  static constexpr uint32_t kMaxStartGapMs = 200'000;
  static constexpr uint32_t kMaxTimeMs = 4'200'000'000u;

  using CacheFactory = std::function<std::unique_ptr<LocalStorageB2Cache>(int cameraId)>;
  // Sends frame 14 with the JSON array body.
  using ActivitySender = std::function<void(const std::string& body)>;

  ConstRecordingClient(int cameraId, CameraServer* buffers, CacheFactory makeCache = nullptr,
                       ActivitySender sendActivity = nullptr);
  ~ConstRecordingClient();
  ConstRecordingClient(const ConstRecordingClient&) = delete;
  ConstRecordingClient& operator=(const ConstRecordingClient&) = delete;

  bool init();
  // motion: 1 when motion is going on as the session starts, else 0. Alarms
  // reach the recorder only on their rising edge, so motion that began
  // before this start would otherwise never make a clip.
  void start(uint8_t motion);
  void stop();
  bool isRunning() const { return running_.load(); }
  bool isRecording();
  void setMotionStatus(uint8_t status);
  uint8_t motionStatus();
  void setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token);
  void resetBitrateRatio();
  int cameraId() const { return cameraId_; }
  LocalStorageB2Cache* cache() { return cache_.get(); }

  // What a key frame at time does, given the last segment start (0 before
  // the first), which it updates when it opens a segment.
  enum class KeyFrame { kChained, kOpens, kEndsSession };
  static KeyFrame classifyKeyFrame(uint32_t time, uint32_t* lastStart);

  // The frame-14 body: [{"camera_id", "camera_activity", "info": "{}"}].
  static std::string activityBody(int cameraId, const char* activity);
  // The cache of the running program: segments wait in the writable
  // folder's "cloud/<camera id>/" and go to the account's store.
  static std::unique_ptr<LocalStorageB2Cache> makeDefaultCache(int cameraId);

 private:
  void openRtsp();
  void record(int client);

  const int cameraId_;
  CameraServer* const buffers_;
  CacheFactory makeCache_;
  ActivitySender sendActivity_;
  std::atomic<bool> running_{false};
  StopSignal stop_;
  std::thread thread_;  // controller's thread only
  std::unique_ptr<LocalStorageB2Cache> cache_;
  std::unique_ptr<CloudCacheSink> sink_;
};
