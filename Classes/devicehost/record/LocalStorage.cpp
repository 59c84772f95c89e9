/*
 * Turns cameras' encrypted packets into ".fm" files and hands stored files out in byte ranges.
 * startRecording opens a cache file behind a zeroed header; savePacket appends packets behind it
 * and indexes the index packets by second; a roll-over finishes the file and opens the next for
 * the same camera. Finishing moves the file to storage or, in Drive mode, to the upload queue.
 * Calls that change recordings take lock_, the "Locked" helpers expect it held, and reports are
 * filled in under the lock but sent after its release. startRecording refuses cameras until init
 * has brought both keys.
 */
#include "devicehost/record/LocalStorage.h"

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>

#include "cocos2d.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/media/FmFileHeader.h"
#include "devicehost/cloud/FolderListing.h"

namespace {

// Writes at an explicit offset, so the header can be rewritten at 0 without moving a file position
// that the packets depend on. Partial writes continue where they stopped, an interrupted call is
// repeated, and a write of zero bytes counts as failure rather than looping.
bool writeAll(int fd, const char* data, size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = pwrite(fd, data, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

}  // namespace

namespace {

struct InstanceHooks {
  std::mutex mutex;
  LocalStorage::Hooks hooks;
  LocalStorage* instance = nullptr;  // under mutex once made
};

// Allocated once and not destroyed, so the mutex and hooks stay valid for callers that still run
// while static objects are torn down at exit.
InstanceHooks& instanceHooks() {
  static InstanceHooks* h = new InstanceHooks();
  return *h;
}

}  // namespace

// The static initialiser runs once, even with several first callers. Hooks are applied and the
// pointer published under one mutex, so a concurrent setInstanceHooks is either picked up here or
// applied to the finished store.
LocalStorage* LocalStorage::getInstance() {
  static LocalStorage* instance = [] {
    auto* store = new LocalStorage(cocos2d::FileUtils::getInstance()->getWritablePath());
    std::lock_guard<std::mutex> guard(instanceHooks().mutex);
    store->setHooks(instanceHooks().hooks);
    instanceHooks().instance = store;
    return store;
  }();
  return instance;
}

void LocalStorage::setInstanceHooks(Hooks hooks) {
  std::lock_guard<std::mutex> guard(instanceHooks().mutex);
  instanceHooks().hooks = hooks;
  if (instanceHooks().instance) instanceHooks().instance->setHooks(std::move(hooks));
}

// Makes the folders first, because recoverCache moves files from the cache into storage. Whatever
// an earlier run left in the Drive folder is deleted, not queued again.
LocalStorage::LocalStorage(const std::string& writablePath) : drive_(DriveUploadQueue::defaultHooks()) {
  std::string root = writablePath;
  if (!root.empty() && root.back() != '/') root += '/';
  cacheFolder_ = root + "cache";
  storageFolder_ = root + "storage";
  driveFolder_ = root + "googeldrivestorage";
  for (const std::string& f : {cacheFolder_, storageFolder_, driveFolder_}) {
    if (!makeFolders(f)) cocos2d::log("cannot create folder %s", f.c_str());
  }
  recoverCache();
  for (const FolderEntry& e : scanFolder(driveFolder_ + "/", 0, true).entries) deleteFile(e.fullPath);
}

LocalStorage::~LocalStorage() { closeAllRecordings(); }

// A process that ended while writing leaves its file in the cache. Its
// header is rewritten with every new index entry, so such a file is readable
// up to its last whole packet: keep it among the stored files. A file that
// never got past its placeholder header holds nothing readable.
void LocalStorage::recoverCache() {
  for (const FolderEntry& e : scanFolder(cacheFolder_ + "/", 0, true).entries) {
    char first = 0;
    int fd = open(e.fullPath.c_str(), O_RDONLY | O_CLOEXEC);
    // The placeholder header is all zeros, so the marker in the first byte proves that a real
    // header was written at least once.
    bool headed = fd >= 0 && pread(fd, &first, 1, 0) == 1 &&
                  static_cast<uint8_t>(first) == StreamHeader::kRecordingMarkerByte;
    if (fd >= 0) close(fd);
    std::string target = storageFolder_ + "/" + e.fileName;
    // A stored file of the same name wins: the cached one is then deleted instead of replacing it.
    // The same happens when the rename fails.
    if (headed && isRecordingName(e.fileName) && !pathExists(target) &&
        renameFile(e.fullPath, target) == 0) {
      cocos2d::log("kept unfinished recording %s", e.fileName.c_str());
      continue;
    }
    deleteFile(e.fullPath);
  }
}

void LocalStorage::setHooks(Hooks hooks) {
  ScopedLock guard(hooksLock_);
  hooks_ = std::move(hooks);
}

// The hook is copied under hooksLock_ and called after its release, so a slow clock, or one that
// calls setHooks, does not hold that lock.
int64_t LocalStorage::nowMs() {
  std::function<int64_t()> clock;
  {
    ScopedLock guard(hooksLock_);
    clock = hooks_.nowMs;
  }
  if (clock) return clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// An empty report means there is nothing to tell, which is how savePacket and finishRecording
// signal an ordinary call. The send result is ignored, so a failed report is not repeated.
void LocalStorage::sendReport(const std::string& report) {
  if (report.empty()) return;
  std::function<bool(const std::string&)> send;
  {
    ScopedLock guard(hooksLock_);
    send = hooks_.sendReport;
  }
  if (send) send(report);
}

// Recordings in progress are deleted, not finished, when the keys are set. The lock is released in
// between because closeAllRecordings takes it itself.
bool LocalStorage::init(const std::string& headerKey, const std::string& packetKey) {
  {
    ScopedLock guard(lock_);
    headerKey_ = headerKey;
    packetKey_ = packetKey;
  }
  return closeAllRecordings();
}

void LocalStorage::setStorageLimit(int mib) {
  ScopedLock guard(lock_);
  storageLimitMiB_ = mib;
}

// Needs lock_ held. The pointer leads into recordings_ and is invalid once an entry is added or
// erased.
LocalStorage::OpenRecording* LocalStorage::find(int cameraId) {
  for (auto& r : recordings_) {
    if (r.cameraId == cameraId) return &r;
  }
  return nullptr;
}

// "<camera>_<seconds>.fm"; a name already taken (two files within one
// second) moves on a second rather than overwrite a finished recording.
std::string LocalStorage::newFileName(int cameraId) {
  // For camera 7 at 1700000000500 ms the name is "7_1700000000.fm"; if that is taken in the cache
  // or storage, "7_1700000001.fm" is tried next.
  int64_t seconds = nowMs() / 1000;
  for (;;) {
    std::string name = std::to_string(cameraId) + "_" + std::to_string(seconds) + ".fm";
    if (!pathExists(cacheFolder_ + "/" + name) && !pathExists(storageFolder_ + "/" + name))
      return name;
    ++seconds;
  }
}

int LocalStorage::createRecordingFile(const std::string& name) {
  cocos2d::log("----------------------------------------");
  cocos2d::log("%s", name.c_str());
  cocos2d::log("----------------------------------------");
  if (name.empty()) return -1;
  std::string path = cacheFolder_ + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    cocos2d::log("cannot create %s: %s", path.c_str(), strerror(errno));
    return -1;
  }
  // Reserves the header's room, since packets are written from kSize onwards. The zero first byte
  // also marks the file as unreadable to recoverCache until writeHeader has run.
  char zeros[FmFileHeader::kSize] = {};
  if (!writeAll(fd, zeros, sizeof zeros, 0)) {
    close(fd);
    deleteFile(path);
    return -1;
  }
  return fd;
}

std::string LocalStorage::buildFileHeader(const t_VideoHeader& header, const std::string& extradata) {
  std::string key;
  {
    ScopedLock guard(lock_);
    key = headerKey_;
  }
  return FmFileHeader::build(header, extradata, key);
}

// Needs lock_ held, as it reads headerKey_ directly. A built header of the wrong size is refused,
// because writing it would leave part of the old one or run into the first packet.
bool LocalStorage::writeHeader(OpenRecording& r) {
  std::string header = FmFileHeader::build(r.header, r.extradata, headerKey_);
  if (header.size() != FmFileHeader::kSize) return false;
  return writeAll(r.fd, header.data(), header.size(), 0);
}

bool LocalStorage::startRecording(int cameraId, const t_VideoHeader& header,
                                  const std::string& extradata) {
  ScopedLock guard(lock_);
  // The packet key is merely checked for presence here; packets arrive already encrypted.
  if (headerKey_.empty() || packetKey_.empty()) return false;
  if (find(cameraId)) return false;
  OpenRecording r;
  r.cameraId = cameraId;
  r.header = header;
  // The caller's header describes the stream; its index must start empty, since nonzero offsets
  // would make saveLocked take those seconds as filled.
  r.header.indexCount = 0;
  memset(r.header.indexOffsets, 0, sizeof r.header.indexOffsets);
  memset(r.header.indexSizes, 0, sizeof r.header.indexSizes);
  r.fileName = newFileName(cameraId);
  r.fd = createRecordingFile(r.fileName);
  // The entry joins the list only after its file exists, so a failed creation leaves no trace and
  // the camera can be started again.
  if (r.fd < 0) return false;
  r.extradata = extradata;
  recordings_.push_back(std::move(r));
  return true;
}

// The report is sent after the lock is released, so a slow server does not hold up the other
// cameras' packets.
bool LocalStorage::savePacket(int cameraId, bool index, uint32_t time, const std::string& packet) {
  std::string report;
  bool result;
  {
    ScopedLock guard(lock_);
    result = saveLocked(cameraId, index, time, packet, &report);
  }
  sendReport(report);
  return result;
}

// Finishes the full file and opens the next under the same entry. On failure the entry stays with
// fd -1: later index packets are refused, and startRecording refuses the camera until the
// recording is discarded.
bool LocalStorage::rollOverLocked(OpenRecording*& r, uint32_t time, std::string* report) {
  int cameraId = r->cameraId;
  // The end is rounded down to whole seconds: 61,400 ms of stream time gives the start plus 61,000
  // ms.
  r->endTime = r->startTime + r->elapsed / 1000 * 1000;
  finishLocked(cameraId, false, report);
  r = find(cameraId);
  r->fileName = newFileName(cameraId);
  r->fd = createRecordingFile(r->fileName);
  if (r->fd < 0) return false;
  r->header.indexCount = 0;
  memset(r->header.indexOffsets, 0, sizeof r->header.indexOffsets);
  memset(r->header.indexSizes, 0, sizeof r->header.indexSizes);
  r->startTime = nowMs() / 1000 * 1000;
  // The packet that caused the roll-over becomes time zero of the new file. With elapsed at 0 the
  // caller then files it under index entry 0.
  r->firstIndexTime = time;
  r->elapsed = 0;
  r->bodyBytes = 0;
  return true;
}

bool LocalStorage::saveLocked(int cameraId, bool index, uint32_t time, const std::string& packet,
                              std::string* report) {
  OpenRecording* r = find(cameraId);
  if (!r) return false;
  // A file always starts with an index packet.
  if (!index && r->bodyBytes == 0) return true;
  if (r->fd < 0) return false;  // the roll-over file could not be created
  bool newEntry = false;
  if (index) {
    if (r->firstIndexTime == 0) {
      r->startTime = nowMs() / 1000 * 1000;
      r->firstIndexTime = time;
    }
    // An index packet from before the file's start is refused, because the unsigned subtraction
    // below would wrap to a huge elapsed time.
    if (time < r->firstIndexTime) return false;
    r->elapsed = time - r->firstIndexTime;
    if (r->elapsed >= kRollOverMs && !rollOverLocked(r, time, report)) return false;
    uint32_t s = r->elapsed / 1000;
    // Seconds must rise, one index packet each. With the first at 1,000 ms, one at 3,500 ms takes
    // entry 2; another at 3,900 ms also falls in second 2 and is refused before anything is
    // written.
    if (s > 0 && (r->header.indexOffsets[s] != 0 || s <= r->header.indexCount)) return false;
    // Offsets count from the end of the header, so the entry is the body size before this packet
    // is added.
    r->header.indexOffsets[s] = r->bodyBytes;
    r->header.indexSizes[s] = static_cast<uint32_t>(packet.size());
    r->header.indexCount = static_cast<uint16_t>(s);
    newEntry = true;
  }
  if (!writeAll(r->fd, packet.data(), packet.size(), FmFileHeader::kSize + off_t{r->bodyBytes})) {
    cocos2d::log("write to %s failed: %s", r->fileName.c_str(), strerror(errno));
    return false;
  }
  r->bodyBytes += static_cast<uint32_t>(packet.size());
  // Keeps the file readable up to here should the process end now.
  if (newEntry) writeHeader(*r);
  return true;
}

bool LocalStorage::finishRecording(int cameraId, bool forget) {
  std::string report;
  bool result;
  {
    ScopedLock guard(lock_);
    result = finishLocked(cameraId, forget, &report);
  }
  sendReport(report);
  return result;
}

// Header first, then close, then move, so that storage receives files with a complete index. If
// the header or the move fails, the file stays in the cache.
bool LocalStorage::finishLocked(int cameraId, bool forget, std::string* report) {
  OpenRecording* r = find(cameraId);
  if (!r) return false;
  if (r->fd < 0) return false;
  bool written = writeHeader(*r);
  close(r->fd);
  // Marks the file as closed: a second finish returns false, and the discard below does not close
  // a reused descriptor.
  r->fd = -1;
  if (!written) {
    cocos2d::log("cannot write the header of %s", r->fileName.c_str());
    return false;
  }
  std::string from = cacheFolder_ + "/" + r->fileName;
  if (drive_.mode()) return finishToDrive(*r, forget);
  std::string to = storageFolder_ + "/" + r->fileName;
  if (renameFile(from, to) != 0) {
    cocos2d::log("cannot move %s to storage: %s", r->fileName.c_str(), strerror(errno));
    return false;
  }
  // Runs after the move, so the new file counts towards the limit too. A limit of 0 means none.
  if (storageLimitMiB_ != 0) enforceStorageLimit();
  if (r->endTime - r->startTime < kMinReportedMs) return false;
  Json::Value body;
  body["cameraId"] = cameraId;
  body["fileName"] = r->fileName;
  body["startTime"] = Json::Int64(r->startTime);
  body["endTime"] = Json::Int64(r->endTime);
  *report = jsonToString(body);
  // The file has left the cache by now, so this drops the entry alone. r points at nothing valid
  // afterwards.
  if (forget) discardLocked(cameraId);
  return true;
}

// Unlike in storage mode, a file that is too short is deleted here, not kept.
bool LocalStorage::finishToDrive(OpenRecording& r, bool forget) {
  const std::string from = cacheFolder_ + "/" + r.fileName;
  if (r.endTime - r.startTime < kMinReportedMs) {
    deleteFile(from);
    return false;
  }
  DriveUploadItem item;
  item.path = driveFolder_ + "/" + r.fileName;
  item.fileName = r.fileName;
  item.cameraId = r.cameraId;
  item.startTime = r.startTime;
  item.endTime = r.endTime;
  if (renameFile(from, item.path) != 0) {
    cocos2d::log("cannot move %s to the Drive folder: %s", r.fileName.c_str(), strerror(errno));
    return false;
  }
  drive_.enqueue(item);
  // r is a reference into the list and is gone after this; the queue item was filled from it
  // beforehand.
  if (forget) discardLocked(r.cameraId);
  return true;
}

// Deletes in the order of the listing until the total fits. With 103 MiB stored, a limit of 100
// and files of 2 MiB, two go: the excess falls from 3 to 1 to -1. A file that cannot be deleted
// does not lower the excess.
void LocalStorage::enforceStorageLimit() {
  FolderListing listing = scanFolder(storageFolder_, 1, true);
  int64_t excess = listing.totalSize - int64_t{storageLimitMiB_} * kMiB;
  for (const FolderEntry& e : listing.entries) {
    if (excess <= 0) break;
    if (deleteFile(e.fullPath)) excess -= e.status.st_size;
  }
}

bool LocalStorage::discardRecording(int cameraId) {
  ScopedLock guard(lock_);
  return discardLocked(cameraId);
}

bool LocalStorage::discardLocked(int cameraId) {
  for (auto it = recordings_.begin(); it != recordings_.end(); ++it) {
    if (it->cameraId != cameraId) continue;
    // The path is built before the erase, which invalidates the iterator.
    std::string path = cacheFolder_ + "/" + it->fileName;
    if (it->fd >= 0) close(it->fd);
    recordings_.erase(it);
    if (pathExists(path)) deleteFile(path);
    return true;
  }
  return false;
}

// Unfinished files are deleted here, also when the store is destroyed. Only a process that ends
// without this call leaves files for recoverCache.
bool LocalStorage::closeAllRecordings() {
  ScopedLock guard(lock_);
  for (auto& r : recordings_) {
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
    std::string path = cacheFolder_ + "/" + r.fileName;
    if (pathExists(path)) deleteFile(path);
  }
  recordings_.clear();
  return true;
}

// Digits, one underscore and ".fm" leave no room for a slash or "..", so an accepted name stays
// inside its folder. The length is tested first, which keeps long input away from the regex.
bool LocalStorage::isRecordingName(const std::string& name) {
  static const std::regex pattern("^[0-9]+_[0-9]+\\.fm$");
  return name.size() < 64 && std::regex_match(name, pattern);
}

// Takes no store lock, as it reads finished files in storage and no shared recording state. found
// stays false for a refused or missing name; an offset at or past the end gives found, the file
// size and no data.
StoredFileData LocalStorage::openRecordingFile(const std::string& name, int64_t offset,
                                               int64_t length) {
  StoredFileData out;
  out.fileName = name;
  out.offset = offset;
  // Names arrive from event lists and URLs: never let one leave the folder.
  if (!isRecordingName(name) || offset < 0 || length < 0) {
    cocos2d::log("refused stored-file request (offset %lld, length %lld)",
                 static_cast<long long>(offset), static_cast<long long>(length));
    return out;
  }
  std::string path = storageFolder_ + "/" + name;
  out.found = pathExists(path);
  if (!out.found) return out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0) {
    close(fd);
    return out;
  }
  out.fileSize = size;
  if (offset < size) {
    int64_t n = size - offset;
    // The range is cut at the end of the file: 200 bytes from offset 900 of a 1,000-byte file give
    // 100.
    if (length > 0 && length < n) n = length;
    out.data.resize(static_cast<size_t>(n));
    int64_t got = 0;
    while (got < n) {
      ssize_t r = pread(fd, out.data.data() + got, static_cast<size_t>(n - got), offset + got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += r;
    }
    // If the file shrinks or a read fails midway, the caller gets the bytes read so far, with
    // bytesRead matching data.
    out.data.resize(static_cast<size_t>(got));
    out.bytesRead = got;
    if (got == 0) cocos2d::log("Get data from file %s failed", path.c_str());
  }
  close(fd);
  return out;
}
