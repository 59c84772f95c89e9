// The event bus: owns the frames posted by network threads until the UI
// thread's delivery job hands them to the registered receivers. Any thread
// posts (under the bus mutex); listeners and delivery are UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/LinuxLock.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/bus/EventCustonServerFrame.h"

namespace abm {

class EventCustonListenerManager {
 public:
  // Bound of the pending list while the UI thread does not run (a minimised
  // window stops the scheduler): relayed media is live and goes first.
  static constexpr size_t kMaxPendingFrames = 50000;
  static constexpr size_t kMaxPendingBytes = 64u * 1024 * 1024;
  // Every frame, and a post wakes the main loop: a frame no longer waits
  // for a 0.1 s job (up to 100 ms for a relay start on the camera, again
  // for its stream header on the viewer).
  static constexpr float kDeliveryInterval = 0.0f;

  using PreDispatchHook = std::function<void(EventCustonServerFrame*)>;

  static EventCustonListenerManager* getInstance();
  // Puts the delivery job on the engine's scheduler unless it is there:
  // getInstance does it once, and a Director reset drops every job.
  void scheduleDelivery();
  // Used by receivers' destructors; never creates the bus.
  static bool isRegisteredAnywhere(const EventCustomDelegate* delegate);

  void postFrame(int mode, int seq, int sender, int target, uint8_t cmd, uint8_t type,
                 const std::string& body);
  void addListener(EventCustomDelegate* delegate);
  void removeListener(EventCustomDelegate* delegate);
  bool isRegistered(const EventCustomDelegate* delegate) const;

  // The UI thread's job (scheduled every 0.1 s under
  // "EventCustonListenerManager::updateData").
  void updateData(float elapsed);
  void dispatchFrame(EventCustonServerFrame* frame);

  // Runs on the UI thread before any receiver sees a frame: the gateway link
  // applies session changes here so screens see the session already changed.
  void addPreDispatchHook(const void* owner, PreDispatchHook hook);
  void removePreDispatchHook(const void* owner);

  struct Stats {
    size_t pendingHighWater = 0;       // frames
    size_t pendingBytesHighWater = 0;  // body bytes
    uint64_t droppedMedia = 0;
    uint64_t droppedControl = 0;
  };
  Stats stats() const;
  // Drops everything pending and the statistics (tests, benchmarks).
  void resetForTest();

 private:
  EventCustonListenerManager() = default;

  struct Pending {
    EventCustonServerFrame frame;
    bool dropped = false;
  };
  // Under mutex_.
  void enforceBound();
  bool dropOldestMedia();
  void dropOldestAny();

  mutable LinuxLock mutex_;  // pending list, its counters and stats
  std::deque<Pending> pending_;
  size_t liveFrames_ = 0;
  size_t liveBytes_ = 0;
  size_t mediaScan_ = 0;  // entries before it hold no live media frame
  size_t anyScan_ = 0;    // entries before it are all dropped
  Stats stats_;

  std::vector<EventCustomDelegate*> listeners_;  // UI thread only

  mutable std::mutex hookMutex_;
  std::vector<std::pair<const void*, PreDispatchHook>> hooks_;
};

}  // namespace abm
