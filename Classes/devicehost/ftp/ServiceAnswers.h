// What the service's answers to the hub's recordings say, since the start
// or the sign-in: whether it takes recordings at all, and which cameras'
// it refuses. Any thread (conversions, the drain, the link's "yes" hook,
// the worker's room checks); the cameras' figures are under mutex_, the
// rest atomic.
//
// "Try later" (the link down, no answer in time) and no answer yet are
// about every recording; a take, a "yes" to an announcement and a "no" are
// answers: the service is there and judges each recording. Its "no" to a
// waiting recording is a verdict on that one (the drain's to make); its
// "no" to a fresh recording of a camera, none of that camera's taken
// since, says what that camera brings now would be refused too. A take of
// any recording of a camera ends that.
//
// What the service said before the start is not in memory but on the
// disk: the recordings it refused are kept with that fact in their facts
// (UploadSpool). A camera that has such recordings and none of whose
// recordings the service has answered since the start is refused still.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "core/link/FileUploadReply.h"

class ServiceAnswers {
 public:
  // Which recording an answer was about: a conversion's fresh one, one
  // that waited, or one set aside and offered again.
  enum class Offered { kFresh, kWaiting, kSetAside };
  // What a take changed for its camera.
  struct Take {
    int keptRefused = 0;  // of that camera's fresh ones, kept after a "no" since its last take
  };
  // Why a fresh recording the service did not take was kept.
  enum class Kept { kNotTaking, kFirstRefused, kRefusedAgain };

  // Answers since this call only (a new sign-in: another session's answers
  // are not this one's).
  void reset();
  Take taken(int cameraId);
  void tryLater(int cameraId, Offered offered);
  void refused(int cameraId, Offered offered);
  // The service said "yes" to an announcement (counted as a take only once
  // the file has gone whole).
  void accepted();
  // A fresh recording of camera was kept, not taken: was it the service's
  // "no" to it (the first since that camera's last take, or one after it),
  // or the service taking nothing now?
  Kept kept(int cameraId);

  // The service takes no recordings now ("try later"), or has said nothing
  // yet since the start or the sign-in.
  bool tryingLater() const { return state_.load() == State::kTryLater; }
  bool nothingYet() const { return state_.load() == State::kNone; }
  // The cameras whose recordings it refuses now: those whose last fresh
  // one it refused, none of theirs taken since; and of refusedOnDisk (the
  // cameras with recordings kept after its "no"), those it has neither
  // taken nor refused a fresh one of since the start or the sign-in.
  std::set<int> refusedCameras(const std::set<int>& refusedOnDisk) const;
  // Recordings taken, fresh or kept; and takes and "yes" answers: counts
  // that only grow.
  int64_t takes() const { return takes_.load(); }
  int64_t yeses() const { return yeses_.load(); }

 private:
  enum class State { kNone, kAnswers, kTryLater };
  // A camera answered since the start or the sign-in.
  struct Camera {
    bool refused = false;      // a fresh one refused, none of its taken since
    bool lastRefused = false;  // its last fresh answer was "no"
    int keptRefused = 0;       // kept after a "no" since its last take
  };

  std::atomic<State> state_{State::kNone};
  std::atomic<int64_t> takes_{0};
  std::atomic<int64_t> yeses_{0};
  mutable std::mutex mutex_;
  // Under mutex_; bounded by the account's cameras (an upload whose user
  // names none is never offered).
  std::map<int, Camera> cameras_;
};
