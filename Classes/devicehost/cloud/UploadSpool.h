// The segments of one camera waiting for their upload, kept on disk so that
// neither a store that refuses or stalls nor a killed process loses them:
// each is a ".fm" file and a ".json" file of its facts, written under a
// temporary name and renamed, the facts last (a segment without facts was
// cut short and is dropped). Oldest first; past the byte limit the oldest
// are dropped (kDropOldest: a camera's own recorder, whose newest minutes
// matter most), or nothing is (kKeepAll: recordings someone was told are
// safe here; their owner refuses new ones before the limit instead);
// segments that cannot be read or that their store does not take are
// set aside in a folder of their own. The segment the uploader is sending
// (handed out by front or frontAside until remove, removeAside, setAside,
// refusedAgain or release) is never dropped: it may be stored a moment
// later.
//
// Set aside is not lost (SpoolAside keeps the aside folder and its
// schedule): a store may refuse a segment for a while (a camera taken off
// the account and put back, a bucket's policy mended, a service that
// refuses one announcement in two), so what it refused is kept whatever
// the aside folder holds and offered again (frontAside) at its camera's
// tries: the first once the waiting ones are sent, the next after pauses
// doubling from SpoolAside::kFirstRetryPauseMs up to kRetryPauseMs, each
// try ended by its first refusal, so that a camera costs its store a few
// requests an hour however many it has set aside (a camera its owner holds
// back, whose only way back in these tries are, one every
// SpoolAside::kHeldRetryPauseMs at least); a take makes the camera's
// others due at once. It is given up, deleted and said with its figures
// and what made its tries fail, only once its camera's tries were refused
// kGiveUpTries times over kGiveUpAfterMs since it was set aside, with no
// take of that camera's between: all of that camera's past that go at one
// refusal, however many it has. Its refusals and its camera's pause and
// count of refused tries lie in its facts file, so that a restart neither
// forgets a refusal nor starts the span again. A segment set aside because
// the spool cannot read it is kept too, and never offered again. Only a short disk drops what is
// set aside (SpoolDisks, for the kDropOldest spools): first of all, before
// any waiting segment.
//
// The disk is shared with the desktop: the desktop's share of it
// (DiskSpace::reserve) bounds what the kDropOldest spools keep, not what
// passes through them. Before such a spool writes a segment that would take
// that share, the set-aside segments and then the oldest waiting ones of
// every kDropOldest spool on the same disk are dropped (SpoolDisks), and the
// segment is written as long as the disk takes it. A kKeepAll spool never drops and refuses only what the
// disk cannot take, its owner keeping that share.
//
// The folder is listed once, at construction (which also sweeps what a
// killed run left); from then on the spool is the folder's only writer and
// keeps an index of the waiting segments and running totals, so that no
// call lists the folder however many segments wait.
//
// Threads: the recorder's thread (or the hub's conversions) pushes, the
// upload thread takes and removes, and another spool's push on the same
// disk may drop from it (through SpoolDisks, never holding a spool's
// mutex); the index and the files, the aside folder's (SpoolAside) too,
// are under one mutex. The totals have a lock of their own, held for a few
// instructions and never while a file is written, so that any thread may
// read them at every step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/SpoolAside.h"
#include "devicehost/cloud/SpoolDisks.h"
#include "devicehost/cloud/SpoolFiles.h"

class UploadSpool {
 public:
  // 64 MiB: half an hour of a 300 kbit/s camera while the store is away.
  static constexpr int64_t kDefaultLimitBytes = 64LL * 1024 * 1024;
  enum class Overflow { kDropOldest, kKeepAll };
  // Why a try of a set-aside segment failed, and whether it was given up.
  using Cause = SpoolAside::Cause;
  using Retry = SpoolAside::Retry;

  // What one camera's waiting segments hold: the bytes of their files, and
  // how many of them were kept after their store refused them.
  struct CameraWaiting {
    int64_t bytes = 0;
    int refused = 0;
  };
  // What the spool holds, as one consistent reading.
  struct Totals {
    int count = 0;       // segments waiting
    int64_t waiting = 0;  // bytes of the spool's folder itself: the waiting segments' files
    int64_t aside = 0;    // bytes of the aside folder
    // The waiting segments by camera (those whose facts could not be read
    // yet count in waiting only); bounded by the cameras.
    std::map<int, CameraWaiting> waitingByCamera;
    // What is set aside, by camera, with how many of each one's were kept
    // after their store refused them as new recordings.
    std::map<int, SpoolAside::CameraKept> asideByCamera;
  };

