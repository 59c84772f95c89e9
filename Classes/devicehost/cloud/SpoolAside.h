// The segments an upload spool set aside (its aside folder, AsideFolder) and their retry schedule.
// No thread or lock of its own: its UploadSpool calls it only holding that spool's mutex, from any of its threads.
//
// The schedule is one gate per camera, not one per segment: a camera the
// service refuses for days may leave thousands set aside, and a try each
// would be an announcement a second. At a camera's try its segments are
// offered least recently tried first, so that no single bad one holds its
// others back for days; the first refusal ends the try and closes the gate
// for a pause doubling from kFirstRetryPauseMs to kRetryPauseMs, and the
// others wait for the next try. A camera its owner holds back (its new
// recordings refused while the store refuses its kept ones) has no other
// way to show it is taken again: its gate opens kHeldRetryPauseMs after
// its refusal at the latest. A take opens the gate: the service takes that
// camera again, and the rest of its segments follow at once. The pause
// lies in the refused segment's facts, so that a restart keeps the gate
// (one whose facts cannot be written costs one early try after a restart).
// A try that failed because the file could not be read says nothing of the
// camera: that segment alone waits its own pause, doubling with its tries.
//
// The give-up is counted in the unit of the tries: the camera's. With n of
// its segments set aside each is offered once in n tries, so a count of
// each one's own refusals would take n times the span meant. Each refusal
// that closes a camera's gate is one refused try of that camera, counted
// in the facts of the segment refused (a restart takes the largest count
// its segments' facts hold), and each segment's facts hold the count at
// its first refusal. A segment is given up once it was first refused
// kGiveUpAfterMs back and its camera's tries were refused kGiveUpTries
// times since, and since the store last took one of that camera's (a try
// that found its own file unreadable counts for it alone). At such a
// refusal every segment of the camera that meets both goes, each said with
// its figures. Facts an earlier version wrote, without the camera's count,
// are read as having met no more of its camera's refusals than their own:
// never given up sooner than they would have been.
#pragma once

#include <cstdint>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "devicehost/cloud/AsideFacts.h"
#include "devicehost/cloud/AsideFolder.h"
#include "devicehost/cloud/SpoolFiles.h"

class SpoolAside {
 public:
  // A refusal that is the store's moment rather than its verdict is over
  // within a minute or so: a camera's first try comes after the waiting
  // ones are sent, the next a minute after its refusal, each pause twice
  // the last.
  static constexpr int64_t kFirstRetryPauseMs = 60LL * 1000;
  // At most an hour between a camera's tries: 24 a day, each a single
  // refused announcement for the hub or one request for a store, however
  // many of its segments are set aside.
  static constexpr int64_t kRetryPauseMs = 60LL * 60 * 1000;
  // At most five minutes for a camera held back: a take of its kept
  // segments is its only way back in, and it lets it in again within five
  // minutes of its store taking it, at 12 refused announcements an hour.
  static constexpr int64_t kHeldRetryPauseMs = 5LL * 60 * 1000;
  // Given up only after three days of refusals: what makes a store refuse
  // a sound recording (a camera taken off the account, storage that ran
  // out, a policy) is a person's to mend, and a weekend away plus a day
  // leaves them the time. Recordings older than that are also past what
  // the service usually keeps.
  static constexpr int64_t kGiveUpAfterMs = 3LL * 24 * 60 * 60 * 1000;
  // And only after this many refused tries of its camera since it was
  // first refused, so that a PC switched on only now and then does not give
  // up on the few tries it made: a day of tries at the longest pause.
  static constexpr int kGiveUpTries = 24;

  // Why a try failed: its store said no, or its file could not be read on
  // the way (a disk that was full, a file cut short by hand); both are
  // retried, and the give-up says which it was.
  enum class Cause { kRefused, kUnreadable };
  enum class Retry { kKept, kGivenUp };
  using CameraKept = AsideFolder::CameraKept;

  // folder: the aside folder, ending in "/" (made at the first segment set
  // aside). What a previous run left there is due once what waits is sent;
  // its cameras, their figures and schedule are read from its facts here
  // (when the process is short of descriptors, at the next call that can).
  explicit SpoolAside(std::string folder);

  const std::string& folder() const { return files_.path(); }
  // Bytes of the folder's files, as its running totals count them.
  int64_t bytes() const { return files_.bytes(); }
  // The same by camera, with the refused ones' count; a camera with
  // nothing here is not in it.
  const std::map<int, CameraKept>& byCamera() const { return files_.byCamera(); }
  // Whether a file of the segment key lies here.
  bool holds(const std::string& key) const { return files_.holds(key); }
  std::string dataPath(const std::string& key) const { return folder() + key + spoolfiles::kData; }

  // Moves the file at from in, named name, of that size: a waiting
  // segment's data, then its facts. False when it could not be moved.
  bool moveIn(const std::string& from, const std::string& name, int64_t size) {
    return files_.moveIn(from, name, size);
  }
  // The segment key is in whole: kept whatever the folder holds. refusedAtMs
  // (wall clock): its first failed try; it is offered at its camera's next
  // try. 0: it cannot be read, and is never offered again.
  void schedule(const std::string& key, int64_t refusedAtMs, Cause cause);

