#include "player/decode/FrameQueue.h"

#include <utility>

void FrameQueue::setModes(bool live, bool timelapse) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_ = live;
  timelapse_ = timelapse;
}

// A live camera's clock may wrap (32-bit milliseconds, every 49.7 days) or
// restart without a new stream header: rather than dropping everything that
// follows for ever, a jump of more than kGapMs either way re-anchors the
// time line just after the last accepted frame. Small steps back (audio
// interleaved with video) pass as they are.
bool FrameQueue::rebaseLive(uint32_t cameraTime, uint32_t* time) {
  uint32_t t = cameraTime - firstFrameTime_ + frameTimeOffset_;
  int64_t step = static_cast<int32_t>(t - lastFrameTime_);
  if (step > static_cast<int64_t>(kGapMs) || step < -static_cast<int64_t>(kGapMs)) {
    firstFrameTime_ = cameraTime;
    frameTimeOffset_ = lastFrameTime_ + kJumpStepMs;
    t = frameTimeOffset_;
  }
  *time = t;
  return true;
}

bool FrameQueue::rebaseHistory(uint32_t cameraTime, uint32_t* time, PushResult* refusal) {
  if (cameraTime < firstFrameTime_) {
    *refusal = PushResult::kTooOld;
    return false;
  }
  uint32_t t = cameraTime - firstFrameTime_ + frameTimeOffset_;
  if (!timelapse_ && t > lastFrameTime_ && t - lastFrameTime_ > kGapMs) {
    *refusal = PushResult::kGap;
    return false;
  }
  *time = t;
  return true;
}

void FrameQueue::dropQueuedNonKeyVideo() {
  std::deque<Entry> kept;
  for (Entry& e : queue_) {
    if (e.frame.isAudio() || e.frame.isVideoKey()) kept.push_back(std::move(e));
  }
  queue_.swap(kept);
}

// Live media over the cap: the oldest pictures are the stale ones, so the
// oldest group of pictures goes (up to the next queued key frame), rather
// than the new frame, whose loss would spoil every picture up to the next
// key frame. Without a later key frame everything queued goes and video
// waits for the next key frame.
bool FrameQueue::makeRoomLive() {
  for (size_t i = 1; i < queue_.size(); ++i) {
    if (queue_[i].frame.isVideoKey()) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(i));
      return true;
    }
  }
  queue_.clear();
  awaitingKey_ = true;
  return true;
}

FrameQueue::PushResult FrameQueue::push(MediaFrame frame) {
  if (frame.empty()) return PushResult::kEmpty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++offered_;
    const uint32_t cameraTime = frame.timeMs;
    if (!firstKnown_) {
      firstKnown_ = true;
      firstFrameTime_ = cameraTime;
    }
    uint32_t time = 0;
    PushResult refusal = PushResult::kQueued;
    if (live_) {
      rebaseLive(cameraTime, &time);
    } else if (!rebaseHistory(cameraTime, &time, &refusal)) {
      return refusal;
    }
    lastFrameTime_ = time;
    frame.timeMs = time;
    if (live_ && frame.isVideoKey() && queue_.size() > kCatchUpFrames) dropQueuedNonKeyVideo();
    if (queue_.size() > kCapFrames && !(live_ && makeRoomLive())) {
      // A lost picture spoils those after it that refer to it.
      if (frame.isVideo()) awaitingKey_ = true;
      return PushResult::kFull;
    }
    if (awaitingKey_ && frame.isVideo()) {
      if (!frame.isVideoKey()) return PushResult::kAwaitingKey;
      awaitingKey_ = false;
    }
    queue_.push_back(Entry{std::move(frame), cameraTime, clip_});
  }
  pushed_.notify_one();
  return PushResult::kQueued;
}

MediaFrame FrameQueue::takeFront(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return MediaFrame{};
  Entry e = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  if (e.frame.isVideo()) {
    std::lock_guard<std::mutex> logLock(timeLogMutex_);
    if (timeLog_.size() >= kTimeLogCap) timeLog_.pop_front();
    timeLog_.push_back(TimeLogEntry{e.frame.flags, e.cameraTimeMs, e.frame.timeMs, e.clip});
  }
  return std::move(e.frame);
}

MediaFrame FrameQueue::pop() {
  std::unique_lock<std::mutex> lock(mutex_);
  return takeFront(lock);
}

MediaFrame FrameQueue::popWait(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t wakes = wakeCount_;
  pushed_.wait_for(lock, wait, [&] { return !queue_.empty() || wakeCount_ != wakes; });
  return takeFront(lock);
}

void FrameQueue::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakeCount_;
  }
  pushed_.notify_all();
}

void FrameQueue::clear() {
  std::deque<Entry> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  gone.swap(queue_);
}

void FrameQueue::resetTimeBases() {
  std::lock_guard<std::mutex> lock(mutex_);
  firstKnown_ = false;
  firstFrameTime_ = 0;
  frameTimeOffset_ = 0;
  lastFrameTime_ = 0;
  awaitingKey_ = false;
  ++clip_;
}

void FrameQueue::startNewClip() {
  std::lock_guard<std::mutex> lock(mutex_);
  firstKnown_ = false;
  firstFrameTime_ = 0;
  frameTimeOffset_ = lastFrameTime_ + 100;
  ++clip_;
}

uint32_t FrameQueue::clipNumber() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clip_;
}

size_t FrameQueue::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

uint64_t FrameQueue::offered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return offered_;
}

bool FrameQueue::hasRoom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size() < kCapFrames;
}

uint32_t FrameQueue::lastFrameTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastFrameTime_;
}

std::vector<FrameQueue::TimeLogEntry> FrameQueue::takeTimeLog() {
  std::lock_guard<std::mutex> lock(timeLogMutex_);
  std::vector<TimeLogEntry> out(timeLog_.begin(), timeLog_.end());
  timeLog_.clear();
  return out;
}

void FrameQueue::clearTimeLog() {
  std::lock_guard<std::mutex> lock(timeLogMutex_);
  timeLog_.clear();
}
