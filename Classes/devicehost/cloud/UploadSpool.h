// The segments of one camera waiting for their upload, kept on disk so that
// neither a store that refuses or stalls nor a killed process loses them:
// each is a ".fm" file and a ".json" file of its facts, written under a
// temporary name and renamed, the facts last (a segment without facts was
// cut short and is dropped). Oldest first; past the byte limit the oldest
// are dropped (kDropOldest: a camera's own recorder, whose newest minutes
// matter most), or nothing is (kKeepAll: recordings someone was told are
// safe here; their owner refuses new ones before the limit instead);
// segments that cannot be read or that no store will take are
// set aside in a folder of their own. The recorder's thread pushes, the upload thread takes and
// removes; the folder listing is under one mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "devicehost/cloud/CloudSegment.h"

class UploadSpool {
 public:
  // 64 MiB: half an hour of a 300 kbit/s camera while the store is away.
  static constexpr int64_t kDefaultLimitBytes = 64LL * 1024 * 1024;

  enum class Overflow { kDropOldest, kKeepAll };

  // folder: this camera's spool (made when missing); what a previous run
  // left there is uploaded first. With kKeepAll the limit bounds only what
  // is set aside.
  explicit UploadSpool(std::string folder, int64_t limitBytes = kDefaultLimitBytes,
                       Overflow overflow = Overflow::kDropOldest);

  // False when the segment could not be written (nothing then stays).
  bool push(const CloudSegment& segment);
  // The same for a segment whose bytes are the file at dataPath, which is
  // moved into the spool rather than copied (no second copy on the disk or
  // in memory); segment.bytes is not read. False when it could not be kept:
  // the file is then where it was.
  bool pushFile(const CloudSegment& segment, const std::string& dataPath);
  // The oldest waiting segment and its key in the spool; false when none.
  // A segment whose files cannot be read is set aside on the way.
  bool front(CloudSegment* out, std::string* key);
  // Drops a segment (uploaded).
  void remove(const std::string& key);
  // Moves a segment no store will take out of the queue into the aside
  // folder, where it is kept (within the spool's limit) but never sent.
  void setAside(const std::string& key);
  std::string asideFolder() const;
  // The file holding a waiting segment's bytes.
  std::string dataPath(const std::string& key) const;
  bool empty();
  int count();
  // Bytes on disk, waiting and set aside.
  int64_t bytes();
  const std::string& folder() const { return folder_; }

  // A segment's facts file into segment (bytes untouched); false when the
  // text names no object or holds a time that is no 64-bit number.
  static bool parseFacts(const std::string& text, CloudSegment* segment);

 private:
  std::vector<std::string> keysLocked();
  std::string newKeyLocked(const CloudSegment& segment);
  void removeLocked(const std::string& key);
  void setAsideLocked(const std::string& key);
  void dropBeyondLimitLocked();

  const std::string folder_;
  const int64_t limitBytes_;
  const Overflow overflow_;
  std::mutex mutex_;
  int sequence_ = 0;  // under mutex_
};
