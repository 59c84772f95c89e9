#include "devicehost/cloud/UploadSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iterator>
#include <set>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "devicehost/cloud/DiskSpace.h"
#include "devicehost/cloud/FolderListing.h"

namespace {

using spoolfiles::kData;
using spoolfiles::kFacts;
using spoolfiles::kPartial;
using spoolfiles::endsWith;
using spoolfiles::sizeNow;
using spoolfiles::writeFileAtomically;

// Segments their store refused, offered again later, and facts that
// cannot be read, kept for a person to look at.
constexpr const char* kAside = "aside/";

void noteWriteFailure(const CloudSegment& segment, const std::string& folder, int error) {
  const DiskSpace disk = DiskSpace::of(folder);
  cocos2d::log("upload spool: cannot keep %s in %s: %s (%lld bytes free)", segment.objectName.c_str(),
               folder.c_str(), strerror(error), static_cast<long long>(disk.free));
}

long long ll(int64_t v) { return static_cast<long long>(v); }

}  // namespace

UploadSpool::UploadSpool(std::string folder, int64_t limitBytes, Overflow overflow)
    : folder_(endsWith(folder, "/") ? folder : folder + "/"),
      limitBytes_(limitBytes),
      overflow_(overflow),
      aside_(folder_ + kAside) {
  makeFolders(folder_);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    indexFolderLocked();
    publishLocked();
  }
  // Last: from here on another spool's push may drop from this one.
  if (overflow_ == Overflow::kDropOldest) disk_ = SpoolDisks::shared().join(this);
}

UploadSpool::~UploadSpool() { SpoolDisks::shared().leave(disk_, this); }

void UploadSpool::indexFolderLocked() {
  const FolderListing listing = scanFolder(folder_, 0, true);
  std::set<std::string> names;
  for (const FolderEntry& e : listing.entries) names.insert(e.fileName);
  for (const FolderEntry& e : listing.entries) {
    const int64_t size = e.status.st_size;
    // A process killed mid-write leaves partial files or data without facts.
    if (endsWith(e.fileName, kPartial)) {
      deleteFile(e.fullPath);
      continue;
    }
    const std::string stem = spoolfiles::stemOf(e.fileName);
    if (endsWith(e.fileName, kData) && stem + kData == e.fileName) {
      if (!names.count(stem + kFacts)) {
        deleteFile(e.fullPath);
        continue;
      }
      waiting_[stem].data = size;
      waitingData_ += size;
    } else if (endsWith(e.fileName, kFacts) && stem + kFacts == e.fileName) {
      // Facts without data are listed too: front() sets them aside.
      waiting_[stem].facts = size;
    }
    // Anything else is no segment, but it lies in the folder all the same.
    waitingFiles_ += size;
  }
  // Whose each one is, and whether its store refused it, is known from the
  // start: a camera the service refused stays held back after a restart by
  // what its refused recordings hold. One small read a segment, once.
  for (auto& [key, w] : waiting_) {
    if (w.facts > 0) readCameraLocked(key, w);
  }
}

bool UploadSpool::readCameraLocked(const std::string& key, Waiting& w) {
  int error = 0;
  const std::string text = spoolfiles::readWhole(folder_ + key + kFacts, &error);
  if (error == EMFILE || error == ENFILE || error == ENOMEM) return false;
  // Facts that name nothing leave it at camera 0 (front sets it aside).
  CloudSegment s;
  const bool named = spoolfiles::parseFacts(text, &s);
  w.camera = named ? s.cameraId : 0;
  w.refused = named && s.refusedAt != 0;
  countCameraLocked(w, 1);
  return true;
}

void UploadSpool::countCameraLocked(const Waiting& w, int sign) {
  if (w.camera == kCameraUnread) return;
  CameraWaiting& c = byCamera_[w.camera];
  c.bytes += sign * (w.data + w.facts);
  c.refused += sign * (w.refused ? 1 : 0);
  if (c.bytes == 0 && c.refused == 0) byCamera_.erase(w.camera);
}

void UploadSpool::publishLocked() {
  std::lock_guard<std::mutex> guard(totalsMutex_);
  totals_.count = static_cast<int>(waiting_.size());
  totals_.waiting = waitingFiles_;
  totals_.aside = aside_.bytes();
  totals_.waitingByCamera = byCamera_;
  totals_.asideByCamera = aside_.byCamera();
}

UploadSpool::Totals UploadSpool::totals() const {
  std::lock_guard<std::mutex> guard(totalsMutex_);
  return totals_;
}

