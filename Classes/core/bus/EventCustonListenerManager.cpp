/*
 * Carries server frames from the posting threads to receivers on the UI thread. postFrame()
 * appends under mutex_, trims the list to its bounds and wakes the main loop; the scheduled
 * updateData() takes the whole list and passes each surviving frame to dispatchFrame(), which runs
 * the hooks and then the listeners. A dropped entry is only marked and stays in the list, so the
 * bounds go by the live counters and not by the deque's size. The listener list has no lock, which
 * is why it must stay on one thread.
 */
#include "core/bus/EventCustonListenerManager.h"

#include <algorithm>
#include <atomic>

#include "base/MainLoopWake.h"
#include "cocos2d.h"
#include "core/base/FrameCmd.h"
#include "core/base/ScopedLock.h"

namespace abm {

namespace {

// Lets isRegisteredAnywhere() see whether a bus exists; null means nobody can be registered.
std::atomic<EventCustonListenerManager*> gInstance{nullptr};
constexpr const char* kDeliveryJob = "EventCustonListenerManager::updateData";

}  // namespace

// The first call comes from the gateway link's start-up on the UI thread,
// which is where the delivery job has to be scheduled.
EventCustonListenerManager* EventCustonListenerManager::getInstance() {
  static EventCustonListenerManager* instance = [] {
    auto* created = new EventCustonListenerManager();
    gInstance.store(created);
    created->scheduleDelivery();
    return created;
  }();
  return instance;
}

void EventCustonListenerManager::scheduleDelivery() {
  cocos2d::Scheduler* scheduler = cocos2d::Director::getInstance()->getScheduler();
  // The job is known by its name and target, so a repeated call adds no second job that would run
  // updateData() twice a frame.
  if (scheduler->isScheduled(kDeliveryJob, this)) return;
  scheduler->schedule([this](float dt) { updateData(dt); }, this, kDeliveryInterval, CC_REPEAT_FOREVER, 0.0f, false,
                      kDeliveryJob);
}

bool EventCustonListenerManager::isRegisteredAnywhere(const EventCustomDelegate* delegate) {
  EventCustonListenerManager* bus = gInstance.load();
  return bus && bus->isRegistered(delegate);
}

void EventCustonListenerManager::postFrame(int mode, int seq, int sender, int target, uint8_t cmd,
                                           uint8_t type, const std::string& body) {
  // Built before the lock is taken, so that making the frame does not hold up other threads.
  Pending entry{EventCustonServerFrame(mode, seq, sender, target, cmd, type, body), false};
  ScopedLock guard(mutex_);
  // A drop subtracts frame.bodySize(), which has to equal the size added here or the byte count
  // drifts.
  liveBytes_ += body.size();
  ++liveFrames_;
  pending_.push_back(std::move(entry));
  // Taken before the trimming, so the mark can stand one frame over the bound, at 50001.
  stats_.pendingHighWater = std::max(stats_.pendingHighWater, liveFrames_);
  stats_.pendingBytesHighWater = std::max(stats_.pendingBytesHighWater, liveBytes_);
  enforceBound();
  cocos2d::MainLoopWake::instance().notify();
}

void EventCustonListenerManager::enforceBound() {
  ORV_ASSERT_HELD(mutex_);
  // Each round drops one frame, and a large body may cost several small ones. A body over 64 MiB
  // by itself ends with every frame dropped, its own included.
  while (liveFrames_ > kMaxPendingFrames || liveBytes_ > kMaxPendingBytes) {
    if (!dropOldestMedia()) dropOldestAny();
  }
}

bool EventCustonListenerManager::dropOldestMedia() {
  ORV_ASSERT_HELD(mutex_);
  // Entries are only appended until the list is swapped out, so the scan
  // position only moves forward: dropping stays cheap under a long stall.
  for (; mediaScan_ < pending_.size(); ++mediaScan_) {
    Pending& p = pending_[mediaScan_];
    if (p.dropped || p.frame.getCmd() != FRAME_CMD_CAMERA_CHANNEL_PACKET) continue;
    p.dropped = true;
    --liveFrames_;
    liveBytes_ -= p.frame.bodySize();
    ++stats_.droppedMedia;
    ++mediaScan_;
    return true;
  }
  return false;
}

void EventCustonListenerManager::dropOldestAny() {
  ORV_ASSERT_HELD(mutex_);
  for (; anyScan_ < pending_.size(); ++anyScan_) {
    Pending& p = pending_[anyScan_];
    if (p.dropped) continue;
    p.dropped = true;
    --liveFrames_;
    liveBytes_ -= p.frame.bodySize();
    // enforceBound() comes here only when no live camera packet is left, so what is lost is
    // counted as control.
    ++stats_.droppedControl;
    ++anyScan_;
    return;
  }
}

void EventCustonListenerManager::addListener(EventCustomDelegate* delegate) {
  // A second entry for the same receiver would hand it each frame twice.
  if (!delegate || isRegistered(delegate)) return;
  listeners_.push_back(delegate);
}

void EventCustonListenerManager::removeListener(EventCustomDelegate* delegate) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), delegate), listeners_.end());
}

