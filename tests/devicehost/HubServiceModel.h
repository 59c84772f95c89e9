// The service as the hub's gateway link reports it, for the walk through
// the hub's upload rules: its answer to each recording offered, and the
// ledgers the rules' promises are checked against.
//
// It takes a camera's new recordings until it is switched to refusing that
// camera ("no" to all of its recordings, as a service says to a camera
// taken off an account); it refuses, one by one, the recordings it was told
// are old (those kept when it was told, as a service refuses what is past
// an account's plan) while it takes their cameras' new ones; in an outage
// it says "try later" to everything. A kept recording is known by its
// spool key, the name of its file, which it keeps when it is set aside.
//
// Any thread: the hub's conversions and its drain offer recordings; the
// test thread switches and reads. Everything under mutex_.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/link/FileUploadReply.h"
#include "devicehost/HubUploadEvents.h"
#include "devicehost/cloud/SpoolFiles.h"
#include "devicehost/ftp/UnsentDrain.h"

namespace hubrules {

class ServiceModel {
 public:
  // The longest pause of the hub's drain after "try later" or refusals of
  // waiting recordings, in worker steps (a second each), and one more.
  static constexpr int kDrainPauseSteps = 61;

  // What the refused offers of one camera's kept recordings cost in one
  // hour of the clock.
  struct HourCost {
    int waiting = 0;    // refusals of recordings waiting in the spool
    int aside = 0;      // of recordings set aside
    bool held = false;  // the hub may hold the camera at one of them
    int opened = 0;     // takes that opened the camera's set-aside gate
  };
  // The refusals of one waiting recording: the first, and how many came a
  // quarter of an hour (the drain's verdict on it) or more after it.
  struct Verdict {
    int camera = 0;
    int64_t firstMs = 0;
    int late = 0;
  };

  // spool: the account's spool folder, ending in "/"; clock: the hub's;
  // letInMs: how long after the service takes a camera again the hub may
  // still hold it, when no take of the camera's tells it sooner.
  ServiceModel(std::string spool, std::function<int64_t()> clock, int64_t letInMs)
      : spool_(std::move(spool)), clock_(std::move(clock)), letInMs_(letInMs) {}

  // The link's hook: the service's answer to the recording at path.
  FileUploadReply answer(const std::string& path, int camera) {
    std::string key;
    const Offered offered = offeredAt(path, &key);
    const int64_t now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    if (outage_) {
      pausedAtMs_ = now;
      return FileUploadReply::kTryLater;
    }
    answeredSinceOutage_ = true;
    if (!refused_.count(camera) && (offered == Offered::kFresh || !old_.count(key))) {
      ++taken_[camera];
      // One of its set-aside ones, or the first of the camera's since the
      // service took it again: its others may follow at once.
      if (offered == Offered::kAside || (letInAt_.count(camera) && !takenSinceSwitch_.count(camera))) {
        ++costs_[{camera, now / kHour}].opened;
      }
      takenSinceSwitch_.insert(camera);
      toldNo_.erase(camera);
      return FileUploadReply::kTaken;
    }
    // Its "no" to a new recording of a camera it refuses is how the hub
    // learns that it refuses the camera.
    if (offered == Offered::kFresh) {
      if (told_.insert(camera).second) newlyTold_.insert(camera);
      toldNo_.insert(camera);
      return FileUploadReply::kRefused;
    }
    if (offered == Offered::kWaiting) {
      pausedAtMs_ = now;
      Verdict& v = verdicts_[key];
      if (v.firstMs == 0) v = {camera, now, 0};
      v.late += now - v.firstMs >= UnsentDrain::kRefusedForGoodMs;
    }
    HourCost& cost = costs_[{camera, now / kHour}];
    ++(offered == Offered::kAside ? cost.aside : cost.waiting);
    // Held by the hub while its verdict on the camera stands: the service's
    // last word on it was a "no" to a new one, whatever it does now.
    cost.held = cost.held || refused_.count(camera) > 0 || learning(camera, now) || toldNo_.count(camera) > 0;
    return FileUploadReply::kRefused;
  }

