// The cloud recorder of one of the hub's IP cameras: pulls the camera's RTSP
// stream, offers its packets to the camera's relay (LivePacketFeed), encrypts each packet with the camera key (key units alone, the
// rest chained) into its segment cache, which cuts segments or motion clips
// and uploads them. Sessions repeat 2 s after each end, with the address
// rebuilt from the camera's current record (credentials percent-encoded);
// a session whose camera sends no media for the silence limit ends too,
// said in the log once per silence (shared with the camera's relays
// through the feed) and once more when media comes again.
//
// Threads: the controller (UI thread) calls init/start/stop and the setters;
// alarms set the motion flag (under the sink's mutex); the recording thread
// runs FFmpeg and owns the chain. Flags are atomic (FFmpeg's interrupt
// callback reads running).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/StopSignal.h"
#include "devicehost/capture/RtspPacketSource.h"

class CloudCacheSink;
class LivePacketFeed;
class LocalStorageB2Cache;

class EncryptVideoB2Client {
 public:
  static constexpr int kRoundMs = 100;
  // 20 rounds of 100 ms: a new session 2 s after the last one ended.
  static constexpr int kSessionPauseRounds = 20;
  static constexpr uint32_t kMaxTimeMs = 4'200'000'000u;
  static constexpr const char* kSocketTimeoutUs = "5000000";
  static constexpr const char* kMinPort = "25000";
  static constexpr const char* kMaxPort = "40000";

  using CacheFactory = std::function<std::unique_ptr<LocalStorageB2Cache>(int cameraId)>;
  using ActivitySender = std::function<void(const std::string& body)>;
  // The camera's current address; "" keeps the one in use. The controller
  // hands in its look-up in the account's records; none keeps the address
  // given here.
  using AddressLookup = std::function<std::string(int cameraId)>;

  // feed: the camera's live feed, which outlives this recorder (a viewer's
  // relay keeps it); null: one of its own. silenceLimitMs: shorter only in
  // tests.
  EncryptVideoB2Client(std::string url, int cameraId, CacheFactory makeCache = nullptr,
                       ActivitySender sendActivity = nullptr, AddressLookup addressOf = nullptr,
                       std::shared_ptr<LivePacketFeed> feed = nullptr,
                       int silenceLimitMs = RtspPacketSource::kSilenceLimitMs);
  ~EncryptVideoB2Client();
  EncryptVideoB2Client(const EncryptVideoB2Client&) = delete;
  EncryptVideoB2Client& operator=(const EncryptVideoB2Client&) = delete;

  bool init();
  // motion: 1 when the camera's alarm is running as recording starts, else
  // 0; an alarm raised before the start has no edge left to tell it.
  void start(uint8_t motion);
  // Ends the sessions, joins the thread and drops the cache (its upload
  // stops; what waits in its spool stays for the next recorder).
  void stop();
  bool isRunning() const { return running_.load(); }
  bool isFinished() const { return finished_.load(); }
  bool endedWithError() const { return endedWithError_.load(); }
  bool isRecording();
  void setMotionStatus(uint8_t status);
  void setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token);
  int cameraId() const { return cameraId_; }
  std::string url();
  int packetsWritten() const { return written_.load(); }
  LocalStorageB2Cache* cache() { return cache_.get(); }
  // The packets of the session in progress, for the camera's relay (any
  // thread; lives as long as its last holder).
  std::shared_ptr<LivePacketFeed> feed() const { return feed_; }

  // The packet time as written: times past kMaxTimeMs become 1 (logged).
  static uint32_t clampTime(uint64_t ms);

 private:
  void threadMain();
  void openRtsp();
  // A session of the camera ended (or its probe stopped) with no media for
  // the source's silentMs.
  void sessionSilent(const RtspPacketSource& source, const std::string& shown);
  // After a packet of the session: true once it has brought media for the
  // silence limit, which ends a silence the log told.
  bool mediaFlows(const RtspPacketSource& source, const std::string& shown);

  const int cameraId_;
  CacheFactory makeCache_;
  ActivitySender sendActivity_;
  AddressLookup addressOf_;
  const std::shared_ptr<LivePacketFeed> feed_;
  const int silenceLimitMs_;
  std::atomic<bool> running_{false};
  std::atomic<bool> endedWithError_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> written_{0};
  StopSignal stop_;
  std::thread thread_;  // controller's thread only
  std::unique_ptr<LocalStorageB2Cache> cache_;
  std::unique_ptr<CloudCacheSink> sink_;
  std::mutex urlMutex_;
  std::string url_;  // under urlMutex_
  // Whether the last open reached the camera; the recording thread's own.
  // A camera out of reach is tried every session pause for as long as it
  // is listed, and logged only when this changes.
  enum class Reach { kUnknown, kReachable, kUnreachable };
  Reach reach_ = Reach::kUnknown;
};
