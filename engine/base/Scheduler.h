// Runs timed jobs on the UI thread: per-frame updates of targets, keyed or
// selector timers with interval, delay and repeat count, and functions posted
// from other threads. UI thread, except performFunctionInCocosThread (any).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/ccMacros.h"

namespace cocos2d {

using ccSchedulerFunc = std::function<void(float)>;

class Scheduler : public Ref {
 public:
  static const int PRIORITY_SYSTEM;
  static const int PRIORITY_NON_SYSTEM_MIN;

  Scheduler();
  ~Scheduler() override;

  // One frame: per-frame updates by priority, then timers in the order they
  // were scheduled, then functions posted from other threads.
  void update(float dt);

  // One job per (target, key): scheduling an existing one only changes its
  // interval. repeat = n runs the job n + 1 times; CC_REPEAT_FOREVER never ends.
  void schedule(const ccSchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                float delay, bool paused, const std::string& key);
  void schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                const std::string& key);
  void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                bool paused);
  void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);

  // Calls target->update(dt) every frame; lower priorities run first.
  template <class T>
  void scheduleUpdate(T* target, int priority, bool paused) {
    schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
  }
  void schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority, bool paused);

  void unschedule(const std::string& key, void* target);
  void unschedule(SEL_SCHEDULE selector, Ref* target);
  void unscheduleUpdate(void* target);
  void unscheduleAllForTarget(void* target);
  void unscheduleAll();

  bool isScheduled(const std::string& key, const void* target) const;
  bool isScheduled(SEL_SCHEDULE selector, const Ref* target) const;

  void pauseTarget(void* target);
  void resumeTarget(void* target);
  bool isTargetPaused(void* target) const;

  // Queues fn to run on the UI thread during the next update. Thread-safe.
  void performFunctionInCocosThread(std::function<void()> fn);
  // Drops queued functions without running them (shutdown).
  void removeAllFunctionsToBePerformedInCocosThread();

  void setTimeScale(float scale) { timeScale_ = scale; }
  float getTimeScale() const { return timeScale_; }

 private:
  struct Timer;
  struct PerFrame;

  Timer* findTimer(const void* target, const std::string& key, SEL_SCHEDULE selector) const;
  void addTimer(std::shared_ptr<Timer> timer);
  void purgeCancelled();
  void runPosted();

  std::vector<std::shared_ptr<PerFrame>> perFrame_;
  std::vector<std::shared_ptr<Timer>> timers_;
  bool updating_ = false;
  float timeScale_ = 1.0f;

  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;  // under postedMutex_
};

}  // namespace cocos2d
