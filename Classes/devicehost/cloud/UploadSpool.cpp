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

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/DiskSpace.h"
#include "devicehost/cloud/FolderListing.h"

namespace {

constexpr const char* kData = ".fm";
constexpr const char* kFacts = ".json";
constexpr const char* kPartial = ".part";
// Segments their store refused, offered again later, and facts that
// cannot be read, kept for a person to look at.
constexpr const char* kAside = "aside/";
// A set-aside segment's refusals, in its facts file.
constexpr const char* kRefusedFirst = "refusedFirst";
constexpr const char* kRefusedLast = "refusedLast";
constexpr const char* kRefusals = "refusals";

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The folder's own entries on disk: a rename is only a change to the folder,
// and until that reaches the disk a power cut can undo it.
bool syncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Writes the whole text to path through a temporary file and a rename, with
// the data on disk before the rename makes it visible and the rename on disk
// before the caller goes on. 0, or the errno that stopped it (nothing of
// the file then stays).
int writeFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string partial = path + kPartial;
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write that returns 0 leaves no errno: the disk is full.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameFile(partial, path) != 0) error = errno;
  if (error != 0) {
    deleteFile(partial);
    return error;
  }
  if (!syncFolderOf(path)) cocos2d::log("upload spool: the folder of %s cannot be synced", path.c_str());
  return 0;
}

// The whole file at path; *error is 0, or the errno that stopped the read.
std::string readWhole(const std::string& path, int* error) {
  std::string bytes;
  *error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return bytes;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0) *error = errno;
      break;
    }
  }
  ::close(fd);
  return bytes;
}

