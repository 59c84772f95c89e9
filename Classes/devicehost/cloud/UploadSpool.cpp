#include "devicehost/cloud/UploadSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/FileAccess.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/FolderListing.h"

namespace {

constexpr const char* kData = ".fm";
constexpr const char* kFacts = ".json";
constexpr const char* kPartial = ".part";
// Segments no store will ever take and facts that cannot be read wait here
// for a person to look at them; nothing uploads them again.
constexpr const char* kAside = "aside/";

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
  // A process killed mid-write leaves partial files or data without facts.
  for (const FolderEntry& e : scanFolder(folder_, 0, true).entries) {
    bool partial = endsWith(e.fileName, kPartial);
    bool orphan = endsWith(e.fileName, kData) &&
                  !pathExists(e.fullPath.substr(0, e.fullPath.size() - 3) + kFacts);
    if (partial || orphan) deleteFile(e.fullPath);
  }
}

std::vector<std::string> UploadSpool::keysLocked() {
  std::vector<std::string> keys;
  for (const FolderEntry& e : scanFolder(folder_, 0, true).entries) {
    if (endsWith(e.fileName, kFacts)) keys.push_back(e.fileName.substr(0, e.fileName.size() - 5));
  }
  // Keys are zero-padded creation times: name order is age order.
  std::sort(keys.begin(), keys.end());
  return keys;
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
  char key[48];
  snprintf(key, sizeof key, "%016lld_%06d", static_cast<long long>(segment.createdTime), sequence_++ % 1000000);
  return key;
}

bool UploadSpool::push(const CloudSegment& segment) {
  const std::string facts = factsText(segment);
  std::lock_guard<std::mutex> guard(mutex_);
  const std::string base = folder_ + newKeyLocked(segment);
  if (!writeFileAtomically(base + kData, segment.bytes) || !writeFileAtomically(base + kFacts, facts)) {
    cocos2d::log("upload spool: cannot keep %s in %s", segment.objectName.c_str(), folder_.c_str());
    deleteFile(base + kData);
    return false;
  }
  if (overflow_ == Overflow::kDropOldest) dropBeyondLimitLocked();
  return true;
}

bool UploadSpool::pushFile(const CloudSegment& segment, const std::string& dataPath) {
  const std::string facts = factsText(segment);
  // The bytes are on the disk before the name that makes them part of the
  // spool is.
  const int fd = ::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::string base = folder_ + newKeyLocked(segment);
    if (renameFile(dataPath, base + kData) == 0) {
      // The facts' rename syncs the folder, and the data's rename with it.
      if (writeFileAtomically(base + kFacts, facts)) {
        if (overflow_ == Overflow::kDropOldest) dropBeyondLimitLocked();
        return true;
      }
      cocos2d::log("upload spool: cannot keep %s in %s", segment.objectName.c_str(), folder_.c_str());
      if (renameFile(base + kData, dataPath) != 0) deleteFile(base + kData);
      return false;
    }
    if (errno != EXDEV) return false;
  }
  // Another file system: copied after all.
  bool read = false;
  CloudSegment copy = segment;
  copy.bytes = readLocalFile(dataPath, &read);
  return read && push(copy);
}

bool UploadSpool::front(CloudSegment* out, std::string* key) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const std::string& k : keysLocked()) {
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
    return true;
  }
  return false;
}

void UploadSpool::remove(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  removeLocked(key);
}

void UploadSpool::setAside(const std::string& key) {
  std::lock_guard<std::mutex> guard(mutex_);
  setAsideLocked(key);
}

std::string UploadSpool::asideFolder() const { return folder_ + kAside; }

std::string UploadSpool::dataPath(const std::string& key) const { return folder_ + key + kData; }

void UploadSpool::setAsideLocked(const std::string& key) {
  const std::string aside = asideFolder();
  makeFolders(aside);
  // Data first: facts without data are not listed, data without facts is
  // swept as unfinished at the next start.
  bool moved = renameFile(folder_ + key + kData, aside + key + kData) == 0 || !pathExists(folder_ + key + kData);
  moved = moved && renameFile(folder_ + key + kFacts, aside + key + kFacts) == 0;
  if (!moved) {
    cocos2d::log("upload spool: cannot set %s aside; dropped", key.c_str());
    removeLocked(key);
    return;
  }
  // What is set aside stays within the spool's limit too, oldest out first.
  std::vector<FolderEntry> entries = scanFolder(aside, 0, true).entries;
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.fileName < b.fileName; });
  int64_t total = 0;
  for (const FolderEntry& e : entries) {
    struct stat st {};
    if (stat(e.fullPath.c_str(), &st) == 0) total += st.st_size;
  }
  for (const FolderEntry& e : entries) {
    if (total <= limitBytes_ || e.fileName.rfind(key, 0) == 0) break;
    struct stat st {};
    if (stat(e.fullPath.c_str(), &st) == 0) total -= st.st_size;
    deleteFile(e.fullPath);
  }
}

void UploadSpool::removeLocked(const std::string& key) {
  // Facts first: data without facts is swept as unfinished at the next start.
  deleteFile(folder_ + key + kFacts);
  deleteFile(folder_ + key + kData);
}

bool UploadSpool::empty() { return count() == 0; }

int64_t UploadSpool::bytes() {
  std::lock_guard<std::mutex> guard(mutex_);
  return scanFolder(folder_, 0, true).totalSize + scanFolder(asideFolder(), 0, true).totalSize;
}

int UploadSpool::count() {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<int>(keysLocked().size());
}

void UploadSpool::dropBeyondLimitLocked() {
  std::vector<std::string> keys = keysLocked();
  int64_t total = 0;
  for (const std::string& k : keys) {
    struct stat st {};
    if (stat((folder_ + k + kData).c_str(), &st) == 0) total += st.st_size;
  }
  // The newest segment always stays, however large.
  for (size_t i = 0; i + 1 < keys.size() && total > limitBytes_; ++i) {
    struct stat st {};
    if (stat((folder_ + keys[i] + kData).c_str(), &st) == 0) total -= st.st_size;
    cocos2d::log("upload spool: over %lld bytes, dropping the oldest segment %s",
                 static_cast<long long>(limitBytes_), keys[i].c_str());
    removeLocked(keys[i]);
  }
}