bool EventCustonListenerManager::isRegistered(const EventCustomDelegate* delegate) const {
  return std::find(listeners_.begin(), listeners_.end(), delegate) != listeners_.end();
}

void EventCustonListenerManager::updateData(float /*elapsed*/) {
  std::deque<Pending> batch;
  uint64_t droppedMedia = 0;
  uint64_t droppedControl = 0;
  {
    ScopedLock guard(mutex_);
    // The swap keeps the lock short and lets receivers run without it. A frame posted during
    // delivery lands in the new list and waits for the next run.
    batch.swap(pending_);
    liveFrames_ = 0;
    liveBytes_ = 0;
    // Both positions index the list just taken away, so they start again with the new one.
    mediaScan_ = 0;
    anyScan_ = 0;
    droppedMedia = stats_.droppedMedia;
    droppedControl = stats_.droppedControl;
  }
  static thread_local uint64_t reportedMedia = 0;
  static thread_local uint64_t reportedControl = 0;
  // The totals only grow between resets, so comparing them with the last ones reported logs once
  // per change and not on every frame.
  if (droppedMedia != reportedMedia || droppedControl != reportedControl) {
    cocos2d::log("event bus over its bound: %llu media and %llu other frames dropped in all",
                 static_cast<unsigned long long>(droppedMedia),
                 static_cast<unsigned long long>(droppedControl));
    reportedMedia = droppedMedia;
    reportedControl = droppedControl;
  }
  for (Pending& p : batch) {
    if (!p.dropped) dispatchFrame(&p.frame);
  }
}

void EventCustonListenerManager::dispatchFrame(EventCustonServerFrame* frame) {
  std::vector<std::pair<const void*, PreDispatchHook>> hooks;
  {
    std::lock_guard<std::mutex> guard(hookMutex_);
    // Copied so that a hook can add or remove hooks without locking hookMutex_ twice. Unlike a
    // listener, a hook removed meanwhile still runs for this frame.
    hooks = hooks_;
  }
  for (auto& hook : hooks) hook.second(frame);
  // Receivers may add or remove receivers while a frame is delivered: walk
  // a snapshot and skip whoever has left in the meantime.
  std::vector<EventCustomDelegate*> snapshot = listeners_;
  for (EventCustomDelegate* delegate : snapshot) {
    // Looked up by address before each call, as an earlier receiver may have removed and deleted
    // this one. A receiver added during the walk gets its first frame at the next dispatch.
    if (isRegistered(delegate)) delegate->onEvent(frame);
  }
}

void EventCustonListenerManager::addPreDispatchHook(const void* owner, PreDispatchHook hook) {
  std::lock_guard<std::mutex> guard(hookMutex_);
  hooks_.emplace_back(owner, std::move(hook));
}

void EventCustonListenerManager::removePreDispatchHook(const void* owner) {
  std::lock_guard<std::mutex> guard(hookMutex_);
  // Takes out every hook the owner added, not just one.
  hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                              [owner](const auto& h) { return h.first == owner; }),
               hooks_.end());
}

EventCustonListenerManager::Stats EventCustonListenerManager::stats() const {
  ScopedLock guard(mutex_);
  return stats_;
}

// Listeners and hooks stay registered.
void EventCustonListenerManager::resetForTest() {
  ScopedLock guard(mutex_);
  pending_.clear();
  liveFrames_ = 0;
  liveBytes_ = 0;
  mediaScan_ = 0;
  anyScan_ = 0;
  stats_ = Stats();
}

}  // namespace abm