  // Test thread.
  void setOutage(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    outage_ = on;
    if (on) answeredSinceOutage_ = false;
  }
  bool outage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outage_;
  }
  // Refusing camera's recordings from now on, or taking them again.
  void refuseCamera(int camera, bool refuse, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    told_.erase(camera);
    if (refuse) {
      refused_.insert(camera);
      return;
    }
    if (refused_.erase(camera) == 0) return;
    // The hub learns it from an answer alone.
    letInAt_[camera] = now + letInMs_;
    takenSinceSwitch_.erase(camera);
  }
  bool refuses(int camera) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_.count(camera) > 0;
  }
  std::set<int> refusedCameras() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
  }
  // The cameras it refuses that it has said so to since: a "no" to one of
  // their new recordings.
  std::set<int> told() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return told_;
  }
  // Those of them told since the last call.
  std::set<int> newlyTold() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::set<int> cameras;
    cameras.swap(newlyTold_);
    return cameras;
  }
  void markOld(const std::set<std::string>& keys) {
    std::lock_guard<std::mutex> lock(mutex_);
    old_.insert(keys.begin(), keys.end());
  }
  // Whether a camera's upload must be answered 226 at now: the service
  // takes its new recordings, is not out and has answered since it was,
  // and the hub has had the time (or a take of the camera's) to learn that
  // it takes the camera again.
  bool mustLetIn(int camera, int64_t now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !outage_ && answeredSinceOutage_ && !refused_.count(camera) && !learning(camera, now);
  }
  // Whether no answer the hub can get tells it that the service takes
  // camera again: its last word on the camera was a "no" to a new
  // recording, and every recording the hub keeps of it (keptKeys) is one
  // the service refuses one by one. The hub's only new evidence would be a
  // new recording, which its share holds back; it lets the camera in once
  // those old ones are given up, and a probe each while, every one kept
  // past the share, would grow without bound a pile the service refuses.
  bool noWayToLearn(int camera, const std::set<std::string>& keptKeys) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!toldNo_.count(camera) || keptKeys.empty()) return false;
    return std::all_of(keptKeys.begin(), keptKeys.end(), [&](const std::string& k) { return old_.count(k) > 0; });
  }
  // Whether the hub's drain may be in a pause its answers set: "try
  // later", or a waiting recording refused, that recently or still to come.
  bool drainMayPause(int64_t now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outage_ || now - pausedAtMs_ <= kDrainPauseSteps * kSecond;
  }
  // The hub starts again: its drain's memory of its refusals is gone.
  void restarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    verdicts_.clear();
  }
  std::map<int, int> taken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
  }
  // By camera and hour of the clock.
  std::map<std::pair<int, int64_t>, HourCost> costs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return costs_;
  }
  // By spool key, since the hub's start.
  std::map<std::string, Verdict> verdicts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return verdicts_;
  }

 private:
  enum class Offered { kFresh, kWaiting, kAside };

  // Which recording path is: a conversion's output (fresh), or one kept in
  // the spool or in its aside folder; key: its spool key.
  Offered offeredAt(const std::string& path, std::string* key) const {
    if (path.rfind(spool_, 0) != 0) return Offered::kFresh;
    const std::string aside = "aside/";
    std::string name = path.substr(spool_.size());
    const bool setAside = name.rfind(aside, 0) == 0;
    if (setAside) name = name.substr(aside.size());
    *key = name.substr(0, name.rfind(spoolfiles::kData));
    return setAside ? Offered::kAside : Offered::kWaiting;
  }
  // Under mutex_: whether the hub may not have learnt yet that the service
  // takes camera again.
  bool learning(int camera, int64_t now) const {
    const auto at = letInAt_.find(camera);
    return at != letInAt_.end() && now < at->second && !takenSinceSwitch_.count(camera);
  }

  const std::string spool_;
  const std::function<int64_t()> clock_;
  const int64_t letInMs_;
  mutable std::mutex mutex_;
  bool outage_ = false;
  bool answeredSinceOutage_ = true;
  int64_t pausedAtMs_ = 0;  // the last answer that may pause the drain
  std::set<int> refused_;
  std::set<int> told_;
  std::set<int> newlyTold_;
  std::set<std::string> old_;
  std::set<int> toldNo_;  // its last word on the camera was a "no" to a new one, no take since
  std::map<int, int64_t> letInAt_;  // after a switch to taking: when the hub must let the camera in
  std::set<int> takenSinceSwitch_;
  std::map<int, int> taken_;
  std::map<std::pair<int, int64_t>, HourCost> costs_;
  std::map<std::string, Verdict> verdicts_;
};

}  // namespace hubrules
