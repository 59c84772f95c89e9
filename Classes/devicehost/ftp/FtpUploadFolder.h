// Where the FTP server's uploads land: one file per STOR in a folder of our
// own, under a name this class makes. The name a camera gives is reduced to
// a harmless tail (its extension tells the media kind), so no "..", absolute
// path, separator or NUL in it can reach outside the folder. An upload that
// outgrows the cap, breaks off, cannot be written (disk full, no descriptor)
// or whose connection goes is deleted; only whole uploads are handed on, and
// finish() tells the server why one was not kept, so the camera is refused
// and keeps its file. An owner short of room for more says so before the
// transfer: begin() refuses the STOR (452) and nothing is written, and so
// does a file that cannot be created (451 or 452); and as
// an upload grows it is asked again at each step, so one the disk cannot
// take is cut off (452) and deleted before it fills the disk. An upload
// refused part-way (that, the cap, a failed write) is deleted at once and
// append() says why, so the server ends the transfer there and answers it
// then, not after the rest of the clip. Each cause of
// refusal is logged once until an upload is kept again, not once per
// upload of a flood.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>

#include "devicehost/ftp/FtpStoreResult.h"

class FtpServer;

class FtpUploadFolder {
 public:
  static constexpr uint64_t kMaxUploadBytes = 256ull * 1024 * 1024;
  // An upload asks its owner for room again each time it grows by this much.
  static constexpr uint64_t kGrowthStep = 256ull * 1024;
  static constexpr size_t kMaxNameTail = 64;
  // Every upload's file name starts so.
  static constexpr const char* kNamePrefix = "ftp-";

  // control: the upload's control connection; path: the finished file in
  // the folder, which the owner takes over (and deletes when it does not
  // keep it); the reply is the owner's word to the camera.
  using FinishedCallback = std::function<FtpStoreResult(int control, const std::string& path)>;
  // Writes like ::write; tests put a full disk behind it.
  using Writer = std::function<ssize_t(int fd, const void* bytes, size_t length)>;
  // Whether one more upload may begin on that control connection: false
  // refuses it before its bytes.
  using RoomCheck = std::function<bool(int control)>;
  // Whether the upload on that control connection, sizeNow bytes long, may
  // grow to sizeAfter: false cuts it off (452) and deletes what it wrote.
  using GrowthCheck = std::function<bool(int control, uint64_t sizeNow, uint64_t sizeAfter)>;

  FtpUploadFolder(std::string folder, FinishedCallback onFinished, uint64_t maxBytes = kMaxUploadBytes);
  ~FtpUploadFolder();
  FtpUploadFolder(const FtpUploadFolder&) = delete;
  FtpUploadFolder& operator=(const FtpUploadFolder&) = delete;

  // Installs this folder as the server's store, data and close owner.
  void attach(FtpServer& server);

  // Before attach.
  void setWriter(Writer writer) { writer_ = std::move(writer); }
  void setRoomCheck(RoomCheck check) { roomCheck_ = std::move(check); }
  void setGrowthCheck(GrowthCheck check) { growthCheck_ = std::move(check); }

  // kKept: the upload begins, its file created; otherwise the STOR's
  // refusal (no room, or no file).
  FtpStoreResult begin(int control, const std::string& givenName);
  // kKept while the upload goes on; otherwise why it was refused (its
  // file is gone by then), the STOR's reply.
  FtpStoreResult append(int control, const uint8_t* bytes, size_t length);
  FtpStoreResult finish(int control);
  void abandon(int control);

  // What the uploads under way hold on the disk now, and how many there
  // are: running totals, cheap on any thread (the owner's room checks read
  // them at every growth step).
  int64_t heldBytes() const { return heldBytes_.load(); }
  int heldUploads() const { return heldUploads_.load(); }

  // The file-name tail kept of a client's name: letters, digits, '.', '-'
  // and '_' after the last separator, no leading dots, never empty.
  static std::string safeTail(const std::string& givenName);

 private:
  struct Upload {
    int fd = -1;
    std::string path;
    uint64_t size = 0;
    uint64_t id = 0;         // tells it from a later upload on the same connection
    uint64_t grantedTo = 0;  // the size it may reach before asking again
    bool held = false;       // its file and bytes are in the running totals
    // Why it cannot be kept; kKept while it can.
    FtpStoreResult refusal = FtpStoreResult::kKept;
  };
  void discard(Upload& upload);
  // Under mutex_: the upload's file leaves the running totals (handed over
  // or deleted).
  void releaseLocked(Upload& upload);
  // Whether the upload may take length more bytes, asking the growth check
  // outside the lock when it reaches what was granted; false once refused.
  bool mayGrow(int control, size_t length);
  // Under mutex_: the upload is dropped for cause (errno error), which is
  // logged unless it already was since the last kept upload.
  void refuseLocked(Upload& upload, FtpStoreResult cause, int error, const char* what);
  static FtpStoreResult causeOf(int error);

  std::string folder_;
  FinishedCallback onFinished_;
  uint64_t maxBytes_;
  std::mutex mutex_;
  std::map<int, Upload> uploads_;
  // The uploads' running totals: changed under mutex_, read anywhere.
  std::atomic<int64_t> heldBytes_{0};
  std::atomic<int> heldUploads_{0};
  uint64_t counter_ = 0;
  std::set<FtpStoreResult> loggedCauses_;  // under mutex_
  uint64_t refusedSinceKept_ = 0;          // under mutex_
  Writer writer_;
  RoomCheck roomCheck_;
  GrowthCheck growthCheck_;
};
