// The local store's Google Drive mode: finished recordings wait in the
// Drive folder (at most 10), an upload thread stores them in the Drive
// folder "videoData" and reports each (frame 87), a cleanup thread deletes
// the oldest Drive files when the quota runs short. The tokens and folder
// id come from the server (reply 136) and are kept under the queue's lock;
// a refused token asks for new ones (frame 140). Off until switched on:
// nothing uploads, no thread runs.
//
// Threads: the UI thread (tokens, mode), recorder threads (enqueue), the
// two worker threads (stop flag, joined when the mode goes off or the
// owner goes). One mutex guards the tokens, the queue and the counters.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/StopSignal.h"
#include "devicehost/cloud/CloudHttp.h"

struct DriveUploadItem {
  std::string path;
  std::string fileName;
  std::string folderName;
  int cameraId = 0;
  int64_t startTime = 0;
  int64_t endTime = 0;
};

class DriveUploadQueue {
 public:
  static constexpr size_t kMaxQueued = 10;
  // A failing upload keeps its file until this many wait; then it goes.
  static constexpr size_t kDropFailedAt = 9;
  static constexpr int kUploadPauseMs = 500;
  static constexpr int kCleanupPauseMs = 1000;
  // The quota is read again after this many uploads.
  static constexpr int kUploadsPerQuotaCheck = 10;
  static constexpr int64_t kLowSpaceMb = 1024;
  static constexpr const char* kFolderName = "videoData";

  struct Hooks {
    // Sends a frame (type request, AES, to the server).
    std::function<void(int cmd, const std::string& body)> sendFrame;
    std::string host;  // Drive's API host
    CloudHttp::Options http;
  };
  static Hooks defaultHooks();

  explicit DriveUploadQueue(Hooks hooks);
  ~DriveUploadQueue();
  DriveUploadQueue(const DriveUploadQueue&) = delete;
  DriveUploadQueue& operator=(const DriveUploadQueue&) = delete;

  // On: the two threads start (unless told not to: tests step by hand);
  // off: they are stopped and joined.
  void setMode(bool on, bool startThreads = true);
  bool mode();

  void setRefreshToken(const std::string& token);
  // Kept (a pushed access token is what every request needs).
  void setAccessToken(const std::string& token);
  // Kept only while none is stored.
  void setFolderId(const std::string& id);
  std::string folderId();
  // Clears both tokens and asks the server for new ones (frame 140).
  void requestTokens();

  // False (the file deleted) when 10 already wait.
  bool enqueue(const DriveUploadItem& item);
  void remove(const std::string& fileName);
  size_t queued();
  std::vector<std::string> pendingDeletions();

  // One step of each thread; public for tests. True when something was done.
  bool uploadNext();
  void cleanupStep();

  // A cloud segment of a camera whose account records to Drive, stored
  // straight from the caller's spool (which keeps it until kStored) and
  // reported like a queued file. kNoToken: the server has not sent one yet.
  enum class Upload { kStored, kNoToken, kFailed };
  Upload uploadSegment(const DriveUploadItem& item, const std::string& bytes);

 private:
  struct Put {
    enum Kind { kStored, kTokenRefused, kNoFolder, kFailed } kind = kFailed;
    std::string id;
  };
  Put putFile(const std::string& token, const DriveUploadItem& item, const std::string& bytes);
  void report(const DriveUploadItem& item, const std::string& fileId);
  void uploadLoop();
  void cleanupLoop();
  bool ensureFolder(const std::string& token);
  void dropHead(const std::string& fileName);

  Hooks hooks_;
  std::atomic<bool> cancel_{false};
  StopSignal stop_;
  std::thread uploadThread_;   // owner's thread only
  std::thread cleanupThread_;  // owner's thread only

  std::mutex mutex_;
  bool mode_ = false;           // under mutex_
  std::string accessToken_;     // under mutex_
  std::string refreshToken_;    // under mutex_
  std::string folderId_;        // under mutex_
  std::deque<DriveUploadItem> queue_;  // under mutex_
  std::vector<std::string> toDelete_;  // under mutex_
  int uploadsSinceQuota_ = kUploadsPerQuotaCheck;  // under mutex_
};
