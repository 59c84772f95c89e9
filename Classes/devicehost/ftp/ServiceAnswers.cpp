/*
 * Folds the service's answers into one overall state, running totals and a record per camera, and
 * passes lasting verdicts to RefusedCameras. A conversion's answer must be noted before kept() is
 * asked, which reads the flag that answer left.
 */
#include "devicehost/ftp/ServiceAnswers.h"

void ServiceAnswers::reset(int account, const std::string& verdictFile, const std::set<int>& marked) {
  state_ = State::kNone;
  std::lock_guard<std::mutex> lock(mutex_);
  cameras_.clear();
  account_ = account;
  // The load must run first: it drops the previous account's verdicts and sets the path that
  // adopt() writes to.
  if (!verdicts_.load(verdictFile) && !verdictFile.empty()) verdicts_.adopt(marked);
}

ServiceAnswers::Take ServiceAnswers::taken(int cameraId, int account) {
  ++takes_;
  ++yeses_;
  state_ = State::kAnswers;
  Take take;
  if (cameraId <= 0) return take;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = cameras_.find(cameraId);
  if (it != cameras_.end()) {
    take.keptRefused = it->second.keptRefused;
    it->second = Camera();
  }
  // The account is compared first, so a late answer from another session erases nothing.
  take.endsRefusal = account == account_ && verdicts_.taken(cameraId);
  return take;
}

void ServiceAnswers::tryLater(int cameraId, Offered offered) {
  state_ = State::kTryLater;
  if (offered != Offered::kFresh) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = cameras_.find(cameraId);
  // Only the flag is cleared; keptRefused stays, as only a take or a reset ends that count.
  if (it != cameras_.end()) it->second.lastRefused = false;
}

void ServiceAnswers::refused(int cameraId, Offered offered, int account) {
  // An answer, whatever it says of the recording.
  state_ = State::kAnswers;
  // Of an old recording, a verdict on that one alone.
  if (offered != Offered::kFresh || cameraId <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  cameras_[cameraId].lastRefused = true;
  if (account == account_) verdicts_.refused(cameraId);
}

void ServiceAnswers::accepted() {
  ++yeses_;
  state_ = State::kAnswers;
}

ServiceAnswers::Kept ServiceAnswers::kept(int cameraId) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = cameras_.find(cameraId);
  if (it == cameras_.end() || !it->second.lastRefused) return Kept::kNotTaking;
  // The count is tested before it grows: 0 gives kFirstRefused, 1 and up kRefusedAgain.
  return it->second.keptRefused++ == 0 ? Kept::kFirstRefused : Kept::kRefusedAgain;
}

std::set<int> ServiceAnswers::refusedCameras() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return verdicts_.cameras();
}
