/*
 * Runs per-frame callbacks, then timers, then posted functions, all from update(). The job lists
 * are walked as snapshots of shared pointers; removing a job sets its cancelled flag, which the
 * loops test before each run, and purgeCancelled() erases the entry once no frame is running. Only
 * the posted queue has a mutex, so the other calls belong on the thread that runs update().
 */
#include "base/Scheduler.h"

#include <algorithm>
#include <climits>

namespace cocos2d {

// Lower numbers run earlier, so a job at the next constant or above cannot get ahead of a system
// one.
const int Scheduler::PRIORITY_SYSTEM = INT_MIN;
const int Scheduler::PRIORITY_NON_SYSTEM_MIN = INT_MIN + 1;

// One scheduled job, identified by its target together with either a selector or a key. The target
// is not retained, so it must be unscheduled before it is destroyed.
struct Scheduler::Timer {
  void* target = nullptr;
  std::string key;
  SEL_SCHEDULE selector = nullptr;
  ccSchedulerFunc callback;
  float interval = 0;
  float delay = 0;
  unsigned int repeat = CC_REPEAT_FOREVER;
  bool paused = false;
  bool cancelled = false;
  bool started = false;
  bool delayPending = false;
  unsigned int timesExecuted = 0;
  float elapsed = 0;     // towards the next run
  float sinceLast = 0;   // reported to the job as its dt

