/*
 * Writes each FTP upload into a file of its own, and decides at every step whether it may go on. A
 * STOR opens the file, the data connection's bytes are appended, and its orderly end closes the
 * file and hands the path to the owner; broken transfers and closed control connections delete it.
 * Uploads are keyed by control socket in a map that one mutex guards together with the totals of
 * held files and bytes. Owner callbacks run with that mutex released, so state read before such a
 * call is looked up again after it.
 */
#include "devicehost/ftp/FtpUploadFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "cocos2d.h"
#include "devicehost/ftp/FtpServer.h"

FtpUploadFolder::FtpUploadFolder(std::string folder, FinishedCallback onFinished, uint64_t maxBytes)
    : folder_(std::move(folder)), onFinished_(std::move(onFinished)), maxBytes_(maxBytes) {}

FtpUploadFolder::~FtpUploadFolder() {
  // Only unfinished uploads are still in the map, so files already handed to the owner stay on
  // disk.
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : uploads_) discard(entry.second);
  uploads_.clear();
}

// The callbacks capture this object by raw pointer, so it must outlive every call the server makes
// to them. One connection's end can reach abandon twice, as a data error and then as a control
// close; the second call finds no entry and does nothing.
void FtpUploadFolder::attach(FtpServer& server) {
  server.setStoreCallback([this](int control, const std::string& name) { return begin(control, name); });
  server.setDataCallback([this](int control, const uint8_t* bytes, size_t length) {
    return append(control, bytes, length);
  });
  server.setDataClosedCallback([this](int control) { return finish(control); });
  server.setDataErrorCallback([this](int control) { abandon(control); });
  server.setControlClosedCallback([this](int control) { abandon(control); });
  server.setControlErrorCallback([this](int control) { abandon(control); });
}

// Reduces a name sent by the client to a plain file name: "cam/..my clip.mp4" loses its folder,
// then its leading dots, and the space becomes an underscore, giving "my_clip.mp4". A name ending
// in a slash leaves nothing and becomes "file".
std::string FtpUploadFolder::safeTail(const std::string& givenName) {
  size_t cut = givenName.find_last_of("/\\");
  std::string tail = cut == std::string::npos ? givenName : givenName.substr(cut + 1);
  std::string kept;
  for (char c : tail) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '-' || c == '_';
    if (!plain) c = '_';
    if (kept.empty() && c == '.') continue;
    kept += c;
  }
  // The end is kept rather than the start, so the extension survives.
  if (kept.size() > kMaxNameTail) kept = kept.substr(kept.size() - kMaxNameTail);
  return kept.empty() ? "file" : kept;
}

FtpStoreResult FtpUploadFolder::begin(int control, const std::string& givenName) {
  // Asked outside the lock: the owner may look at the disk.
  const bool room = !roomCheck_ || roomCheck_(control);
  std::lock_guard<std::mutex> lock(mutex_);
  auto old = uploads_.find(control);
  // One upload per control connection: an unfinished earlier one is deleted even if the new one is
  // then refused for lack of room.
  if (old != uploads_.end()) {
    discard(old->second);
    uploads_.erase(old);
  }
  if (!room) return FtpStoreResult::kNoSpace;
  auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  Upload upload;
  upload.path = folder_ + "/" + kNamePrefix + std::to_string(stamp) + "-" + std::to_string(++counter_) + "-" +
                safeTail(givenName);
  // The counter was raised while building the path. The id tells this upload from a later one on
  // the same socket number.
  upload.id = counter_;
  upload.fd = ::open(upload.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (upload.fd < 0) {
    // Refused at the STOR, before the camera is told to send: 452 when the
    // disk has no inode left, 451 when we have no descriptor.
    const int error = errno;
    // With O_EXCL the open may have failed because the path exists; clearing it keeps discard from
    // unlinking a file this upload did not create.
    upload.path.clear();
    refuseLocked(upload, causeOf(error), error, "cannot be created");
    return upload.refusal;
  }
  upload.held = true;
  ++heldUploads_;
  uploads_[control] = std::move(upload);
  return FtpStoreResult::kKept;
}

bool FtpUploadFolder::mayGrow(int control, size_t length) {
  if (!growthCheck_) return true;
  uint64_t id = 0, sizeNow = 0, sizeAfter = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uploads_.find(control);
    if (it == uploads_.end() || it->second.refusal != FtpStoreResult::kKept) return false;
    const Upload& upload = it->second;
    // Within the last grant the owner is not asked: with 1000 bytes written and a grant to 5000, a
    // chunk of 3000 passes and one of 4500 asks again.
    if (upload.size + length <= upload.grantedTo) return true;
    id = upload.id;
    sizeNow = upload.size;
    sizeAfter = upload.size + std::max<uint64_t>(length, kGrowthStep);
  }
  // Asked outside the lock: the owner looks at the disk. One session's
  // bytes come on one thread at a time, so the upload has not grown since;
  // it may have ended, or another begun on the connection.
  const bool room = growthCheck_(control, sizeNow, sizeAfter);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uploads_.find(control);
  if (it == uploads_.end() || it->second.id != id || it->second.refusal != FtpStoreResult::kKept) return false;
  if (!room) {
    refuseLocked(it->second, FtpStoreResult::kNoSpace, 0, "was cut off, past the room its owner gives");
    return false;
  }
  it->second.grantedTo = sizeAfter;
  return true;
}

