// What the service's answers to the hub's recordings say, since the start
// or the sign-in: whether it takes recordings at all, and which cameras'
// it refuses. Any thread (conversions, the drain, the link's "yes" hook,
// the worker's room checks); the cameras' figures are under mutex_, the
// rest atomic.
//
// "Try later" (the link down, no answer in time) and no answer yet are
// about every recording; a take, a "yes" to an announcement and a "no" are
// answers: the service is there and judges each recording. Its "no" to a
// waiting or set-aside recording is a verdict on that one (the drain's to
// make), never on its camera; its "no" to a fresh recording of a camera
// says what that camera brings now would be refused too. A take of any
// recording of a camera ends that; a take of a camera it does not refuse
// is no news about anything but that recording.
//
// The cameras it refuses are the signed-in account's verdicts, kept on
// the disk beside its spool (RefusedCameras): a camera refused for good
// stays refused across restarts and sign-ins until the service takes one
// of its recordings.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/link/FileUploadReply.h"
#include "devicehost/ftp/RefusedCameras.h"

class ServiceAnswers {
 public:
  // Which recording an answer was about: a conversion's fresh one, one
  // that waited, or one set aside and offered again.
  enum class Offered { kFresh, kWaiting, kSetAside };
  // What a take changed for its camera.
  struct Take {
    int keptRefused = 0;  // of that camera's fresh ones, kept after a "no" since its last take
    // The service refused that camera's new recordings until now: it
    // takes the camera again.
    bool endsRefusal = false;
  };
  // Why a fresh recording the service did not take was kept.
  enum class Kept { kNotTaking, kFirstRefused, kRefusedAgain };

  // Answers since this call only (a new sign-in: another session's answers
  // are not this one's), for account (0: none signed in), whose cameras'
  // verdicts lie in verdictFile. When that file is not there yet (a spool
  // an earlier version kept, or none), the cameras marked are refused: those
  // with recordings kept after the service's "no" to them as new ones.
  void reset(int account = 0, const std::string& verdictFile = "", const std::set<int>& marked = {});
  // The answers to a recording of account's camera; another account's
  // (a session that ended meanwhile) change no verdict.
  Take taken(int cameraId, int account = 0);
  void tryLater(int cameraId, Offered offered);
  void refused(int cameraId, Offered offered, int account = 0);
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
  // The cameras whose new recordings it refuses: a fresh one refused,
  // none of theirs taken since, whenever that was.
  std::set<int> refusedCameras() const;
  // Recordings taken, fresh or kept; and takes and "yes" answers: counts
  // that only grow.
  int64_t takes() const { return takes_.load(); }
  int64_t yeses() const { return yeses_.load(); }

 private:
  enum class State { kNone, kAnswers, kTryLater };
  // A camera answered since the start or the sign-in.
  struct Camera {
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
  int account_ = 0;           // under mutex_
  RefusedCameras verdicts_;   // under mutex_: account_'s
};