  void fire(float dt) {
    if (selector) {
      (static_cast<Ref*>(target)->*selector)(dt);
    } else if (callback) {
      ccSchedulerFunc keep = callback;  // the job may unschedule itself
      keep(dt);
    }
  }
  // repeat counts the runs after the first: with 0 the job runs once, with 2 it is exhausted when
  // timesExecuted reaches 3.
  bool exhausted() const { return repeat != CC_REPEAT_FOREVER && timesExecuted > repeat; }
  void tick(float dt);
};

// The first frame after scheduling only starts the clock, so a job never
// runs in the frame that scheduled it.
void Scheduler::Timer::tick(float dt) {
  if (!started) {
    started = true;
    return;
  }
  elapsed += dt;
  sinceLast += dt;
  // A delay replaces the interval for the first run only: with delay 0.5 and interval 1, runs fall
  // due at 0.5, 1.5 and 2.5 seconds.
  float due = delayPending ? delay : interval;
  if (elapsed < due) return;
  // The overshoot is carried over to keep the average rate: with interval 0.1, a run at 0.13
  // leaves 0.03. After a stall to 0.35 the rest, 0.25, exceeds the interval and is dropped.
  elapsed = delayPending ? elapsed - delay : elapsed - interval;
  // No bursts after a stall: at most one run per frame.
  if (elapsed > interval) elapsed = 0;
  delayPending = false;
  // The job is told the full time since its last run, including time that was dropped from
  // elapsed.
  float ran = sinceLast;
  sinceLast = 0;
  ++timesExecuted;
  // Set before the last run, so that findTimer() no longer sees this entry and the job can
  // schedule itself again under the same key.
  if (exhausted()) cancelled = true;
  fire(ran);
}

struct Scheduler::PerFrame {
  void* target = nullptr;
  ccSchedulerFunc callback;
  int priority = 0;
  bool paused = false;
  bool cancelled = false;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// A null selector means a search by key among callback timers. Cancelled entries are skipped
// because they may stay in the list until the frame ends.
Scheduler::Timer* Scheduler::findTimer(const void* target, const std::string& key,
                                       SEL_SCHEDULE selector) const {
  for (const auto& t : timers_) {
    if (t->cancelled || t->target != target) continue;
    if (selector ? t->selector == selector : (!t->selector && t->key == key)) return t.get();
  }
  return nullptr;
}

// Scheduling a job that already exists changes only its interval; its callback, repeat count,
// delay, paused state and progress stay. Unschedule it first to replace it entirely.
void Scheduler::addTimer(std::shared_ptr<Timer> timer) {
  Timer* existing = findTimer(timer->target, timer->key, timer->selector);
  if (existing) {
    existing->interval = timer->interval;
    return;
  }
  timer->delayPending = timer->delay > 0;
  timers_.push_back(std::move(timer));
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval,
                         unsigned int repeat, float delay, bool paused, const std::string& key) {
  if (!callback || key.empty()) return;
  auto t = std::make_shared<Timer>();
  t->target = target;
  t->key = key;
  t->callback = callback;
  t->interval = std::max(0.0f, interval);
  t->repeat = repeat;
  t->delay = std::max(0.0f, delay);
  t->paused = paused;
  addTimer(std::move(t));
}

void Scheduler::schedule(const ccSchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key) {
  schedule(callback, target, interval, CC_REPEAT_FOREVER, 0.0f, paused, key);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat,
                         float delay, bool paused) {
  if (!selector || !target) return;
  auto t = std::make_shared<Timer>();
  t->target = target;
  t->selector = selector;
  t->interval = std::max(0.0f, interval);
  t->repeat = repeat;
  t->delay = std::max(0.0f, delay);
  t->paused = paused;
  addTimer(std::move(t));
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
  schedule(selector, target, interval, CC_REPEAT_FOREVER, 0.0f, paused);
}

// A target has at most one live entry. Scheduling again at the same priority keeps the existing
// callback and paused state; another priority replaces the entry.
void Scheduler::schedulePerFrame(const ccSchedulerFunc& callback, void* target, int priority,
                                 bool paused) {
  for (auto& e : perFrame_) {
    if (e->target == target && !e->cancelled) {
      if (e->priority == priority) return;
      e->cancelled = true;  // re-added below at its new priority
    }
  }
  auto e = std::make_shared<PerFrame>();
  e->target = target;
  e->callback = callback;
  e->priority = priority;
  e->paused = paused;
  // Keeps the list sorted by priority, with equal ones in scheduling order: a new 0 among 0, 0, 5
  // goes in just before the 5.
  auto pos = std::upper_bound(perFrame_.begin(), perFrame_.end(), priority,
                              [](int p, const std::shared_ptr<PerFrame>& x) { return p < x->priority; });
  perFrame_.insert(pos, std::move(e));
}

// Takes effect at once even within a frame, because the loops in update() test the flag before
// each job.
void Scheduler::unschedule(const std::string& key, void* target) {
  for (auto& t : timers_) {
    if (t->target == target && !t->selector && t->key == key) t->cancelled = true;
  }
  purgeCancelled();
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target) {
  for (auto& t : timers_) {
    if (t->target == target && t->selector == selector) t->cancelled = true;
  }
  purgeCancelled();
}

void Scheduler::unscheduleUpdate(void* target) {
  for (auto& e : perFrame_) {
    if (e->target == target) e->cancelled = true;
  }
  purgeCancelled();
}

void Scheduler::unscheduleAllForTarget(void* target) {
  for (auto& t : timers_) {
    if (t->target == target) t->cancelled = true;
  }
  for (auto& e : perFrame_) {
    if (e->target == target) e->cancelled = true;
  }
  purgeCancelled();
}

void Scheduler::unscheduleAll() {
  for (auto& t : timers_) t->cancelled = true;
  for (auto& e : perFrame_) e->cancelled = true;
  purgeCancelled();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
  return findTimer(target, key, nullptr) != nullptr;
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, const Ref* target) const {
  return findTimer(target, std::string(), selector) != nullptr;
}

void Scheduler::pauseTarget(void* target) {
  for (auto& t : timers_) {
    if (t->target == target) t->paused = true;
  }
  for (auto& e : perFrame_) {
    if (e->target == target) e->paused = true;
  }
}

void Scheduler::resumeTarget(void* target) {
  for (auto& t : timers_) {
    if (t->target == target) t->paused = false;
  }
  for (auto& e : perFrame_) {
    if (e->target == target) e->paused = false;
  }
}

// Answers from the first live entry found, timers before per-frame jobs; a target with no live
// entry counts as not paused.
bool Scheduler::isTargetPaused(void* target) const {
  for (const auto& t : timers_) {
    if (t->target == target && !t->cancelled) return t->paused;
  }
  for (const auto& e : perFrame_) {
    if (e->target == target && !e->cancelled) return e->paused;
  }
  return false;
}

void Scheduler::purgeCancelled() {
  // While a frame runs, entries stay in place (the loop holds their
  // positions); they are swept when the frame ends.
  if (updating_) return;
  std::erase_if(timers_, [](const std::shared_ptr<Timer>& t) { return t->cancelled; });
  std::erase_if(perFrame_, [](const std::shared_ptr<PerFrame>& e) { return e->cancelled; });
}

void Scheduler::update(float dt) {
  dt *= timeScale_;
  updating_ = true;
  // Snapshots: jobs added during this frame start next frame.
  std::vector<std::shared_ptr<PerFrame>> frame = perFrame_;
  for (auto& e : frame) {
    if (e->cancelled || e->paused) continue;
    ccSchedulerFunc keep = e->callback;
    keep(dt);
  }
  // Copied after the per-frame loop, so a timer added by a per-frame job already gets its first
  // tick, the one that only starts its clock, in this frame.
  std::vector<std::shared_ptr<Timer>> timers = timers_;
  for (auto& t : timers) {
    if (t->cancelled || t->paused) continue;
    t->tick(dt);
  }
  // Cleared before the purge, which would otherwise return without erasing anything. Posted
  // functions run after that, so what they unschedule is erased immediately.
  updating_ = false;
  purgeCancelled();
  runPosted();
}

// May be called from any thread; the function runs at the end of an update(), on that thread.
void Scheduler::performFunctionInCocosThread(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postedMutex_);
  posted_.push_back(std::move(fn));
}

void Scheduler::removeAllFunctionsToBePerformedInCocosThread() {
  std::lock_guard<std::mutex> lock(postedMutex_);
  posted_.clear();
}

// Takes the whole queue under the lock but runs it unlocked, so a function may post another
// without deadlock; that one waits for the next update(). Clearing the queue does not stop a batch
// already taken.
void Scheduler::runPosted() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    batch.swap(posted_);
  }
  for (auto& fn : batch) fn();
}

}  // namespace cocos2d