UploadSpool::Totals UploadSpool::recount() {
  std::lock_guard<std::mutex> guard(mutex_);
  const int64_t counted = waitingFiles_ + aside_.bytes();
  int gone = 0;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const std::string base = folder_ + it->first;
    const int64_t data = sizeNow(base + kData);
    const int64_t facts = sizeNow(base + kFacts);
    if (data < 0 && facts < 0) {
      ++gone;
      forgetLocked(it++);
      continue;
    }
    // One file left stays listed, as at a start: front() sets it aside.
    const Waiting now{std::max<int64_t>(data, 0), std::max<int64_t>(facts, 0), it->second.camera,
                      it->second.refused};
    waitingData_ += now.data - it->second.data;
    waitingFiles_ += now.data + now.facts - it->second.data - it->second.facts;
    countCameraLocked(it->second, -1);
    countCameraLocked(now, 1);
    (it++)->second = now;
  }
  aside_.recount();
  if (waitingFiles_ + aside_.bytes() != counted) {
    cocos2d::log("upload spool: %s holds %lld bytes on the disk, not the %lld counted (its files were deleted or "
                 "changed by hand or by another program); %d segments no longer there are forgotten",
                 folder_.c_str(), ll(waitingFiles_ + aside_.bytes()), ll(counted), gone);
  }
  publishLocked();
  return totals();
}

int64_t UploadSpool::bytes() const {
  const Totals t = totals();
  return t.waiting + t.aside;
}

std::string UploadSpool::newKeyLocked(const CloudSegment& segment) {
  // The sequence starts again with each run, and the hub's recordings carry
  // whole seconds: a key a previous run left is never written over.
  for (;;) {
    char key[48];
    snprintf(key, sizeof key, "%016lld_%06d", ll(segment.createdTime), sequence_++ % 1000000);
    if (!waiting_.count(key) && !aside_.holds(key)) return key;
  }
}

void UploadSpool::addWaitingLocked(const std::string& key, Waiting sizes) {
  waiting_[key] = sizes;
  countCameraLocked(sizes, 1);
  waitingData_ += sizes.data;
  waitingFiles_ += sizes.data + sizes.facts;
}

std::unique_lock<std::mutex> UploadSpool::turnToWrite(int64_t data, int64_t facts, const std::string& objectName) {
  // What someone was told is kept is never dropped: its owner keeps the
  // desktop's share by refusing new recordings before they come.
  if (overflow_ != Overflow::kDropOldest) return {};
  return SpoolDisks::shared().makeRoom(disk_, *this, data, facts, objectName);
}

bool UploadSpool::push(const CloudSegment& segment) {
  const std::string facts = spoolfiles::factsText(segment);
  const int64_t data = static_cast<int64_t>(segment.bytes.size());
  const int64_t factsSize = static_cast<int64_t>(facts.size());
  const std::unique_lock<std::mutex> turn = turnToWrite(data, factsSize, segment.objectName);
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string key = newKeyLocked(segment);
  const std::string base = folder_ + key;
  int error = writeFileAtomically(base + kData, segment.bytes);
  if (error == 0) error = writeFileAtomically(base + kFacts, facts);
  if (error != 0) {
    noteWriteFailure(segment, folder_, error);
    deleteFile(base + kData);
    publishLocked();
    return false;
  }
  addWaitingLocked(key, Waiting{data, factsSize, segment.cameraId, segment.refusedAt != 0});
  if (overflow_ == Overflow::kDropOldest) dropBeyondLimitLocked();
  publishLocked();
  return true;
}

bool UploadSpool::pushFile(const CloudSegment& segment, const std::string& dataPath) {
  const std::string facts = spoolfiles::factsText(segment);
  // The bytes are on the disk before the name that makes them part of the
  // spool is.
  const int fd = ::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool synced = ::fstat(fd, &st) == 0 && ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return false;
  {
    // Moved within the disk, the data takes nothing more: only its facts
    // are written anew.
    const int64_t factsSize = static_cast<int64_t>(facts.size());
    const std::unique_lock<std::mutex> turn = turnToWrite(0, factsSize, segment.objectName);
    std::lock_guard<std::mutex> guard(mutex_);
    const std::string key = newKeyLocked(segment);
    const std::string base = folder_ + key;
    if (renameFile(dataPath, base + kData) == 0) {
      // The facts' rename syncs the folder, and the data's rename with it.
      const int written = writeFileAtomically(base + kFacts, facts);
      if (written == 0) {
        addWaitingLocked(key, Waiting{static_cast<int64_t>(st.st_size), factsSize, segment.cameraId,
                                      segment.refusedAt != 0});
        if (overflow_ == Overflow::kDropOldest) dropBeyondLimitLocked();
        publishLocked();
        return true;
      }
      noteWriteFailure(segment, folder_, written);
      if (renameFile(base + kData, dataPath) != 0) deleteFile(base + kData);
      publishLocked();
      return false;
    }
    const int error = errno;
    publishLocked();
    if (error != EXDEV) return false;
  }
  // Another file system: copied after all.
  bool read = false;
  CloudSegment copy = segment;
  copy.bytes = readLocalFile(dataPath, &read);
  return read && push(copy);
}