// The process is out of descriptors or memory for a moment (a hub that
// meets many cameras at once): the files are sound and wait for a later try.
bool isMomentary(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// A file's size now; -1 when it is gone.
int64_t sizeNow(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// What a file of that many bytes takes from the disk.
int64_t blocksOf(int64_t bytes, int64_t block) { return (bytes + block - 1) / block * block; }

void noteWriteFailure(const CloudSegment& segment, const std::string& folder, int error) {
  const DiskSpace disk = DiskSpace::of(folder);
  cocos2d::log("upload spool: cannot keep %s in %s: %s (%lld bytes free)", segment.objectName.c_str(),
               folder.c_str(), strerror(error), static_cast<long long>(disk.free));
}

std::string stemOf(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

long long ll(int64_t v) { return static_cast<long long>(v); }

std::string factsText(const CloudSegment& segment) {
  Json::Value facts;
  facts["cameraId"] = segment.cameraId;
  facts["objectName"] = segment.objectName;
  facts["startTime"] = Json::Int64(segment.startTime);
  facts["endTime"] = Json::Int64(segment.endTime);
  facts["eventTime"] = Json::Int64(segment.eventTime);
  facts["createdTime"] = Json::Int64(segment.createdTime);
  facts["expiry"] = Json::Int64(segment.expiry);
  return jsonToString(facts);
}

}  // namespace

UploadSpool::UploadSpool(std::string folder, int64_t limitBytes, Overflow overflow)
    : folder_(endsWith(folder, "/") ? folder : folder + "/"), limitBytes_(limitBytes), overflow_(overflow) {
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
    const std::string stem = stemOf(e.fileName);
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
  for (const FolderEntry& e : scanFolder(asideFolder(), 0, true).entries) {
    aside_[e.fileName] = e.status.st_size;
    asideFiles_ += e.status.st_size;
    // Due once what waits is sent: the schedule is read from the facts
    // when the segment is offered.
    asideDue_.emplace(stemOf(e.fileName), 0);
  }
}

void UploadSpool::publishLocked() {
  std::lock_guard<std::mutex> guard(totalsMutex_);
  totals_.count = static_cast<int>(waiting_.size());
  totals_.waiting = waitingFiles_;
  totals_.aside = asideFiles_;
}

UploadSpool::Totals UploadSpool::totals() const {
  std::lock_guard<std::mutex> guard(totalsMutex_);
  return totals_;
}

UploadSpool::Totals UploadSpool::recount() {
  std::lock_guard<std::mutex> guard(mutex_);
  const int64_t counted = waitingFiles_ + asideFiles_;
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
    const Sizes now{std::max<int64_t>(data, 0), std::max<int64_t>(facts, 0)};
    waitingData_ += now.data - it->second.data;
    waitingFiles_ += now.data + now.facts - it->second.data - it->second.facts;
    (it++)->second = now;
  }
  for (auto a = aside_.begin(); a != aside_.end();) {
    const int64_t size = sizeNow(asideFolder() + a->first);
    asideFiles_ += std::max<int64_t>(size, 0) - a->second;
    if (size < 0) {
      a = aside_.erase(a);
      continue;
    }
    (a++)->second = size;
  }
  for (auto d = asideDue_.begin(); d != asideDue_.end();) {
    const auto file = aside_.lower_bound(d->first);
    if (file == aside_.end() || stemOf(file->first) != d->first) {
      d = asideDue_.erase(d);
    } else {
      ++d;
    }
  }
  if (waitingFiles_ + asideFiles_ != counted) {
    cocos2d::log("upload spool: %s holds %lld bytes on the disk, not the %lld counted (its files were deleted or "
                 "changed by hand or by another program); %d segments no longer there are forgotten",
                 folder_.c_str(), ll(waitingFiles_ + asideFiles_), ll(counted), gone);
  }
  publishLocked();
  return totals();
}

int64_t UploadSpool::bytes() const {
  const Totals t = totals();
  return t.waiting + t.aside;
}

bool UploadSpool::parseFacts(const std::string& text, CloudSegment* s) {
  using namespace jsonfields;
  Json::Value facts = stringToJson(text);
  // A time that is there but no 64-bit number was not written by us: the
  // facts are damaged, and a report made of them would be wrong.
  for (const char* key : {"startTime", "endTime", "eventTime", "createdTime", "expiry"}) {
    if (has(facts, key) && !member(facts, key).isInt64()) return false;
  }
  s->cameraId = getInt(facts, "cameraId");
  s->objectName = getText(facts, "objectName");
  s->startTime = getInt64(facts, "startTime");
  s->endTime = getInt64(facts, "endTime");
  s->eventTime = getInt64(facts, "eventTime");
  s->createdTime = getInt64(facts, "createdTime");
  s->expiry = getInt64(facts, "expiry");
  return !s->objectName.empty();
}

std::string UploadSpool::newKeyLocked(const CloudSegment& segment) {
  // The sequence starts again with each run, and the hub's recordings carry
  // whole seconds: a key a previous run left is never written over.
  for (;;) {
    char key[48];
    snprintf(key, sizeof key, "%016lld_%06d", ll(segment.createdTime), sequence_++ % 1000000);
    if (!waiting_.count(key) && !aside_.count(key + std::string(kData)) && !aside_.count(key + std::string(kFacts))) {
      return key;
    }
  }
}

void UploadSpool::addWaitingLocked(const std::string& key, Sizes sizes) {
  waiting_[key] = sizes;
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
  const std::string facts = factsText(segment);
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
  addWaitingLocked(key, Sizes{data, factsSize});
  if (overflow_ == Overflow::kDropOldest) dropBeyondLimitLocked();
  publishLocked();
  return true;
}

bool UploadSpool::pushFile(const CloudSegment& segment, const std::string& dataPath) {
  const std::string facts = factsText(segment);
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
        addWaitingLocked(key, Sizes{static_cast<int64_t>(st.st_size), factsSize});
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

UploadSpool::Read UploadSpool::readLocked(const std::string& base, Bytes bytes, CloudSegment* out) {
  CloudSegment s;
  int factsError = 0;
  int dataError = 0;
  const bool named = parseFacts(readWhole(base + kFacts, &factsError), &s);
  bool hasData = false;
  if (bytes == Bytes::kRead) {
    s.bytes = readWhole(base + kData, &dataError);
    hasData = !s.bytes.empty();
  } else {
    hasData = sizeNow(base + kData) > 0;
  }
  const int momentary = isMomentary(factsError) ? factsError : isMomentary(dataError) ? dataError : 0;
  if (momentary != 0) {
    // Set aside, a sound segment would never be sent.
    if (!readWaits_) {
      cocos2d::log("upload spool: %s cannot be read now (%s); it waits for the next try", base.c_str(),
                   strerror(momentary));
    }
    readWaits_ = true;
    return Read::kMomentary;
  }
  readWaits_ = false;
  if (!hasData || !named) return Read::kBroken;
  *out = std::move(s);
  return Read::kRead;
}

bool UploadSpool::front(CloudSegment* out, std::string* key, Bytes bytes, const std::string& after) {
  std::lock_guard<std::mutex> guard(mutex_);
  sending_.clear();
  for (;;) {
    const auto next = after.empty() ? waiting_.begin() : waiting_.upper_bound(after);
    if (next == waiting_.end()) break;
    const std::string k = next->first;
    const Read read = readLocked(folder_ + k, bytes, out);
    if (read == Read::kMomentary) break;
    if (read == Read::kBroken) {
      cocos2d::log("upload spool: %s cannot be read; set aside", (folder_ + k).c_str());
      setAsideLocked(k, 0);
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
  const Read read = readLocked(folder_ + key, bytes, out);
  if (read == Read::kBroken) {
    cocos2d::log("upload spool: %s cannot be read; set aside", (folder_ + key).c_str());
    setAsideLocked(key, 0);
    publishLocked();
  }
  if (read != Read::kRead) return false;
  sending_ = key;
  return true;
}

bool UploadSpool::frontAside(int64_t nowMs, CloudSegment* out, std::string* key, Bytes bytes,
                             const std::string& after) {
  std::lock_guard<std::mutex> guard(mutex_);
  sending_.clear();
  const std::string aside = asideFolder();
  for (auto d = after.empty() ? asideDue_.begin() : asideDue_.upper_bound(after); d != asideDue_.end(); ++d) {
    if (d->second > nowMs) continue;
    const std::string stem = d->first;
    const Read read = readLocked(aside + stem, bytes, out);
    if (read == Read::kMomentary) return false;
    if (read == Read::kBroken) {
      // Kept for a person, never offered: nothing could be sent of it.
      d->second = kNever;
      continue;
    }
    // Left by a previous run: its schedule is in its facts.
    if (d->second == 0) {
      int error = 0;
      const Json::Value facts = stringToJson(readWhole(aside + stem + kFacts, &error));
      const int count = jsonfields::getInt(facts, kRefusals);
      if (count > 0) {
        d->second = jsonfields::getInt64(facts, kRefusedLast) + retryPauseMs(count);
        if (d->second > nowMs) continue;
      }
    }
    *key = stem;
    sending_ = stem;
    return true;
  }
  return false;
}

bool UploadSpool::asideDue(int64_t nowMs) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return std::any_of(asideDue_.begin(), asideDue_.end(), [nowMs](const auto& d) { return d.second <= nowMs; });
}

int64_t UploadSpool::retryPauseMs(int refusals) {
  // The first refusal set it aside: it is offered again once the waiting
  // ones are sent.
  if (refusals <= 1) return 0;
  int64_t pause = kFirstRetryPauseMs;
  for (int i = 2; i < refusals && pause < kRetryPauseMs; ++i) pause *= 2;
  return std::min(pause, kRetryPauseMs);
}

void UploadSpool::removeAside(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (sending_ == key) sending_.clear();
  removeAsideLocked(key);
  publishLocked();
}

UploadSpool::Retry UploadSpool::refusedAgain(const std::string& key, int64_t nowMs) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (sending_ == key) sending_.clear();
  const auto due = asideDue_.find(key);
  if (due == asideDue_.end()) return Retry::kKept;
  const std::string base = asideFolder() + key;
  int error = 0;
  const std::string text = readWhole(base + kFacts, &error);
  const Json::Value facts = stringToJson(text);
  Refusals r;
  r.count = jsonfields::getInt(facts, kRefusals);
  r.first = r.count > 0 ? jsonfields::getInt64(facts, kRefusedFirst) : nowMs;
  r.last = nowMs;
  ++r.count;
  if (r.count >= kGiveUpTries && nowMs - r.first >= kGiveUpAfterMs) {
    CloudSegment s;
    parseFacts(text, &s);
    const auto data = aside_.find(key + kData);
    const int64_t bytes = data == aside_.end() ? 0 : data->second;
    cocos2d::log("upload spool: %s (%s of camera %d, %lld bytes) given up and deleted: its store refused it %d times "
                 "over %.1f days since it was set aside",
                 base.c_str(), s.objectName.c_str(), s.cameraId, ll(bytes), r.count,
                 static_cast<double>(nowMs - r.first) / (24.0 * 60 * 60 * 1000));
    removeAsideLocked(key);
    publishLocked();
    return Retry::kGivenUp;
  }
  // Facts that cannot be written anew keep the schedule in memory only:
  // a restart offers it at once, which costs a try, not the segment.
  if (!keepRefusalsLocked(key, text, r)) due->second = nowMs + retryPauseMs(r.count);
  publishLocked();
  return Retry::kKept;
}

bool UploadSpool::keepRefusalsLocked(const std::string& stem, const std::string& factsText, const Refusals& r) {
  asideDue_[stem] = r.last + retryPauseMs(r.count);
  Json::Value facts = stringToJson(factsText);
  if (!facts.isObject()) return false;
  facts[kRefusedFirst] = Json::Int64(r.first);
  facts[kRefusedLast] = Json::Int64(r.last);
  facts[kRefusals] = r.count;
  const std::string text = jsonToString(facts);
  const std::string path = asideFolder() + stem + kFacts;
  const int error = writeFileAtomically(path, text);
  if (error != 0) {
    cocos2d::log("upload spool: the refusals of %s cannot be written: %s", path.c_str(), strerror(error));
    return false;
  }
  const std::string name = stem + kFacts;
  asideFiles_ += static_cast<int64_t>(text.size()) - aside_[name];
  aside_[name] = static_cast<int64_t>(text.size());
  return true;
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

void UploadSpool::setAside(const std::string& key, int64_t refusedAtMs) {
  std::lock_guard<std::mutex> guard(mutex_);
  setAsideLocked(key, refusedAtMs);
  publishLocked();
}

void UploadSpool::release(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (sending_ == key) sending_.clear();
}

std::string UploadSpool::asideFolder() const { return folder_ + kAside; }

std::string UploadSpool::dataPath(const std::string& key) const { return folder_ + key + kData; }

std::string UploadSpool::asidePath(const std::string& key) const { return asideFolder() + key + kData; }

void UploadSpool::setAsideLocked(const std::string& key, int64_t refusedAtMs) {
  if (sending_ == key) sending_.clear();
  // A key that is no longer waiting went meanwhile.
  const auto it = waiting_.find(key);
  if (it == waiting_.end()) return;
  Sizes& sizes = it->second;
  const std::string aside = asideFolder();
  makeFolders(aside);
  // Data first: facts without data are not listed, data without facts is
  // swept as unfinished at the next start.
  if (renameFile(folder_ + key + kData, aside + key + kData) == 0) {
    aside_[key + kData] = sizes.data;
    asideFiles_ += sizes.data;
    waitingData_ -= sizes.data;
    waitingFiles_ -= sizes.data;
    sizes.data = 0;
  }
  if (pathExists(folder_ + key + kData) || renameFile(folder_ + key + kFacts, aside + key + kFacts) != 0) {
    cocos2d::log("upload spool: cannot set %s aside; dropped", key.c_str());
    removeLocked(key);
    return;
  }
  aside_[key + kFacts] = sizes.facts;
  asideFiles_ += sizes.facts;
  waitingFiles_ -= sizes.facts;
  sizes.facts = 0;
  forgetLocked(it);
  // Kept whatever the folder holds: a store's refusal may be mended, and
  // only a short disk drops what lies here (SpoolDisks).
  if (refusedAtMs <= 0) {
    asideDue_[key] = kNever;
    return;
  }
  int error = 0;
  keepRefusalsLocked(key, readWhole(aside + key + kFacts, &error), Refusals{refusedAtMs, refusedAtMs, 1});
}

void UploadSpool::removeAsideFileLocked(const std::string& fileName) {
  const auto it = aside_.find(fileName);
  if (it == aside_.end()) return;
  deleteFile(asideFolder() + fileName);
  asideFiles_ -= it->second;
  aside_.erase(it);
}

void UploadSpool::removeAsideLocked(const std::string& stem) {
  // Facts first, as for a waiting segment.
  removeAsideFileLocked(stem + kFacts);
  removeAsideFileLocked(stem + kData);
  asideDue_.erase(stem);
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

void UploadSpool::forgetLocked(std::map<std::string, Sizes>::iterator it) {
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
  if (kind == Kept::kAside) {
    for (const auto& a : aside_) {
      if (stemOf(a.first) == sending_) continue;
      *key = stemOf(a.first);
      return true;
    }
    return false;
  }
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
    freed = blocksOf(it->second.data, block) + blocksOf(it->second.facts, block);
    removeLocked(key);
  } else {
    auto a = aside_.lower_bound(key);
    if (a == aside_.end() || stemOf(a->first) != key || key == sending_) return -1;
    while (a != aside_.end() && stemOf(a->first) == key) {
      freed += blocksOf(a->second, block);
      const std::string name = (a++)->first;
      removeAsideFileLocked(name);
    }
    asideDue_.erase(key);
  }
  publishLocked();
  return freed;
}
