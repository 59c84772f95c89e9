#include "devicehost/ftp/UnsentDrain.h"

#include <chrono>

#include "cocos2d.h"
#include "devicehost/cloud/CloudSegment.h"
#include "devicehost/cloud/UploadSpool.h"

UnsentDrain::UnsentDrain(UploadSpool& spool, int accountId, Hooks hooks, Refusals* refusals)
    : spool_(spool), accountId_(accountId), hooks_(std::move(hooks)), refusals_(refusals) {
  thread_ = std::thread([this] {
    const auto begun = std::chrono::steady_clock::now();
    const End end = run();
    elapsedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count();
    end_ = end;
  });
}

UnsentDrain::~UnsentDrain() { stop(); }

void UnsentDrain::stop() {
  requestStop();
  if (thread_.joinable()) thread_.join();
}

// One recording at a time: the next is offered once the service has
// answered the last, so the service sets the pace, and the drain takes one
// turn among the fresh uploads the conversions send beside it (the link
// writes them frame by frame), never a share that grows with the backlog.
UnsentDrain::End UnsentDrain::run() {
  Run run;
  while (!stop_) {
    if (!hooks_.stillOurs || !hooks_.stillOurs()) return End::kNotOurs;
    CloudSegment s;
    std::string key;
    const Pick how = pick(run, &s, &key);
    if (how == Pick::kNotNow) return End::kNotNow;
    if (how == Pick::kNone) {
      // Refused twice with a take between, and nothing after it to tell
      // whether a refusing moment began right after that take.
      if (!run.suspect.empty()) {
        putAside(run.suspect, run.suspectCamera, "the service refused it again after taking a later one");
        run.suspect.clear();
        continue;
      }
      // Refused, and no later one taken since: kept, and the next run
      // passes over them.
      if (!refusals_->empty()) return End::kNotNow;
      // Something waits that cannot be read this moment (no descriptor).
      if (!spool_.empty()) return End::kTryLater;
      const End end = offerSetAside();
      if (end != End::kRunning) return end;
      // Recordings kept while those went go first; else the run is over.
      if (spool_.empty()) return End::kEmpty;
      continue;
    }
    run.met.insert(key);
    // The link reads the file itself.
    const FileUploadReply reply = hooks_.offer(spool_.dataPath(key), s.cameraId, s.startTime, s.endTime);
    const End end = answered(reply, key, s.cameraId, how, run);
    if (end != End::kRunning) return end;
  }
  return End::kStopped;
}

UnsentDrain::Pick UnsentDrain::pick(Run& run, CloudSegment* s, std::string* key) {
  if (run.inARow >= kRefusedInARow) return probe(run, s, key);
  // Right after a take, the oldest one refused before it is offered again:
  // a refusing moment may have ended between the two.
  if (run.lastTaken && run.suspect.empty()) {
    for (auto it = refusals_->begin(); it != refusals_->end();) {
      if (spool_.at(it->first, s, UploadSpool::Bytes::kLeave)) {
        *key = it->first;
        return Pick::kAgain;
      }
      // Gone meanwhile (moved away by hand, or set aside as unreadable).
      it = refusals_->erase(it);
    }
  }
  // The oldest not offered yet, passing over those refused.
  std::string after = run.cursor;
  while (spool_.front(s, key, UploadSpool::Bytes::kLeave, after)) {
    if (!refusals_->count(*key) && *key != run.suspect) {
      run.cursor = *key;
      return Pick::kNew;
    }
    after = *key;
  }
  // A verdict waits on it first.
  if (!run.suspect.empty()) return Pick::kNone;
  // None but refused ones wait. When this run took some, those refused
  // before its last take are offered again, each in turn. When it took
  // none, each is offered once a run, so that a verdict on them needs no
  // take to come first.
  for (auto it = refusals_->begin(); it != refusals_->end();) {
    const bool again = run.tookAny && !run.sinceTake.count(it->first);
    if (!again && (run.tookAny || run.met.count(it->first))) {
      ++it;
      continue;
    }
    if (spool_.at(it->first, s, UploadSpool::Bytes::kLeave)) {
      *key = it->first;
      return again ? Pick::kAgain : Pick::kNew;
    }
    it = refusals_->erase(it);
  }
  return Pick::kNone;
}

UnsentDrain::Pick UnsentDrain::probe(Run& run, CloudSegment* s, std::string* key) {
  // Neither offered in this run nor refused before, and past the newest
  // offered as a new one: those before it are all refused or gone.
  const auto fresh = [&](const std::string& candidate) {
    return !refusals_->count(candidate) && !run.met.count(candidate) && candidate != run.suspect;
  };
  while (run.probes < kProbes) {
    const int n = run.probes++;
    // A refused run of one camera's recordings (one that recorded alone
    // through an outage) says nothing of the others'; a run refused over
    // every camera (by their times, say) says nothing of the newest.
    const std::string past =
        n == 0 ? spool_.find(UploadSpool::From::kOldest, run.cursor,
                             [&](const std::string& candidate, int camera) {
                               return fresh(candidate) && !run.rowCameras.count(camera);
                             })
               : spool_.find(UploadSpool::From::kNewest, run.cursor,
                             [&](const std::string& candidate, int) { return fresh(candidate); });
    if (!past.empty() && spool_.at(past, s, UploadSpool::Bytes::kLeave)) {
      *key = past;
      return Pick::kProbe;
    }
  }
  return Pick::kNotNow;
}