spoolfiles::Read UploadSpool::readLocked(const std::string& base, Bytes bytes, CloudSegment* out) {
  int momentary = 0;
  const spoolfiles::Read read = spoolfiles::readSegment(base, bytes == Bytes::kRead, out, &momentary);
  if (read != spoolfiles::Read::kMomentary) {
    readWaits_ = false;
    return read;
  }
  // Set aside, a sound segment would never be sent.
  if (!readWaits_) {
    cocos2d::log("upload spool: %s cannot be read now (%s); it waits for the next try", base.c_str(),
                 strerror(momentary));
  }
  readWaits_ = true;
  return read;
}

bool UploadSpool::front(CloudSegment* out, std::string* key, Bytes bytes, const std::string& after) {
  std::lock_guard<std::mutex> guard(mutex_);
  sending_.clear();
  for (;;) {
    const auto next = after.empty() ? waiting_.begin() : waiting_.upper_bound(after);
    if (next == waiting_.end()) break;
    const std::string k = next->first;
    const spoolfiles::Read read = readLocked(folder_ + k, bytes, out);
    if (read == spoolfiles::Read::kMomentary) break;
    if (read == spoolfiles::Read::kBroken) {
      cocos2d::log("upload spool: %s cannot be read; set aside", (folder_ + k).c_str());
      setAsideLocked(k, 0, Cause::kUnreadable);
      continue;
    }
    *key = k;
    sending_ = k;
    publishLocked();
    return true;
  }
  publishLocked();
  return false;
}

bool UploadSpool::at(const std::string& key, CloudSegment* out, Bytes bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  sending_.clear();
  if (!waiting_.count(key)) return false;
  const spoolfiles::Read read = readLocked(folder_ + key, bytes, out);
  if (read == spoolfiles::Read::kBroken) {
    cocos2d::log("upload spool: %s cannot be read; set aside", (folder_ + key).c_str());
    setAsideLocked(key, 0, Cause::kUnreadable);
    publishLocked();
  }
  if (read != spoolfiles::Read::kRead) return false;
  sending_ = key;
  return true;
}

std::string UploadSpool::find(From from, const std::string& after, const Wanted& wanted) {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto first = after.empty() ? waiting_.begin() : waiting_.upper_bound(after);
  const auto takes = [&](std::map<std::string, Waiting>::value_type& w) {
    // Facts the start could not read are read at the next look.
    if (w.second.camera == kCameraUnread && !readCameraLocked(w.first, w.second)) return false;
    return wanted(w.first, w.second.camera);
  };
  if (from == From::kOldest) {
    for (auto it = first; it != waiting_.end(); ++it) {
      if (takes(*it)) return it->first;
    }
  } else {
    for (auto it = waiting_.end(); it != first;) {
      --it;
      if (takes(*it)) return it->first;
    }
  }
  return "";
}

bool UploadSpool::frontAside(int64_t nowMs, CloudSegment* out, std::string* key, Bytes bytes,
                             const SpoolAside::Passed& passed, const std::set<int>& held) {
  std::lock_guard<std::mutex> guard(mutex_);
  sending_.clear();
  const auto read = [&](const std::string& base) { return readLocked(base, bytes, out); };
  const bool found = aside_.front(nowMs, passed, read, key, held);
  // Facts a previous run left may have been read only now.
  publishLocked();
  if (!found) return false;
  sending_ = *key;
  return true;
}

bool UploadSpool::asideDue(int64_t nowMs, const std::set<int>& held) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return aside_.due(nowMs, held);
}

void UploadSpool::removeAside(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (sending_ == key) sending_.clear();
  aside_.remove(key);
  publishLocked();
}

void UploadSpool::cameraTakenAgain(int camera) {
  std::lock_guard<std::mutex> guard(mutex_);
  aside_.openGate(camera);
  publishLocked();
}

UploadSpool::Retry UploadSpool::refusedAgain(const std::string& key, int64_t nowMs, Cause cause, int* givenUp) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (sending_ == key) sending_.clear();
  const Retry retry = aside_.refusedAgain(key, nowMs, cause, givenUp);
  publishLocked();
  return retry;
}

