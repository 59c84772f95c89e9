// The upload thread of one camera's segment cache: takes the oldest segment
// of the camera's spool, stores it in the account's cloud store (B2 by POST
// with its SHA-1, S3 by a Signature Version 4 PUT, Google Drive through the
// local store's Drive side, which has the tokens), reports it to the
// gateway (frame 87) and only then drops it from the spool; while it is
// being sent no drop for a newer segment takes it. A failure keeps the
// segment, gives it back to the spool's drops and retries after a growing
// pause; a refusal no retry at once can mend sets it aside, reports it
// once and goes on with the next segment. What is set aside is kept and
// offered again once nothing waits, at pauses growing to an hour, and
// given up only after days of refusals (UploadSpool: a bucket's policy or
// quota may be mended meanwhile); credentials come from the gateway (176
// per camera, 177 per account) and are asked again when the store refuses
// them. Nothing secret is logged.
//
// Threads: start/stop and setB2UploadInfo on the owner's threads, the loop
// on its own thread (stop flag, joined by stop). The B2 credentials and the
// counters are under the state mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/StopSignal.h"
#include "devicehost/cloud/CloudHttp.h"
#include "devicehost/cloud/CloudSegment.h"

class DriveUploadQueue;
class UploadSpool;

class CloudUploader {
 public:
  static constexpr int kRoundMs = 100;
  // Missing credentials are asked again after this many seconds of waiting.
  static constexpr float kCredentialWaitSeconds = 15.0f;
  // A failed upload waits 1 s, then twice as long each time, up to a minute.
  static constexpr int kFirstRetryMs = 1000;
  static constexpr int kMaxRetryMs = 60'000;
  static constexpr unsigned char kErrorSeparator = 0xCA;

  struct S3Account {
    std::string accessKeyId, secretKey, userName, bucket, region;
  };

  // Where the stores are: deployment configuration.
  struct Endpoints {
    // The S3 endpoint host of a region ("s3.<region>.amazonaws.com").
    std::function<std::string(const std::string& region)> s3Host;
    std::string b2DownloadHost = "f000.backblazeb2.com";
    CloudHttp::Options http;
  };

  struct Hooks {
    std::function<int64_t()> nowMs;
    std::function<int()> recordingType;  // 2 S3, 3 B2, 4 Google Drive, other: idle
    // The local store's Drive side, which holds the account's Drive tokens.
    // defaultHooks leaves it empty: the store stands with the recorders,
    // and the recorder that makes an uploader hands it in.
    std::function<DriveUploadQueue*()> drive;
    std::function<S3Account()> s3Account;
    // Sends 176 / 177 {"cameraId"}; the 176 frame's sequence number (0: none).
    std::function<int(int cameraId)> requestB2;
    std::function<void(int cameraId)> requestS3;
    std::function<void(const std::string& json)> sendReport;  // frame 87
    std::function<void(const std::string& text)> sendError;   // frame 0, plain
  };

  // The hooks of the running program and the endpoints of this deployment
  // (ORVENDALE_CLOUD_CA adds a trust anchor, ORVENDALE_CLOUD_CONNECT_TO
  // "host:port:addr:port" entries separated by ",").
  static Hooks defaultHooks();
  static Endpoints defaultEndpoints();

  CloudUploader(int cameraId, UploadSpool* spool, Hooks hooks, Endpoints endpoints);
  ~CloudUploader();
  CloudUploader(const CloudUploader&) = delete;
  CloudUploader& operator=(const CloudUploader&) = delete;

  void start();
  void stop();
  bool isRunning() const { return running_.load(); }
  // The 176 reply; kept only when it answers the latest request.
  void setB2UploadInfo(int sequence, const std::string& uploadUrl, const std::string& token);

  // Segments stored and failed attempts so far.
  int stored() const { return stored_.load(); }
  int failures() const { return failures_.load(); }
  // 0 idle, 1 a segment waits, 2 uploading.
  int uploadStatus();

  // One upload attempt (the thread's step); public for tests.
  // kSetAside: the store refused the segment (it is kept in the spool's
  // aside folder, reported once and offered again later), or refused again
  // one set aside before; the next one goes at once.
  enum class Outcome { kIdle, kStored, kFailed, kSetAside };
  // Refusals a retry cannot mend: the request itself is wrong for the store
  // (400, 413, ...). Credentials (401, 403), a moved URL (404), time-outs
  // (408) and throttling (429) pass.
  static bool isPermanentRefusal(long status);
  Outcome step();

 private:
  // kNoId: a success answer without the file id or ETag it must carry.
  enum class Kind { kStored, kUnresolved, kTransport, kRefused, kNoAnswer, kNoId };
  struct Result {
    Kind kind = Kind::kNoAnswer;
    long status = 0;
    std::string id;  // B2 file id or S3 ETag
  };

  void threadMain();
  bool haveB2Credentials(std::string* url, std::string* token);
  void waitForB2Credentials();
  bool waitForS3Credentials(S3Account* account);
  // again: s was set aside before and is offered again.
  Outcome uploadToB2(const CloudSegment& s, const std::string& key, bool again);
  Outcome uploadToS3(const CloudSegment& s, const std::string& key, bool again);
  Outcome uploadToDrive();
  Result b2FileUpload(const std::string& url, const std::string& token, const CloudSegment& s);
  Result s3FileUpload(const S3Account& account, const std::string& objectKey, const CloudSegment& s);
  Outcome finish(const char* store, const Result& r, const CloudSegment& s, const std::string& key,
                 const std::string& json, bool again);
  // The segment leaves the spool: stored, or never to be sent.
  void drop(const std::string& key, bool again);
  void reportError(const char* store, const std::string& detail);

  const int cameraId_;
  UploadSpool* const spool_;
  Hooks hooks_;
  Endpoints endpoints_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancel_{false};  // aborts a transfer in progress
  StopSignal stop_;
  CloudHttp http_;
  std::thread thread_;  // owner's threads only
  std::atomic<int> stored_{0};
  std::atomic<int> failures_{0};
  std::atomic<bool> uploading_{false};

  std::mutex mutex_;
  std::string b2Url_;      // under mutex_
  std::string b2Token_;    // under mutex_
  bool b2Requested_ = false;  // under mutex_
  int b2Sequence_ = 0;        // under mutex_

  // Upload thread only.
  float credentialWait_ = 0;
  int retryMs_ = 0;
  int64_t retryAt_ = 0;
};
