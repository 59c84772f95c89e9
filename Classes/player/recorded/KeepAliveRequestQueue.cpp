/*
 * Hands jobs from the requesting thread to sleeping workers and their responses back. An id moves
 * from queued_ to taken_ in waitPop, and leaves taken_ when onResponse stores the result in
 * finished_. Because onResponse accepts only ids in taken_, clear can disown a running transfer
 * without waiting for it.
 */
#include "player/recorded/KeepAliveRequestQueue.h"

std::atomic<uint64_t> KeepAliveRequestQueue::nextId_{1};

uint64_t KeepAliveRequestQueue::push(KeepAliveJob job, uint64_t* dropped) {
  *dropped = 0;
  // The counter is shared by all queues, so an id identifies a request across hosts.
  job.id = nextId_.fetch_add(1);
  uint64_t id = job.id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_.size() > kMaxQueued) {
      *dropped = queued_.back().id;
      queued_.pop_back();
    }
    queued_.push_back(std::move(job));
  }
  wake_.notify_one();
  return id;
}

bool KeepAliveRequestQueue::waitPop(KeepAliveJob* job, const std::atomic<bool>& running) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [&] { return !running.load() || !queued_.empty(); });
  // Stopping wins over waiting work: a worker told to stop leaves the remaining jobs in the queue.
  if (!running.load()) return false;
  *job = std::move(queued_.front());
  queued_.pop_front();
  // Recorded under the same lock as the removal, so clear cannot run between the two and miss the
  // job.
  taken_.insert(job->id);
  return true;
}

void KeepAliveRequestQueue::onResponse(KeepAliveResponse response) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (taken_.erase(response.id) == 0) return;  // cleared meanwhile
  finished_.push_back(std::move(response));
}

std::vector<KeepAliveResponse> KeepAliveRequestQueue::takeFinished() {
  std::vector<KeepAliveResponse> out;
  std::lock_guard<std::mutex> lock(mutex_);
  // The swap keeps the lock short and returns responses in the order they finished, which may
  // differ from the order queued.
  out.swap(finished_);
  return out;
}

void KeepAliveRequestQueue::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.clear();
  taken_.clear();
  finished_.clear();
}

void KeepAliveRequestQueue::wakeAll() {
  // Taking the mutex orders the caller's flag store before any worker's
  // next look at it, so no worker misses the wake between check and wait.
  { std::lock_guard<std::mutex> lock(mutex_); }
  wake_.notify_all();
}

size_t KeepAliveRequestQueue::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.size();
}

size_t KeepAliveRequestQueue::inFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_.size();
}