  // folder: this camera's spool (made when missing); what a previous run
  // left there is uploaded first. With kKeepAll the limit bounds nothing:
  // the owner refuses new segments instead. One spool per folder in a process: a second one would
  // neither see the first one's segments nor keep its totals.
  explicit UploadSpool(std::string folder, int64_t limitBytes = kDefaultLimitBytes,
                       Overflow overflow = Overflow::kDropOldest);
  ~UploadSpool();
  UploadSpool(const UploadSpool&) = delete;
  UploadSpool& operator=(const UploadSpool&) = delete;

  // False when the segment could not be written: the disk did not take it
  // (nothing of it then stays).
  bool push(const CloudSegment& segment);
  // The same for a segment whose bytes are the file at dataPath, which is
  // moved into the spool rather than copied (no second copy on the disk or
  // in memory); segment.bytes is not read. False when it could not be kept:
  // the file is then where it was.
  bool pushFile(const CloudSegment& segment, const std::string& dataPath);
  // The oldest waiting segment and its key in the spool; false when none,
  // or when the process has no descriptor or memory left to read it this
  // moment. A segment whose files cannot be read is set aside on the way.
  // The one handed out is being sent, and is never dropped, until remove,
  // setAside or release says the send is over (one uploader per spool: a
  // later front ends an earlier one's turn).
  // kLeave: out gets the facts only, for a sender that reads the file at
  // dataPath itself (a hub's recording may be tens of megabytes).
  // after: the oldest newer than that key instead, passing over one whose
  // verdict is still out (it stays waiting).
  enum class Bytes { kRead, kLeave };
  bool front(CloudSegment* out, std::string* key, Bytes bytes = Bytes::kRead, const std::string& after = "");
  // The waiting segment key itself, handed out as front does; false when
  // it no longer waits, or cannot be read (set aside) or not this moment.
  bool at(const std::string& key, CloudSegment* out, Bytes bytes = Bytes::kRead);
  // The key of the oldest (kOldest) or the newest (kNewest) waiting segment
  // newer than after that wanted(key, cameraId) takes; empty when none. A
  // look at the index, which knows each segment's camera from its push or
  // the start (or reads once the facts the start could not read); wanted is
  // called holding the spool's lock and must not call the spool.
  enum class From { kOldest, kNewest };
  using Wanted = std::function<bool(const std::string& key, int cameraId)>;
  std::string find(From from, const std::string& after, const Wanted& wanted);
  // Drops a segment (uploaded).
  void remove(const std::string& key);
  // Moves a segment out of the queue into the aside folder, where it is
  // kept whatever the folder holds. refusedAtMs (wall clock): when its
  // store refused it (or its sender could not read it: cause), from which
  // it is offered again (frontAside); 0: the spool cannot read it, and it
  // is never offered again.
  void setAside(const std::string& key, int64_t refusedAtMs = 0, Cause cause = Cause::kRefused);
  // A set-aside segment to offer again at nowMs, not in passed (those a
  // pass has offered already), handed out as front does (kLeave: the file
  // is at asidePath): of the cameras whose retry is due, the least recently
  // tried (SpoolAside; held: the cameras their owner holds back, tried
  // every SpoolAside::kHeldRetryPauseMs at least). One whose facts or data
  // cannot be read is passed over, never offered.
  bool frontAside(int64_t nowMs, CloudSegment* out, std::string* key, Bytes bytes = Bytes::kRead,
                  const SpoolAside::Passed& passed = {}, const std::set<int>& held = {});
  // Whether a set-aside segment may be offered at nowMs (a look at each
  // camera: for an owner's step, not for every write).
  bool asideDue(int64_t nowMs, const std::set<int>& held = {}) const;
  // A set-aside segment was stored after all: its files go.
  void removeAside(const std::string& key);
  // Its store took a segment of camera again after refusing that camera's:
  // those of its segments set aside are due at once.
  void cameraTakenAgain(int camera);
  // A set-aside segment offered again was refused again at nowMs, or its
  // sender could not read it (cause): kept for the next try, or given up
  // (its files deleted, said with its figures and the cause of its
  // failures) once its camera's tries were refused SpoolAside::kGiveUpTries
  // times over kGiveUpAfterMs; a refusal gives up every other segment of
  // that camera's past that too. givenUp: how many went.
  Retry refusedAgain(const std::string& key, int64_t nowMs, Cause cause = Cause::kRefused, int* givenUp = nullptr);
  // The send of key is over and it stays waiting (a failed or unmade
  // upload): from now on it may go for newer segments like any other.
  void release(const std::string& key);
  std::string asideFolder() const;
  // The file holding a waiting segment's bytes.
  std::string dataPath(const std::string& key) const;
  // The file holding a set-aside segment's bytes.
  std::string asidePath(const std::string& key) const;

