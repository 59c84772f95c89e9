// The segments an upload spool set aside (its aside folder's files, their running total) and their retry schedule.
// No thread or lock of its own: its UploadSpool calls it only holding that spool's mutex, from any of its threads.
#pragma once

#include <cstdint>
#include <climits>
#include <functional>
#include <map>
#include <string>

#include "devicehost/cloud/SpoolFiles.h"

class SpoolAside {
 public:
  // A refusal that is the store's moment rather than its verdict is over
  // within a minute or so: the first retry comes after the waiting ones
  // are sent, the next a minute after that, each pause twice the last.
  static constexpr int64_t kFirstRetryPauseMs = 60LL * 1000;
  // At most an hour between tries: 24 a day, each a single announcement
  // for the hub or one request for a store, however many are set aside.
  static constexpr int64_t kRetryPauseMs = 60LL * 60 * 1000;
  // Given up only after three days of refusals: what makes a store refuse
  // a sound recording (a camera taken off the account, storage that ran
  // out, a policy) is a person's to mend, and a weekend away plus a day
  // leaves them the time. Recordings older than that are also past what
  // the service usually keeps.
  static constexpr int64_t kGiveUpAfterMs = 3LL * 24 * 60 * 60 * 1000;
  // And only after this many refusals, so that a PC switched on only now
  // and then does not give up on the few tries it made: a day of tries
  // at the longest pause.
  static constexpr int kGiveUpTries = 24;

  // Why a try failed: its store said no, or its file could not be read on
  // the way (a disk that was full, a file cut short by hand); both are
  // retried on the same schedule, and the give-up says which it was.
  enum class Cause { kRefused, kUnreadable };
  enum class Retry { kKept, kGivenUp };

  // folder: the aside folder, ending in "/" (made at the first segment set
  // aside). What a previous run left there is due once what waits is sent,
  // its schedule read from its facts when it is offered.
  explicit SpoolAside(std::string folder);

  const std::string& folder() const { return folder_; }
  // Bytes of the folder's files, as this index counts them.
  int64_t bytes() const { return bytes_; }
  // Whether a file of the segment key lies here.
  bool holds(const std::string& key) const;
  std::string dataPath(const std::string& key) const { return folder_ + key + spoolfiles::kData; }

  // Moves the file at from in, named name, of that size: a waiting
  // segment's data, then its facts. False when it could not be moved.
  bool moveIn(const std::string& from, const std::string& name, int64_t size);
  // The segment key is in whole: kept whatever the folder holds. refusedAtMs
  // (wall clock): its first failed try, from which it is offered again;
  // 0: it cannot be read, and is never offered again.
  void schedule(const std::string& key, int64_t refusedAtMs, Cause cause);

  // The oldest segment newer than after whose retry is due at nowMs, read
  // by read (given the path of its files without their ending); one read
  // finds broken is passed over and never offered. False when none, or
  // when read finds the process short of descriptors for the moment.
  using Reader = std::function<spoolfiles::Read(const std::string& base)>;
  bool front(int64_t nowMs, const std::string& after, const Reader& read, std::string* key);
  // Whether a retry is due at nowMs (a look at every one set aside).
  bool due(int64_t nowMs) const;
  // Both files of a segment go (stored after all, or dropped), and its schedule.
  void remove(const std::string& key);
  // A segment offered again failed again at nowMs: kept for the next try,
  // or given up (its files deleted, said with its figures and its cause)
  // once failed kGiveUpTries times over kGiveUpAfterMs.
  Retry refusedAgain(const std::string& key, int64_t nowMs, Cause cause);
  // The pause before the retry after that many failed tries.
  static int64_t retryPauseMs(int refusals);

  // For a short disk (SpoolDisks): the key of the oldest segment other
  // than skip (the one being sent); false when none.
  bool oldest(const std::string& skip, std::string* key) const;
  // Drops it unless it is skip or gone: what its files took on a disk of
  // that block size; -1 when it may not go.
  int64_t dropForRoom(const std::string& key, const std::string& skip, int64_t block);
  // The index checked against the disk (a stat per file): files deleted by
  // hand are forgotten, the others count at the sizes they have now.
  void recount();

 private:
  // A segment's failed tries, kept in its facts file: the first and the
  // last (wall clock ms), how many, and how many of them for want of a
  // readable file.
  struct Refusals {
    int64_t first = 0;
    int64_t last = 0;
    int count = 0;
    int unreadable = 0;
  };
  static constexpr int64_t kNever = INT64_MAX;

  void removeFile(const std::string& fileName);
  // Writes the facts of a segment anew with its refusals, and sets its next
  // try; false when they could not be written.
  bool keepRefusals(const std::string& stem, const std::string& factsText, const Refusals& refusals);
  void sayGivenUp(const std::string& stem, const std::string& factsText, const Refusals& refusals, int64_t nowMs);

  const std::string folder_;
  std::map<std::string, int64_t> files_;  // the folder's files and sizes, by name (so by key)
  // When each segment (by key) is due to be offered again (kNever: it
  // cannot be); 0 for those a previous run left, whose schedule is read
  // from their facts when they are offered.
  std::map<std::string, int64_t> due_;
  int64_t bytes_ = 0;
};
