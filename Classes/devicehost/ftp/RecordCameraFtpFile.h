// Turns one camera upload from the FTP server into an encrypted ".fm"
// recording of at most about a minute, hands it to the gateway link for
// upload (one the link does not take is kept for another try) and deletes
// both files. An upload that cannot be read, has no
// video, or whose output cannot be written is still reported as an event
// of its camera, so the user hears of the alarm even without the clip.
// A conversion stopped part way deletes only its output: the upload stays
// for the next start to convert. So does one that failed for a passing
// shortage (no descriptor, no memory, a full disk): the owner tries again
// later; only content that cannot be read is dropped.
//
// One conversion thread per object, started by start(); the destructor asks
// it to stop and joins it. Only the object's own fields and its two files
// are touched; the hooks must be callable from that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

#include "core/link/FileUploadReply.h"
#include "core/media/StreamHeader.h"
#include "devicehost/stream/IMediaChunkSink.h"

struct AVFormatContext;

class RecordCameraFtpFile : private IMediaChunkSink {
 public:
  // The clip ends with the first key frame this far in.
  static constexpr int64_t kEndAfterMs = 60'000;
  // The event type of an alarm upload that could not become a recording.
  static constexpr int kEventType = 1;

  struct Hooks {
    std::function<std::string()> headerKey;  // the account's server key
    std::function<std::string()> bodyKey;    // the account's device key
    // Uploads the finished file; times in seconds.
    std::function<FileUploadReply(const std::string& path, int cameraId, int64_t startTime, int64_t endTime)> upload;
    // Reports the camera's event (frame 65) when no recording came of it.
    std::function<void(int cameraId, int eventType)> reportEvent;
    // Keeps a recording the upload did not take, for a later try (the file
    // may be moved away); true when kept. Same arguments as upload.
    std::function<bool(const std::string& path, int cameraId, int64_t startTime, int64_t endTime)> keep;
    // What may still be written on the output's disk before the desktop's
    // share of it is touched; unset: only the disk's own "full" stops it.
    std::function<int64_t()> room;
  };
  // The room is asked again each time the output has grown by this much:
  // a conversion stops at the desktop's share, however the disk filled
  // meanwhile, with a statvfs per step rather than per packet.
  static constexpr int64_t kRoomStepBytes = 256 * 1024;

  // kKept: the upload failed and the recording waits for another try.
  // kRetryLater: a passing shortage stopped it, or its recording could be
  // neither uploaded nor kept; the upload stays.
  enum class Outcome { kUploaded, kUploadFailed, kKept, kUnreadable, kNoVideo, kNoOutput, kStopped, kRetryLater };
  // A shortage that passes (descriptors, memory, disk space), as an errno.
  static bool passing(int error);

  // endTime: the upload's time, seconds since the epoch.
  RecordCameraFtpFile(std::string sourcePath, int cameraId, int64_t endTime, Hooks hooks);
  ~RecordCameraFtpFile();
  RecordCameraFtpFile(const RecordCameraFtpFile&) = delete;
  RecordCameraFtpFile& operator=(const RecordCameraFtpFile&) = delete;

  void start();
  // Asks a running conversion to stop at its next packet (the destructor
  // does too); the upload is kept.
  void requestStop() { stop_ = true; }
  bool running() const { return running_.load(); }
  Outcome outcome() const { return outcome_.load(); }
  const std::string& getUrl() const { return sourcePath_; }
  std::string outputPath() const { return sourcePath_ + "1"; }
  // Any thread, for the owner's running totals: the bytes its output holds
  // on the disk now (0 once it is sent, kept elsewhere or deleted), and
  // whether the upload itself is gone.
  int64_t outputBytes() const { return outputBytes_.load(); }
  bool sourceGone() const { return sourceGone_.load(); }

  // The whole conversion on the calling thread (the thread runs this).
  Outcome convert();

 private:
  Result sendKeyUnit(uint32_t time, uint32_t payloadSize, const std::string& cipher) override;
  Result sendChunk(const std::string& cipher) override;
  bool writeBody(const std::string& cipher);
  // Writes bytes at offset at of the output, within the room (see
  // kRoomStepBytes); false with errno set otherwise.
  bool writeOutput(const std::string& bytes, off_t at);
  // The output, then (with source) the upload, leave the disk.
  void unlinkOutput();
  void unlinkSource();
  Outcome fail(Outcome outcome);
  // An output write or close failed (errno set): kNoOutput, noting a shortage.
  Outcome noOutput();
  bool openInput(AVFormatContext** input, bool smallProbe);
  Outcome convertOpened(AVFormatContext* input);

  const std::string sourcePath_;
  const int cameraId_;
  const int64_t endTime_;
  Hooks hooks_;

  // Conversion thread only.
  int fd_ = -1;
  uint32_t bodyBytes_ = 0;
  uint32_t lastKeyOffset_ = 0;
  uint32_t lastKeySize_ = 0;
  bool writeFailed_ = false;
  // The errno of a passing shortage met on the way, 0 when none.
  int shortage_ = 0;
  int64_t roomUntil_ = 0;  // the output's size up to which the room was granted

  std::atomic<int64_t> outputBytes_{0};
  std::atomic<bool> sourceGone_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<Outcome> outcome_{Outcome::kStopped};
  std::thread thread_;
};
