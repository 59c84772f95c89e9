#include "devicehost/ftp/ServiceAnswers.h"

void ServiceAnswers::reset() {
  state_ = State::kNone;
  std::lock_guard<std::mutex> lock(mutex_);
  cameras_.clear();
}

ServiceAnswers::Take ServiceAnswers::taken(int cameraId) {
  ++takes_;
  ++yeses_;
  state_ = State::kAnswers;
  Take take;
  if (cameraId <= 0) return take;
  std::lock_guard<std::mutex> lock(mutex_);
  // Kept, not erased: a take outweighs what the disk says of the camera.
  Camera& c = cameras_[cameraId];
  take.keptRefused = c.keptRefused;
  c = Camera();
  return take;
}

void ServiceAnswers::tryLater(int cameraId, Offered offered) {
  state_ = State::kTryLater;
  if (offered != Offered::kFresh) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = cameras_.find(cameraId);
  if (it != cameras_.end()) it->second.lastRefused = false;
}

void ServiceAnswers::refused(int cameraId, Offered offered) {
  // An answer, whatever it says of the recording.
  state_ = State::kAnswers;
  if (offered != Offered::kFresh || cameraId <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Camera& c = cameras_[cameraId];
  c.refused = true;
  c.lastRefused = true;
}

void ServiceAnswers::accepted() {
  ++yeses_;
  state_ = State::kAnswers;
}

ServiceAnswers::Kept ServiceAnswers::kept(int cameraId) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = cameras_.find(cameraId);
  if (it == cameras_.end() || !it->second.lastRefused) return Kept::kNotTaking;
  return it->second.keptRefused++ == 0 ? Kept::kFirstRefused : Kept::kRefusedAgain;
}

std::set<int> ServiceAnswers::refusedCameras(const std::set<int>& refusedOnDisk) const {
  std::set<int> cameras;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [camera, c] : cameras_) {
    if (c.refused) cameras.insert(camera);
  }
  for (int camera : refusedOnDisk) {
    if (!cameras_.count(camera)) cameras.insert(camera);
  }
  return cameras;
}
