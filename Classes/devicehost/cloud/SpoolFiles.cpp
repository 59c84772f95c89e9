/*
 * Reads and writes the file pair behind each spooled segment. Writing turns the facts into JSON
 * and puts each file on disk through a partial name, an fsync, a rename and a folder sync, in that
 * order. Reading parses the facts, loads or merely measures the data, and sorts the outcome into
 * sound, broken or to be tried later. The functions share no state, so the order of the two files
 * and any locking are left to the caller.
 */
#include "devicehost/cloud/SpoolFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <json/value.h>

#include "cocos2d.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/FolderListing.h"

namespace spoolfiles {

namespace {

// The folder's own entries on disk: a rename is only a change to the folder,
// and until that reaches the disk a power cut can undo it.
bool syncFolderOf(const std::string& path) {
  // The slash stays in the folder's name, so "/a.json" gives "/" and not an empty path.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool isMomentary(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

}  // namespace

// out is assigned only on kRead; after the other two results it holds what it held before.
Read readSegment(const std::string& base, bool withData, CloudSegment* out, int* error) {
  CloudSegment s;
  int factsError = 0;
  int dataError = 0;
  const bool named = parseFacts(readWhole(base + kFacts, &factsError), &s);
  bool hasData = false;
  if (withData) {
    s.bytes = readWhole(base + kData, &dataError);
    hasData = !s.bytes.empty();
  } else {
    // Missing (-1) and empty (0) both count as no data here, and dataError stays 0.
    hasData = sizeNow(base + kData) > 0;
  }
  *error = isMomentary(factsError) ? factsError : isMomentary(dataError) ? dataError : 0;
  // Tested before kBroken: a failed open also yields empty text, and UploadSpool sets broken
  // segments aside, while a momentary one stays in its place.
  if (*error != 0) return Read::kMomentary;
  if (!hasData || !named) return Read::kBroken;
  *out = std::move(s);
  return Read::kRead;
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
  // Only on a segment its store refused: the facts of every other one stay
  // as they were.
  if (segment.refusedAt != 0) facts["refusedAt"] = Json::Int64(segment.refusedAt);
  return jsonToString(facts);
}

bool parseFacts(const std::string& text, CloudSegment* s) {
  using namespace jsonfields;
  Json::Value facts = stringToJson(text);
  // A time that is there but no 64-bit number was not written by us: the
  // facts are damaged, and a report made of them would be wrong.
  for (const char* key : {"startTime", "endTime", "eventTime", "createdTime", "expiry", "refusedAt"}) {
    // An absent time passes, as refusedAt must on a segment never refused.
    if (has(facts, key) && !member(facts, key).isInt64()) return false;
  }
  s->cameraId = getInt(facts, "cameraId");
  s->objectName = getText(facts, "objectName");
  s->startTime = getInt64(facts, "startTime");
  s->endTime = getInt64(facts, "endTime");
  s->eventTime = getInt64(facts, "eventTime");
  s->createdTime = getInt64(facts, "createdTime");
  s->expiry = getInt64(facts, "expiry");
  s->refusedAt = getInt64(facts, "refusedAt");
  return !s->objectName.empty();
}

int writeFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string partial = path + kPartial;
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Interrupted before any byte was taken: the same offset is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write that returns 0 leaves no errno: the disk is full.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Closed even after a failure, but the first error is the one reported.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameFile(partial, path) != 0) error = errno;
  if (error != 0) {
    deleteFile(partial);
    return error;
  }
  // Only logged: the file already stands whole under its final name, so the write counts as done.
  if (!syncFolderOf(path)) cocos2d::log("upload spool: the folder of %s cannot be synced", path.c_str());
  return 0;
}

// An empty file and a failed open both return empty text; only *error tells them apart.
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

int64_t sizeNow(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Rounds up to whole blocks: with 4096, 4097 bytes give 8192 / 4096 = 2 blocks, so 8192, and 0
// bytes stay 0. block must be above zero.
int64_t blocksOf(int64_t bytes, int64_t block) { return (bytes + block - 1) / block * block; }

// A name without a dot comes back whole, since npos as a length means up to the end.
std::string stemOf(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

bool endsWith(const std::string& text, const std::string& tail) {
  // The length test goes first, as the unsigned subtraction would wrap on a text shorter than
  // tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace spoolfiles
