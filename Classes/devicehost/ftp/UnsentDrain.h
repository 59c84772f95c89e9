// Sends one account's kept recordings to the service, oldest first, one
// after another for as long as the service takes them: a backlog an outage
// left drains at the pace of the link and the service's answers, not one
// recording per worker step. "Try later", or the account's hub session
// ending, ends the run with the rest still kept.
//
// The service's "no" is a verdict on one recording only when it takes
// later ones: no verdict waits for an event only a camera could bring, so
// that recordings the service always refuses never hold back those behind
// them (and the hub's share, shut while the service is not taking, never
// waits for a take it prevents). A refused recording is passed over for
// the next ones. kRefusedInARow refusals in a row with no take between
// may be a moment of the service's or a run of refused ones at the head
// (a camera that recorded alone through a night's outage): the run then
// tries recordings past them, first the oldest of a camera none of those
// refusals is of, then (none, or refused too) the newest waiting. A take
// comes at once if one is to be had, and the run goes on from where it
// was; refused too, they are the service's "not now", about none of them:
// the run ends as for "try later", nothing set aside, and the next run,
// after the pause, passes over those too and offers the ones behind them.
// Once a later one is taken, each passed-over one is offered again (a
// refusing moment may have ended between) and set aside, kept and offered
// again later, when refused again and the offer after it is taken (one at
// the queue's end, with nothing after it, when refused again at all). A
// recording refused on kRunsForGood runs with takes of any recording
// between them, or on every try over kRefusedForGoodMs, is set aside too,
// so that a queue of refused ones alone is not offered for ever. A
// recording the link cannot read is set aside at once, and the next one
// follows.
//
// Once nothing waits, the recordings set aside that may go now are offered
// again, each once a pass (UploadSpool::frontAside: at each camera's try,
// which its first refusal ends): taken, they leave; refused, they wait for
// their camera's next try or are given up after days of refusals.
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
#include <set>
#include <string>
#include <thread>

#include "core/link/FileUploadReply.h"
#include "devicehost/cloud/SpoolAside.h"

class UploadSpool;
struct CloudSegment;

class UnsentDrain {
 public:
  // Refusals in a row, with no take between, after which the run tries
  // past them: a refusing moment meets the backlog at the link's pace (a
  // fraction of a second for each), and costs four announcements and the
  // two tries past them (kProbes) a run; refused ones in a row at the head,
  // however many, hold back none behind them.
  static constexpr int kRefusedInARow = 4;
  // The tries past a run of refusals: another camera's oldest, the newest.
  static constexpr int kProbes = 2;
  // Three runs, each after a pause and each with a take between: the
  // service works, and still says no to that recording.
  static constexpr int kRunsForGood = 3;
  // Refused on every try for a quarter of an hour, with runs at pauses of
  // up to a minute between: no refusing moment lasts that long. Set aside,
  // the recording is still offered again later.
  static constexpr int64_t kRefusedForGoodMs = 15LL * 60 * 1000;

  struct Hooks {
    // Offers one recording to the service; times in seconds.
    std::function<FileUploadReply(const std::string& path, int cameraId, int64_t startTime, int64_t endTime)> offer;
    // The same for one set aside, offered again; unset: offer.
    std::function<FileUploadReply(const std::string& path, int cameraId, int64_t startTime, int64_t endTime)>
        offerAgain;
    // Whether the recordings' own account is still signed in as a hub:
    // asked before each offer.
    std::function<bool()> stillOurs;
    // How many recordings, fresh or kept, the service has taken so far in
    // all (any count that only grows); unset: only this run's.
    std::function<int64_t()> takesSoFar;
    // The wall clock in ms (the set-aside ones' schedule, the span of
    // refusals); unset: the system's.
    std::function<int64_t()> nowMs;
    // The cameras the owner holds back until the service takes them again,
    // whose set-aside ones are tried more often (SpoolAside); unset: none.
    std::function<std::set<int>()> heldCameras;
  };
  // The service's refusals of recordings waiting, not set aside, whose
  // verdict is still out, by spool key: passed over until a later one is
  // taken.
  struct Refused {
    int runs = 0;            // runs that met a refusal, a take between each
    int64_t takesAt = 0;     // the takes counted at the last of them
    int64_t firstMs = 0;     // when it was first refused
  };
  using Refusals = std::map<std::string, Refused>;

  // How a run ended: nothing left to send, the service said "try later" or
  // "not now" (refusing the next ones as well), the session is no longer
  // the recordings' account's, or stop() came.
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
  // Taken, of those waiting and of those set aside before.
  int taken() const { return taken_.load(); }
  int setAside() const { return setAside_.load(); }
  // Of those taken, set aside before; and those given up.
  int takenAgain() const { return takenAgain_.load(); }
  int givenUp() const { return givenUp_.load(); }
  // How long the run took, once it has ended.
  int64_t elapsedMs() const { return elapsedMs_.load(); }

 private:
  // What this run knows besides the refusals.
  struct Run {
    std::string cursor;   // the newest offered as a new one
    std::string suspect;  // refused again after a take: set aside once the next offer is taken
    int suspectCamera = 0;
    std::set<std::string> met;        // offered in this run
    std::set<std::string> sinceTake;  // refused since its last take
    bool lastTaken = false;
    bool tookAny = false;
    int inARow = 0;       // refusals since the last take
    std::set<int> rowCameras;  // the cameras of those refusals
    int probes = 0;            // tries past them
  };
  // Which recording goes next: a new one, one refused before, one past a
  // run of refusals; none that may go now, or the service's "not now".
  enum class Pick { kNew, kAgain, kProbe, kNone, kNotNow };
  Pick pick(Run& run, CloudSegment* s, std::string* key);
  // Past kRefusedInARow refusals: a recording past them, or kNotNow.
  Pick probe(Run& run, CloudSegment* s, std::string* key);
  End run();
  // What the answer to key's offer makes of the run: kRunning to go on.
  End answered(FileUploadReply reply, const std::string& key, int cameraId, Pick how, Run& run);
  // The set-aside ones due now, each offered once; kRunning when done.
  End offerSetAside();
  int64_t takesSoFar() const;
  int64_t nowMs() const;
  // A refusal of key noted; true when it is now a verdict on that one.
  bool refusedForGood(const std::string& key);
  void putAside(const std::string& key, int cameraId, const char* why,
                SpoolAside::Cause cause = SpoolAside::Cause::kRefused);

  UploadSpool& spool_;
  const int accountId_;
  Hooks hooks_;
  Refusals* const refusals_;
  bool asideSaid_ = false;  // run thread

  std::atomic<bool> stop_{false};
  std::atomic<End> end_{End::kRunning};
  std::atomic<int> taken_{0};
  std::atomic<int> setAside_{0};
  std::atomic<int> takenAgain_{0};
  std::atomic<int> givenUp_{0};
  std::atomic<int64_t> elapsedMs_{0};
  std::thread thread_;  // last: started once every field above is made
};