  // Any thread, without a listing and without waiting for a write.
  Totals totals() const;
  // The totals checked against the disk: each indexed file is looked at
  // once (a stat each, no listing), a segment whose files are both gone
  // (deleted by hand) leaves the index, and the others count at the sizes
  // they have now. For an owner about to refuse on the totals, not for
  // every step: it costs a stat per segment.
  Totals recount();
  bool empty() const { return count() == 0; }
  int count() const { return totals().count; }
  // Bytes on disk, waiting and set aside.
  int64_t bytes() const;
  int64_t waitingBytes() const { return totals().waiting; }
  int64_t asideBytes() const { return totals().aside; }
  const std::string& folder() const { return folder_; }

 private:
  // A camera not read yet: a segment a previous run left.
  static constexpr int kCameraUnread = -1;
  // What the index knows of a waiting segment: the sizes of its two files,
  // and its camera.
  struct Waiting {
    int64_t data = 0;
    int64_t facts = 0;
    int camera = kCameraUnread;
    bool refused = false;  // kept after its store refused it
  };
  // What SpoolDisks may drop to keep the desktop's share, and calls only
  // holding the disk's lock and no spool's mutex; each takes mutex_.
  friend class SpoolDisks;
  enum class Kept { kWaiting, kAside };
  // The key of the oldest of that kind that may go for a newer segment: a
  // waiting one not being sent, or the stem of one set aside.
  bool oldestToDrop(Kept kind, std::string* key) const;
  // Drops it when it still may go: what its files took on a disk of that
  // block size; -1 when it may not (gone or taken for sending meanwhile).
  int64_t dropForRoom(Kept kind, const std::string& key, int64_t block);

  // The disk's lock, held from the room check until the files are
  // written; none for a kKeepAll spool.
  std::unique_lock<std::mutex> turnToWrite(int64_t data, int64_t facts, const std::string& objectName);

  void indexFolderLocked();
  // Reads the camera of a segment a previous run left (and whether its
  // store refused it) from its facts, and counts it for that camera; false
  // when the facts cannot be read this moment (read again at the next look).
  bool readCameraLocked(const std::string& key, Waiting& w);
  // Adds (sign 1) or takes away (-1) a waiting segment's files from its
  // camera's figures, when its camera is known.
  void countCameraLocked(const Waiting& w, int sign);
  // Reads the segment at base into out; how it went (a momentary failure
  // said once until a read goes through).
  spoolfiles::Read readLocked(const std::string& base, Bytes bytes, CloudSegment* out);
  std::string newKeyLocked(const CloudSegment& segment);
  void addWaitingLocked(const std::string& key, Waiting sizes);
  void removeLocked(const std::string& key);
  // Out of the index and the totals; the files are the caller's.
  void forgetLocked(std::map<std::string, Waiting>::iterator it);
  void setAsideLocked(const std::string& key, int64_t refusedAtMs, Cause cause);
  void dropBeyondLimitLocked();
  void publishLocked();

  const std::string folder_;
  const int64_t limitBytes_;
  const Overflow overflow_;

  mutable std::mutex mutex_;
  int sequence_ = 0;                      // under mutex_
  std::map<std::string, Waiting> waiting_;  // under mutex_: by key, which is age order
  int64_t waitingData_ = 0;               // under mutex_: the waiting ".fm" files, held to the limit
  int64_t waitingFiles_ = 0;              // under mutex_: every file of the folder, strays too
  std::string sending_;                   // under mutex_: the key front handed out; empty: none
  bool readWaits_ = false;                // under mutex_: the oldest could not be read for want of descriptors
  int limitDrops_ = 0;                    // under mutex_: dropped past the limit since one was sent
  std::map<int, CameraWaiting> byCamera_;  // under mutex_: the waiting segments' figures by camera
  SpoolAside aside_;                      // under mutex_: called only holding it
  // The spools of this folder's disk (kDropOldest only); set once built.
  SpoolDisks::Disk* disk_ = nullptr;

  mutable std::mutex totalsMutex_;  // taken inside mutex_, never the other way round
  Totals totals_;                   // under totalsMutex_
};
