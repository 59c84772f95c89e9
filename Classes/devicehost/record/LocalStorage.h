// The local recording store: writes one ".fm" file per recording camera in
// "cache", rolls it over every minute of stream time into "storage" (kept
// under a size limit and reported to the server) and serves stored files in
// byte ranges. Recorder threads, the UI thread and the player's fetch path
// call in; the keys, limit and open recordings are under one store lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/LinuxLock.h"
#include "devicehost/cloud/DriveUploadQueue.h"
#include "core/media/StreamHeader.h"

struct StoredFileData {
  bool found = false;
  std::string fileName;
  int64_t offset = 0;
  int64_t bytesRead = 0;
  int64_t fileSize = 0;
  std::string data;
};

class LocalStorage {
 public:
  // A file rolls over at the first index packet this long after its first.
  static constexpr uint32_t kRollOverMs = 60'000;
  // Shorter files are kept but not reported.
  static constexpr int64_t kMinReportedMs = 10'000;
  static constexpr int64_t kMiB = 1'048'576;

  struct Hooks {
    // Wall clock, epoch ms (file names and reported times leave the process).
    std::function<int64_t()> nowMs;
    // Sends the JSON body of a saved-file report (frame 87, AES, to the
    // server); called without the store lock held.
    std::function<bool(const std::string& body)> sendReport;
  };

  static LocalStorage* getInstance();
  // The hooks of the process-wide store, kept until it is first used (its
  // creation makes folders, which a program that never records should not).
  static void setInstanceHooks(Hooks hooks);
  // writablePath ends in "/"; creates the three folders when missing.
  explicit LocalStorage(const std::string& writablePath);
  ~LocalStorage();
  LocalStorage(const LocalStorage&) = delete;
  LocalStorage& operator=(const LocalStorage&) = delete;

  void setHooks(Hooks hooks);
  bool init(const std::string& headerKey, const std::string& packetKey);
  void setStorageLimit(int mib);

  bool startRecording(int cameraId, const t_VideoHeader& header, const std::string& extradata);
  // packet: one encrypted media unit; index: it opens a self-contained
  // segment; time: its stream time in ms.
  bool savePacket(int cameraId, bool index, uint32_t time, const std::string& packet);
  bool finishRecording(int cameraId, bool forget);
  bool discardRecording(int cameraId);
  bool closeAllRecordings();

  // Reads [offset, offset + length) of a stored file (length 0: to the end).
  // Only plain recording names ("<camera>_<seconds>.fm") are accepted.
  StoredFileData openRecordingFile(const std::string& name, int64_t offset, int64_t length);
  std::string buildFileHeader(const t_VideoHeader& header, const std::string& extradata);

  // Google Drive mode (off by default): finished files of 10 s or more go
  // to the Drive folder and are uploaded there instead of being kept.
  void setDriveMode(bool on, bool startThreads = true) { drive_.setMode(on, startThreads); }
  void setGoogleDriveFolderId(const std::string& id) { drive_.setFolderId(id); }
  void setGoogleDriveRefreshToken(const std::string& token) { drive_.setRefreshToken(token); }
  void setGoogleDriveAccessToken(const std::string& token) { drive_.setAccessToken(token); }
  DriveUploadQueue& drive() { return drive_; }

  static bool isRecordingName(const std::string& name);
  const std::string& cacheFolder() const { return cacheFolder_; }
  const std::string& storageFolder() const { return storageFolder_; }
  const std::string& driveFolder() const { return driveFolder_; }

 private:
  struct OpenRecording {
    int fd = -1;
    int cameraId = 0;
    t_VideoHeader header;  // index kept here in host order
    std::string fileName;
    std::string extradata;
    uint32_t bodyBytes = 0;
    uint32_t firstIndexTime = 0;
    uint32_t elapsed = 0;
    int64_t startTime = 0;
    int64_t endTime = 0;
  };

  int64_t nowMs();
  OpenRecording* find(int cameraId);
  std::string newFileName(int cameraId);
  int createRecordingFile(const std::string& name);
  bool writeHeader(OpenRecording& r);
  bool saveLocked(int cameraId, bool index, uint32_t time, const std::string& packet,
                  std::string* report);
  bool rollOverLocked(OpenRecording*& r, uint32_t time, std::string* report);
  bool finishLocked(int cameraId, bool forget, std::string* report);
  bool finishToDrive(OpenRecording& r, bool forget);
  bool discardLocked(int cameraId);
  void enforceStorageLimit();
  void recoverCache();
  void sendReport(const std::string& report);

  std::string cacheFolder_;
  std::string storageFolder_;
  std::string driveFolder_;
  LinuxLock hooksLock_;
  Hooks hooks_;
  LinuxLock lock_;
  int storageLimitMiB_ = 0;
  std::string headerKey_;
  std::string packetKey_;
  std::vector<OpenRecording> recordings_;
  DriveUploadQueue drive_;
};