  // Segments a pass over those set aside has offered already, by key: each
  // is offered once a pass.
  using Passed = std::set<std::string>;
  // The segment to offer at nowMs: of the cameras whose gate is open (held:
  // the cameras held back, whose pause ends kHeldRetryPauseMs after their
  // refusal at the latest), the least recently tried not in passed, read by
  // read (given the path of its files without their ending); one read finds
  // broken is passed over and never offered. False when none, or when read
  // finds the process short of descriptors for the moment.
  using Reader = std::function<spoolfiles::Read(const std::string& base)>;
  bool front(int64_t nowMs, const Passed& passed, const Reader& read, std::string* key,
             const std::set<int>& held = {});
  // Whether one may be offered at nowMs (a look at each camera).
  bool due(int64_t nowMs, const std::set<int>& held = {}) const;
  // A segment offered again was stored after all: its files go, and its
  // camera's gate opens, all of its others due at once; its refused tries
  // count afresh for their give-up.
  void remove(const std::string& key);
  // The service took a recording of camera that was not set aside, after
  // refusing that camera's: the same for all of its segments.
  void openGate(int camera);
  // A segment offered again failed again at nowMs: kept, or given up (its
  // files deleted, said with its figures and its cause; see the give-up
  // above). A refusal closes its camera's gate and gives up every one of
  // that camera's segments past the give-up; an unreadable file puts off
  // that segment alone. givenUp: how many went, this one and its camera's.
  Retry refusedAgain(const std::string& key, int64_t nowMs, Cause cause, int* givenUp = nullptr);
  // The pause after that many failed tries: a camera's after its n-th
  // refusal in a row, a segment's after its n-th failed try.
  static int64_t retryPauseMs(int refusals);

  // For a short disk (SpoolDisks): the key of the oldest segment other
  // than skip (the one being sent); false when none.
  bool oldest(const std::string& skip, std::string* key) const { return files_.oldest(skip, key); }
  // Drops it unless it is skip or gone: what its files took on a disk of
  // that block size; -1 when it may not go.
  int64_t dropForRoom(const std::string& key, const std::string& skip, int64_t block);
  // The index checked against the disk (a stat per file): files deleted by
  // hand are forgotten, the others count at the sizes they have now.
  void recount();

 private:
  static constexpr int64_t kNever = INT64_MAX;
  static constexpr int kUnsure = AsideFacts::kUnknown;
  // A segment's place in the schedule.
  // Its place at its camera's try: its last try (or when it was set
  // aside), then, for tries in the same millisecond, their order.
  using Turn = std::pair<int64_t, uint64_t>;
  struct Entry {
    int camera = 0;
    Turn turn;
    int64_t notBefore = 0;  // its own next try, after its file could not be read; kNever: never offered
    int64_t firstMs = 0;    // its first failed try; 0: none yet
    // Its camera's refused tries at its first failure. kUnsure until known
    // (facts of an earlier version, or set aside while a previous run's
    // facts were unread): it met at least sinceFirst of them.
    int cameraBase = kUnsure;
    int sinceFirst = 0;
    int unreadable = 0;  // its tries that found its file unreadable
  };
  // A camera's gate, its refused tries and its segments that may be offered.
  struct Camera {
    int64_t openAtMs = 0;    // tries from then on
    int64_t pauseMs = 0;     // what its last refusal closed it for; 0: none since its last take
    int64_t refusedAtMs = 0; // its last refusal
    int tries = 0;           // its refused tries, kept across restarts
    int takenAt = 0;         // tries when its store last took one of its segments
    std::string takeNoted;   // the segment whose facts hold takenAt
    std::map<Turn, std::string> byTry;  // their keys, least recently tried first
  };

  // Reads the cameras, figures and schedules of what a previous run left;
  // false when the process is short of descriptors for the moment.
  bool readLeftBehind();
  // Once all of those are read, each camera's count is whole: the segments
  // whose count at their first refusal was unsure get theirs.
  void settleBases();
  // The segment's facts are read: it counts in its camera's figures and
  // is placed.
  void enter(const std::string& key, const Entry& entry, bool refused, int64_t triedMs);
  // The segment enters its camera's order, tried at triedMs, after any
  // tried before; or leaves it.
  void place(const std::string& key, Entry entry, int64_t triedMs);
  void unplace(const std::string& key);
  // Its files and its place go.
  void forget(const std::string& key);
  void closeGate(int camera, int64_t nowMs);
  // Its store took one of camera's: its gate opens, and its refused tries
  // count afresh for the give-up, which skip's facts (taken) cannot keep.
  void taken(int camera, const std::string& skip);
  // When the gate of camera opens at the earliest.
  static int64_t opensAtMs(int camera, const Camera& c, const std::set<int>& held);
  // Its camera's refused tries since its first failure and its camera's
  // last take.
  int cameraTriesSince(const Entry& entry) const;
  bool pastGiveUp(const Entry& entry, int64_t nowMs) const;
  // Gives up every segment of camera past the give-up; how many.
  int giveUpOf(int camera, int64_t nowMs);
  // Writes the facts of a segment anew with its refusals and its camera's
  // figures; false when they could not be written.
  bool keepRefusals(const std::string& stem, const std::string& factsText, AsideFacts facts);
  void sayGivenUp(const std::string& stem, const std::string& factsText, const Entry& entry, int64_t nowMs);

  AsideFolder files_;
  std::map<std::string, Entry> entries_;  // every segment here, by key
  std::set<std::string> leftBehind_;      // left by a previous run, facts not read yet
  std::map<int, Camera> cameras_;
  uint64_t turns_ = 0;  // the last turn given
  bool basesUnsure_ = false;  // some segment's cameraBase is kUnsure
};