UnsentDrain::End UnsentDrain::answered(FileUploadReply reply, const std::string& key, int cameraId, Pick how,
                                       Run& run) {
  switch (reply) {
    case FileUploadReply::kTaken:
      // Said once a run, when the service is seen taking them: the owner
      // says how it ended, with the counts.
      if (taken_++ == 0) {
        cocos2d::log("ftp: the service takes waiting recordings; sending the %d waiting, one after another",
                     spool_.count());
      }
      spool_.remove(key);
      refusals_->erase(key);
      // The one refused again just before this one: the service takes, and
      // refused that one twice with a take between.
      if (!run.suspect.empty()) {
        putAside(run.suspect, run.suspectCamera, "the service refused it again after taking a later one, and took "
                 "the next one");
        run.suspect.clear();
      }
      run.lastTaken = true;
      run.tookAny = true;
      run.sinceTake.clear();
      run.inARow = 0;
      run.rowCameras.clear();
      run.probes = 0;
      return End::kRunning;
    case FileUploadReply::kUnreadable:
      // The link has said why; no answer of the service's is needed.
      putAside(key, cameraId, "the link cannot read it", UploadSpool::Cause::kUnreadable);
      return End::kRunning;
    case FileUploadReply::kRefused:
      run.lastTaken = false;
      run.sinceTake.insert(key);
      if (how == Pick::kAgain) {
        // Its verdict waits on the next offer; not counted in a row, so
        // that those offered again at the queue's end, one after another,
        // are not taken for a refusing moment.
        run.suspect = key;
        run.suspectCamera = cameraId;
      } else {
        // A try past a run of refusals, refused too, is one more refusal
        // of the moment.
        ++run.inARow;
        run.rowCameras.insert(cameraId);
        // The next one refused too: the one refused again may have met
        // the start of a refusing moment.
        run.suspect.clear();
        if (refusedForGood(key)) {
          putAside(key, cameraId, "the service refused it on separate runs while it took others, or on every try "
                   "for a quarter of an hour");
        }
      }
      // Past kRefusedInARow, the next pick tries past them, and once those
      // are refused too it is the service's "not now", about none of
      // them: all stay, and the run ends as for "try later".
      return End::kRunning;
    case FileUploadReply::kTryLater:
      return End::kTryLater;
  }
  return End::kRunning;
}

UnsentDrain::End UnsentDrain::offerSetAside() {
  const auto& offer = hooks_.offerAgain ? hooks_.offerAgain : hooks_.offer;
  SpoolAside::Passed passed;
  while (!stop_) {
    if (!hooks_.stillOurs || !hooks_.stillOurs()) return End::kNotOurs;
    CloudSegment s;
    std::string key;
    // Asked at each: the owner lets a camera in again as the service takes it.
    const std::set<int> held = hooks_.heldCameras ? hooks_.heldCameras() : std::set<int>{};
    if (!spool_.frontAside(nowMs(), &s, &key, UploadSpool::Bytes::kLeave, passed, held)) return End::kRunning;
    passed.insert(key);
    const FileUploadReply reply = offer(spool_.asidePath(key), s.cameraId, s.startTime, s.endTime);
    switch (reply) {
      case FileUploadReply::kTaken:
        ++taken_;
        ++takenAgain_;
        spool_.removeAside(key);
        break;
      case FileUploadReply::kRefused:
      case FileUploadReply::kUnreadable: {
        // Its schedule moves on; the spool says it, and why, when it gives
        // up this one or, at a refusal, its camera's others.
        const auto cause = reply == FileUploadReply::kUnreadable ? UploadSpool::Cause::kUnreadable
                                                                 : UploadSpool::Cause::kRefused;
        int gone = 0;
        spool_.refusedAgain(key, nowMs(), cause, &gone);
        givenUp_ += gone;
        break;
      }
      case FileUploadReply::kTryLater:
        spool_.release(key);
        return End::kTryLater;
    }
    // A recording kept meanwhile goes before the rest of these.
    if (!spool_.empty()) return End::kRunning;
  }
  return End::kStopped;
}

int64_t UnsentDrain::takesSoFar() const { return hooks_.takesSoFar ? hooks_.takesSoFar() : taken_.load(); }

int64_t UnsentDrain::nowMs() const {
  if (hooks_.nowMs) return hooks_.nowMs();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool UnsentDrain::refusedForGood(const std::string& key) {
  const int64_t takes = takesSoFar();
  const int64_t now = nowMs();
  const auto [it, first] = refusals_->try_emplace(key);
  Refused& r = it->second;
  if (first) r.firstMs = now;
  // Refusals with no take between are one refusing moment of the service.
  if (first || takes > r.takesAt) {
    ++r.runs;
    r.takesAt = takes;
  }
  return r.runs >= kRunsForGood || now - r.firstMs >= kRefusedForGoodMs;
}

void UnsentDrain::putAside(const std::string& key, int cameraId, const char* why, SpoolAside::Cause cause) {
  // The first is named; the rest are counted in the owner's line at the
  // end of the run.
  if (!asideSaid_) {
    cocos2d::log("ftp: the waiting recording %s of camera %d is set aside: %s; it is kept and offered again "
                 "later", key.c_str(), cameraId, why);
    asideSaid_ = true;
  }
  refusals_->erase(key);
  // One the link cannot read is offered again on the same schedule: the
  // file may be whole again (a disk that was full, a file cut short by
  // hand) and a try costs only an open.
  spool_.setAside(key, nowMs(), cause);
  ++setAside_;
}