FtpStoreResult FtpUploadFolder::append(int control, const uint8_t* bytes, size_t length) {
  const bool grows = mayGrow(control, length);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uploads_.find(control);
  // No upload to write into (it was let go, or begun anew meanwhile).
  if (it == uploads_.end() || (!grows && it->second.refusal == FtpStoreResult::kKept)) {
    return FtpStoreResult::kLocalError;
  }
  Upload& upload = it->second;
  // A refused upload stays in the map without its file, so later chunks and finish get the same
  // reason.
  if (upload.refusal != FtpStoreResult::kKept) return upload.refusal;
  // Exactly the cap is allowed; a chunk that would pass it is refused before any of it is written.
  if (upload.size + length > maxBytes_) {
    refuseLocked(upload, FtpStoreResult::kTooLarge, 0, "is over the size cap");
    return upload.refusal;
  }
  size_t done = 0;
  while (done < length) {
    ssize_t n = writer_ ? writer_(upload.fd, bytes + done, length - done)
                        : ::write(upload.fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing is the disk refusing more.
      const int error = n == 0 ? ENOSPC : errno;
      refuseLocked(upload, causeOf(error), error, "cannot be written");
      return upload.refusal;
    }
    done += static_cast<size_t>(n);
  }
  // Counted only after the whole chunk is written, so size and the shared total move together and
  // release subtracts exactly what was added.
  upload.size += length;
  heldBytes_ += static_cast<int64_t>(length);
  return FtpStoreResult::kKept;
}

FtpStoreResult FtpUploadFolder::finish(int control) {
  Upload upload;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uploads_.find(control);
    if (it == uploads_.end()) return FtpStoreResult::kLocalError;
    upload = it->second;
    // Once out of the map, the upload can't be discarded by a late abandon while the owner handles
    // the file.
    uploads_.erase(it);
    if (upload.refusal != FtpStoreResult::kKept) return upload.refusal;
    // The last of the bytes may meet a full disk only now.
    const int fd = upload.fd;
    // Cleared before closing, so the discard inside refuseLocked does not close the descriptor a
    // second time.
    upload.fd = -1;
    if (::close(fd) != 0) {
      const int error = errno;
      refuseLocked(upload, causeOf(error), error, "cannot be closed");
      return upload.refusal;
    }
  }
  const FtpStoreResult result = onFinished_ ? onFinished_(control, upload.path) : FtpStoreResult::kLocalError;
  std::lock_guard<std::mutex> lock(mutex_);
  // Left the totals only now that the owner counts it (or deleted it): for
  // a moment it is counted twice, never nowhere.
  releaseLocked(upload);
  if (result != FtpStoreResult::kKept) return result;
  if (refusedSinceKept_ > 0) cocos2d::log("ftp uploads kept again after %llu refused",
                                          static_cast<unsigned long long>(refusedSinceKept_));
  loggedCauses_.clear();
  refusedSinceKept_ = 0;
  return result;
}

void FtpUploadFolder::abandon(int control) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = uploads_.find(control);
  if (it == uploads_.end()) return;
  discard(it->second);
  uploads_.erase(it);
}

void FtpUploadFolder::releaseLocked(Upload& upload) {
  // The flag makes a second release harmless, so the totals drop once per upload.
  if (!upload.held) return;
  upload.held = false;
  heldBytes_ -= static_cast<int64_t>(upload.size);
  --heldUploads_;
}

void FtpUploadFolder::discard(Upload& upload) {
  releaseLocked(upload);
  if (upload.fd >= 0) ::close(upload.fd);
  upload.fd = -1;
  if (!upload.path.empty()) ::unlink(upload.path.c_str());
  upload.path.clear();
}

FtpStoreResult FtpUploadFolder::causeOf(int error) {
  return error == ENOSPC || error == EDQUOT ? FtpStoreResult::kNoSpace : FtpStoreResult::kLocalError;
}

void FtpUploadFolder::refuseLocked(Upload& upload, FtpStoreResult cause, int error, const char* what) {
  discard(upload);
  // Set after the discard: the entry keeps only its reason, with file and descriptor gone.
  upload.refusal = cause;
  ++refusedSinceKept_;
  // A full disk refuses every upload of a flood: said once, until one is kept.
  if (!loggedCauses_.insert(cause).second) return;
  if (error != 0) {
    cocos2d::log("ftp upload %s (%s): refused, the camera keeps it", what, std::strerror(error));
  } else if (cause == FtpStoreResult::kTooLarge) {
    cocos2d::log("ftp upload %s (%llu bytes): refused", what, static_cast<unsigned long long>(maxBytes_));
  } else {
    cocos2d::log("ftp upload %s: refused, the camera keeps it", what);
  }
}
