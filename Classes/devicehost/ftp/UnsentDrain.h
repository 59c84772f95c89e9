// Sends one account's kept recordings to the service, oldest first, one
// after another for as long as the service takes them: a backlog an outage
// left drains at the pace of the link and the service's answers, not one
// recording per worker step. "Try later", or the account's hub session
// ending, ends the run with the rest still kept.
//
// The service's "no" is a verdict on one recording only when it takes
// others around it: a refused recording is passed over for the next one,
// offered again once that one is taken, and set aside when refused again;
// when the next one is refused too, it is the service's "not now", and the
// run ends as for "try later" with nothing set aside (a refusing moment
// would otherwise meet the whole backlog in a fraction of a second). A recording refused on kRunsForGood
// runs, with the service seen taking some other recording between each of
// those refusals, is set aside as well, so that two refused ones in a row
// do not hold the backlog for good. A recording the link cannot read is its
// own fault: set aside at once, and the next one follows.
//
// One thread per object, started by the constructor; stop() asks it to end
// after the offer under way (which the link bounds, and ends at once when
// the link stops) and joins it; the destructor does too. The spool locks
// itself; the hooks must be callable from that thread. The refusals are
// the owner's, kept across runs and touched by no one while a run lasts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "core/link/FileUploadReply.h"

class UploadSpool;

class UnsentDrain {
 public:
  // Three runs, each after a pause and each with a take between: the
  // service works, and still says no to that recording.
  static constexpr int kRunsForGood = 3;

  struct Hooks {
    // Offers one recording to the service; times in seconds.
    std::function<FileUploadReply(const std::string& path, int cameraId, int64_t startTime, int64_t endTime)> offer;
    // Whether the recordings' own account is still signed in as a hub:
    // asked before each offer.
    std::function<bool()> stillOurs;
    // How many recordings, fresh or kept, the service has taken so far in
    // all (any count that only grows); unset: only this run's.
    std::function<int64_t()> takesSoFar;
  };
  // The service's refusals of recordings not yet set aside, by spool key.
  struct Refused {
    int runs = 0;            // runs that met a refusal, a take between each
    int64_t takesAt = 0;     // the takes counted at the last of them
  };
  using Refusals = std::map<std::string, Refused>;

  // How a run ended: nothing left to send, the service said "try later" or
  // "not now" (refusing the next as well), the session is no longer the
  // recordings' account's, or stop() came.
  enum class End { kRunning, kEmpty, kTryLater, kNotNow, kNotOurs, kStopped };

  // Starts sending at once; refusals is the owner's, untouched until the
  // run has ended.
  UnsentDrain(UploadSpool& spool, int accountId, Hooks hooks, Refusals* refusals);
  ~UnsentDrain();
  UnsentDrain(const UnsentDrain&) = delete;
  UnsentDrain& operator=(const UnsentDrain&) = delete;

  void requestStop() { stop_ = true; }
  void stop();

  int accountId() const { return accountId_; }
  bool running() const { return end_.load() == End::kRunning; }
  // Any thread; final once running() is false.
  End end() const { return end_.load(); }
  int taken() const { return taken_.load(); }
  int setAside() const { return setAside_.load(); }
  // How long the run took, once it has ended.
  int64_t elapsedMs() const { return elapsedMs_.load(); }

 private:
  // A recording refused in this run whose verdict is still out: passed
  // over until the next one is answered; offered again (again) once that
  // one was taken, since a refusing moment may have ended between the two.
  struct Pending {
    std::string key;
    bool again = false;
  };

  End run();
  // What the answer to key's offer makes of the run: kRunning to go on.
  End answered(FileUploadReply reply, const std::string& key, int cameraId, Pending* pending);
  int64_t takesSoFar() const;
  // A refusal of key noted; true when it is now a verdict on that one.
  bool refusedForGood(const std::string& key);
  void putAside(const std::string& key, int cameraId, const char* why);

  UploadSpool& spool_;
  const int accountId_;
  Hooks hooks_;
  Refusals* const refusals_;
  bool asideSaid_ = false;  // run thread

  std::atomic<bool> stop_{false};
  std::atomic<End> end_{End::kRunning};
  std::atomic<int> taken_{0};
  std::atomic<int> setAside_{0};
  std::atomic<int64_t> elapsedMs_{0};
  std::thread thread_;  // last: started once every field above is made
};
