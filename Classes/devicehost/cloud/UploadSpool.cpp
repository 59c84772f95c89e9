#include "devicehost/cloud/UploadSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
// Segments no store will ever take and facts that cannot be read wait here
// for a person to look at them; nothing uploads them again.
constexpr const char* kAside = "aside/";
// Where the disk does not say the unit it hands out space in: the page of
// the file systems a desktop has (ext4, tmpfs, btrfs on x86_64).
constexpr int64_t kAssumedBlock = 4096;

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
// before the caller goes on.
bool writeFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string partial = path + kPartial;
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = renameFile(partial, path) == 0;
  if (!ok) {
    deleteFile(partial);
    return false;
  }
  if (!syncFolderOf(path)) cocos2d::log("upload spool: the folder of %s cannot be synced", path.c_str());
  return true;
}

// A file's size now; -1 when it is gone.
int64_t sizeNow(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// What a file of that many bytes takes from the disk.
int64_t blocksOf(int64_t bytes, int64_t block) { return (bytes + block - 1) / block * block; }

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
  std::lock_guard<std::mutex> guard(mutex_);
  indexFolderLocked();
  publishLocked();
}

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

bool UploadSpool::push(const CloudSegment& segment) {
  const std::string facts = factsText(segment);
  std::lock_guard<std::mutex> guard(mutex_);
  const int64_t data = static_cast<int64_t>(segment.bytes.size());
  const int64_t factsSize = static_cast<int64_t>(facts.size());
  // Both files are counted before either is written: the data's partial
  // file takes the disk as much as the segment it becomes.
  if (!roomForLocked(segment.objectName, data, factsSize)) {
    publishLocked();
    return false;
  }
  const std::string key = newKeyLocked(segment);
  const std::string base = folder_ + key;
  if (!writeFileAtomically(base + kData, segment.bytes) || !writeFileAtomically(base + kFacts, facts)) {
    cocos2d::log("upload spool: cannot keep %s in %s", segment.objectName.c_str(), folder_.c_str());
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
    std::lock_guard<std::mutex> guard(mutex_);
    // Moved within the disk, the data takes nothing more: only its facts
    // are written anew.
    const int64_t factsSize = static_cast<int64_t>(facts.size());
    if (!roomForLocked(segment.objectName, 0, factsSize)) {
      publishLocked();
      return false;
    }
    const std::string key = newKeyLocked(segment);
    const std::string base = folder_ + key;
    if (renameFile(dataPath, base + kData) == 0) {
      // The facts' rename syncs the folder, and the data's rename with it.
      if (writeFileAtomically(base + kFacts, facts)) {
        addWaitingLocked(key, Sizes{static_cast<int64_t>(st.st_size), factsSize});
        if (overflow_ == Overflow::kDropOldest) dropBeyondLimitLocked();
        publishLocked();
        return true;
      }
      cocos2d::log("upload spool: cannot keep %s in %s", segment.objectName.c_str(), folder_.c_str());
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

bool UploadSpool::front(CloudSegment* out, std::string* key) {
  std::lock_guard<std::mutex> guard(mutex_);
  while (!waiting_.empty()) {
    const std::string k = waiting_.begin()->first;
    const std::string base = folder_ + k;
    CloudSegment s;
    bool named = parseFacts(readLocalFile(base + kFacts), &s);
    s.bytes = readLocalFile(base + kData);
    if (s.bytes.empty() || !named) {
      cocos2d::log("upload spool: %s cannot be read; set aside", base.c_str());
      setAsideLocked(k);
      continue;
    }
    *out = std::move(s);
    *key = k;
    publishLocked();
    return true;
  }
  publishLocked();
  return false;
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

void UploadSpool::setAside(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  setAsideLocked(key);
  publishLocked();
}

std::string UploadSpool::asideFolder() const { return folder_ + kAside; }

std::string UploadSpool::dataPath(const std::string& key) const { return folder_ + key + kData; }

void UploadSpool::setAsideLocked(const std::string& key) {
  // A key that is no longer waiting went meanwhile (dropped for a newer
  // segment while it was being uploaded).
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
  // What is set aside stays within the spool's limit too, oldest out first.
  for (auto a = aside_.begin(); a != aside_.end() && asideFiles_ > limitBytes_;) {
    if (a->first.rfind(key, 0) == 0) break;
    const std::string name = (a++)->first;
    removeAsideFileLocked(name);
  }
}

void UploadSpool::removeAsideFileLocked(const std::string& fileName) {
  const auto it = aside_.find(fileName);
  if (it == aside_.end()) return;
  deleteFile(asideFolder() + fileName);
  asideFiles_ -= it->second;
  aside_.erase(it);
}

void UploadSpool::removeLocked(const std::string& key) {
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
  // The newest segment always stays, however large.
  while (waitingData_ > limitBytes_ && waiting_.size() > 1) {
    const std::string oldest = waiting_.begin()->first;
    // A long outage drops a segment a minute: said at the first, and the
    // count once a segment is sent again.
    if (limitDrops_++ == 0) {
      cocos2d::log("upload spool: over %lld bytes, dropping the oldest segments, %s first", ll(limitBytes_),
                   oldest.c_str());
    }
    removeLocked(oldest);
  }
}

bool UploadSpool::dropOldestLocked(int64_t block, int64_t* freed) {
  if (!waiting_.empty()) {
    const auto oldest = waiting_.begin();
    *freed += blocksOf(oldest->second.data, block) + blocksOf(oldest->second.facts, block);
    removeLocked(std::string(oldest->first));
    return true;
  }
  // Then what no store would take: never sent, it is worth less than the
  // minutes being recorded.
  if (aside_.empty()) return false;
  const std::string stem = stemOf(aside_.begin()->first);
  for (auto a = aside_.lower_bound(stem); a != aside_.end() && stemOf(a->first) == stem;) {
    *freed += blocksOf(a->second, block);
    const std::string name = (a++)->first;
    removeAsideFileLocked(name);
  }
  return true;
}

bool UploadSpool::roomForLocked(const std::string& objectName, int64_t data, int64_t facts) {
  // What someone was told is kept is never dropped: its owner keeps the
  // desktop's share by refusing new recordings before they come.
  if (overflow_ != Overflow::kDropOldest) return true;
  const DiskSpace disk = DiskSpace::of(folder_);
  const int64_t room = disk.room();
  // A disk that cannot be asked still says when it is full, at the write.
  if (room == INT64_MAX) return true;
  const int64_t block = disk.block > 0 ? disk.block : kAssumedBlock;
  // One block more for the folder's own entries, which grow a block at a
  // time as segments come and go.
  const int64_t need = blocksOf(data, block) + blocksOf(facts, block) + block;
  // More room than our own drops left: an upload or another program made
  // it, and the next shortage is news again.
  if (diskShort_ && room >= need && room - roomLeft_ >= need) endShortageLocked();
  int dropped = 0;
  int64_t freed = 0;
  // Dropped only when that makes room: with the disk taken by others, the
  // older minutes are better kept than lost for nothing.
  if (room < need && room + droppableLocked(block) >= need) {
    while (room + freed < need && dropOldestLocked(block, &freed)) ++dropped;
  }
  if (dropped > 0) noteDropsLocked(disk, dropped, freed, objectName);
  const bool fits = room + freed >= need;
  if (!fits) noteRefusalLocked(disk, need, objectName);
  roomLeft_ = room + freed - (fits ? need : 0);
  return fits;
}

int64_t UploadSpool::droppableLocked(int64_t block) const {
  // At most: every file rounded up to whole blocks.
  return waitingFiles_ + asideFiles_ + block * static_cast<int64_t>(2 * waiting_.size() + aside_.size());
}

void UploadSpool::noteDropsLocked(const DiskSpace& disk, int dropped, int64_t freed, const std::string& objectName) {
  if (diskShort_) {
    shortDrops_ += dropped;
    shortDropBytes_ += freed;
    return;
  }
  diskShort_ = true;
  cocos2d::log("upload spool: the disk of %s is short: %lld bytes free, of which the desktop keeps %lld; dropped %d "
               "of the oldest segments (%lld bytes) to keep %s, and older segments go for newer ones until there is "
               "room again",
               folder_.c_str(), ll(disk.free), ll(disk.reserve), dropped, ll(freed), objectName.c_str());
}

void UploadSpool::noteRefusalLocked(const DiskSpace& disk, int64_t need, const std::string& objectName) {
  diskShort_ = true;
  if (shortRefusalSaid_) return;
  shortRefusalSaid_ = true;
  cocos2d::log("upload spool: cannot keep %s in %s: %lld bytes free, of which the desktop keeps %lld, and dropping "
               "what is older would not make room for its %lld",
               objectName.c_str(), folder_.c_str(), ll(disk.free), ll(disk.reserve), ll(need));
}

void UploadSpool::endShortageLocked() {
  if (shortDrops_ > 0) {
    cocos2d::log("upload spool: room on the disk again for %s; %d more segments (%lld bytes) were dropped while it "
                 "was short",
                 folder_.c_str(), shortDrops_, ll(shortDropBytes_));
  }
  diskShort_ = false;
  shortDrops_ = 0;
  shortDropBytes_ = 0;
  shortRefusalSaid_ = false;
}
