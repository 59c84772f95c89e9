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
  Pending pending;
  while (!stop_) {
    if (!hooks_.stillOurs || !hooks_.stillOurs()) return End::kNotOurs;
    CloudSegment s;
    std::string key;
    const bool passOver = !pending.key.empty() && !pending.again;
    // The link reads the file itself.
    if (!spool_.front(&s, &key, UploadSpool::Bytes::kLeave, passOver ? pending.key : std::string())) {
      // Refused, and no other to tell whether it was that one: kept.
      if (passOver) return End::kNotNow;
      // Something waits that cannot be read this moment (no descriptor).
      return spool_.empty() ? End::kEmpty : End::kTryLater;
    }
    // Gone meanwhile (moved away by hand): nothing is pending any more.
    if (pending.again && key != pending.key) pending = Pending{};
    const FileUploadReply reply = hooks_.offer(spool_.dataPath(key), s.cameraId, s.startTime, s.endTime);
    const End end = answered(reply, key, s.cameraId, &pending);
    if (end != End::kRunning) return end;
  }
  return End::kStopped;
}

UnsentDrain::End UnsentDrain::answered(FileUploadReply reply, const std::string& key, int cameraId,
                                       Pending* pending) {
  const bool again = pending->again && key == pending->key;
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
      // The one refused before this one is offered again: a refusing
      // moment may have ended between the two.
      if (again) {
        *pending = Pending{};
      } else if (!pending->key.empty()) {
        pending->again = true;
      }
      return End::kRunning;
    case FileUploadReply::kUnreadable:
      // The link has said why; no answer of the service's is needed.
      putAside(key, cameraId, "the link cannot read it");
      if (again) *pending = Pending{};
      return End::kRunning;
    case FileUploadReply::kRefused:
      if (again) {
        putAside(key, cameraId, "the service refused it twice, taking the one between");
        *pending = Pending{};
        return End::kRunning;
      }
      if (refusedForGood(key)) {
        putAside(key, cameraId, "the service refused it on separate tries while it took others");
        return End::kRunning;
      }
      if (pending->key.empty()) {
        pending->key = key;
        return End::kRunning;
      }
      // The next one refused too: the service's "not now", about none of
      // them. Both stay, and the run ends as for "try later".
      return End::kNotNow;
    case FileUploadReply::kTryLater:
      return End::kTryLater;
  }
  return End::kRunning;
}

int64_t UnsentDrain::takesSoFar() const { return hooks_.takesSoFar ? hooks_.takesSoFar() : taken_.load(); }

bool UnsentDrain::refusedForGood(const std::string& key) {
  const int64_t takes = takesSoFar();
  const auto [it, first] = refusals_->try_emplace(key);
  Refused& r = it->second;
  // Refusals with no take between are one refusing moment of the service.
  if (first || takes > r.takesAt) {
    ++r.runs;
    r.takesAt = takes;
  }
  if (r.runs < kRunsForGood) return false;
  refusals_->erase(it);
  return true;
}

void UnsentDrain::putAside(const std::string& key, int cameraId, const char* why) {
  // The first is named; the rest are counted in the owner's line at the
  // end of the run.
  if (!asideSaid_) {
    cocos2d::log("ftp: the waiting recording %s of camera %d is set aside: %s", key.c_str(),
                 cameraId, why);
    asideSaid_ = true;
  }
  refusals_->erase(key);
  spool_.setAside(key);
  ++setAside_;
}