void UploadSpool::remove(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  removeLocked(key);
  if (limitDrops_ > 0) {
    cocos2d::log("upload spool: %d of the oldest segments in all were dropped over %lld bytes",
                 limitDrops_, ll(limitBytes_));
    limitDrops_ = 0;
  }
  publishLocked();
}

void UploadSpool::setAside(const std::string& key, int64_t refusedAtMs, Cause cause) {
  std::lock_guard<std::mutex> guard(mutex_);
  setAsideLocked(key, refusedAtMs, cause);
  publishLocked();
}

void UploadSpool::release(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (sending_ == key) sending_.clear();
}

std::string UploadSpool::asideFolder() const { return aside_.folder(); }

std::string UploadSpool::dataPath(const std::string& key) const { return folder_ + key + kData; }

std::string UploadSpool::asidePath(const std::string& key) const { return aside_.dataPath(key); }

void UploadSpool::setAsideLocked(const std::string& key, int64_t refusedAtMs, Cause cause) {
  if (sending_ == key) sending_.clear();
  // A key that is no longer waiting went meanwhile.
  const auto it = waiting_.find(key);
  if (it == waiting_.end()) return;
  Waiting& sizes = it->second;
  // It leaves its camera's waiting figures at once, whatever becomes of
  // its files: from here on the aside folder counts what it moved.
  countCameraLocked(sizes, -1);
  sizes.camera = kCameraUnread;
  // Data first: facts without data are not listed, data without facts is
  // swept as unfinished at the next start.
  if (aside_.moveIn(folder_ + key + kData, key + kData, sizes.data)) {
    waitingData_ -= sizes.data;
    waitingFiles_ -= sizes.data;
    sizes.data = 0;
  }
  if (pathExists(folder_ + key + kData) || !aside_.moveIn(folder_ + key + kFacts, key + kFacts, sizes.facts)) {
    cocos2d::log("upload spool: cannot set %s aside; dropped", key.c_str());
    removeLocked(key);
    return;
  }
  waitingFiles_ -= sizes.facts;
  sizes.facts = 0;
  forgetLocked(it);
  // Kept whatever the folder holds: a store's refusal may be mended, and
  // only a short disk drops what lies there (SpoolDisks).
  aside_.schedule(key, refusedAtMs, cause);
}

void UploadSpool::removeLocked(const std::string& key) {
  if (sending_ == key) sending_.clear();
  const auto it = waiting_.find(key);
  if (it == waiting_.end()) return;
  // Facts first: data without facts is swept as unfinished at the next start.
  deleteFile(folder_ + key + kFacts);
  deleteFile(folder_ + key + kData);
  forgetLocked(it);
}

void UploadSpool::forgetLocked(std::map<std::string, Waiting>::iterator it) {
  countCameraLocked(it->second, -1);
  waitingData_ -= it->second.data;
  waitingFiles_ -= it->second.data + it->second.facts;
  waiting_.erase(it);
}

void UploadSpool::dropBeyondLimitLocked() {
  // The newest segment always stays, however large, and so does the one
  // being sent: it may be stored a moment later.
  auto it = waiting_.begin();
  while (waitingData_ > limitBytes_ && it != waiting_.end() && std::next(it) != waiting_.end()) {
    if (it->first == sending_) {
      ++it;
      continue;
    }
    const std::string oldest = (it++)->first;
    // A long outage drops a segment a minute: said at the first, and the
    // count once a segment is sent again.
    if (limitDrops_++ == 0) {
      cocos2d::log("upload spool: over %lld bytes, dropping the oldest segments, %s first", ll(limitBytes_),
                   oldest.c_str());
    }
    removeLocked(oldest);
  }
}

bool UploadSpool::oldestToDrop(Kept kind, std::string* key) const {
  std::lock_guard<std::mutex> guard(mutex_);
  if (kind == Kept::kAside) return aside_.oldest(sending_, key);
  for (const auto& w : waiting_) {
    if (w.first == sending_) continue;
    *key = w.first;
    return true;
  }
  return false;
}

int64_t UploadSpool::dropForRoom(Kept kind, const std::string& key, int64_t block) {
  std::lock_guard<std::mutex> guard(mutex_);
  int64_t freed = 0;
  if (kind == Kept::kWaiting) {
    const auto it = waiting_.find(key);
    if (it == waiting_.end() || key == sending_) return -1;
    freed = spoolfiles::blocksOf(it->second.data, block) + spoolfiles::blocksOf(it->second.facts, block);
    removeLocked(key);
  } else {
    freed = aside_.dropForRoom(key, sending_, block);
    if (freed < 0) return -1;
  }
  publishLocked();
  return freed;
}
