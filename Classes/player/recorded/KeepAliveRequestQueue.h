// The queue between the keep-alive range pool (UI thread) and its workers:
// waiting byte-range requests, the ones a worker took, and the finished
// responses. All three lists are under one mutex; workers sleep on its
// condition until a request comes or their owner stops them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct KeepAliveJob {
  uint64_t id = 0;
  std::string url;  // whole address: pool host + path
  std::string tag;
  int64_t firstByte = 0;
  int64_t lastByte = 0;  // inclusive
};

struct KeepAliveResponse {
  int status = 0;  // 0: transport failure or a body that is not the asked range
  uint64_t id = 0;
  std::string tag;
  std::string header;
  std::string body;
};

class KeepAliveRequestQueue {
 public:
  // Beyond this many waiting requests the newest waiting one is dropped.
  static constexpr size_t kMaxQueued = 100;

  // Queues the job under a new id (ids rise by one from 1 for the process).
  // dropped: the id of a request removed to make room, else 0.
  uint64_t push(KeepAliveJob job, uint64_t* dropped);
  // Blocks until a job is waiting (true) or stopped() holds after a wake
  // (false). stopped is read under the queue mutex.
  bool waitPop(KeepAliveJob* job, const std::atomic<bool>& running);
  void onResponse(KeepAliveResponse response);
  std::vector<KeepAliveResponse> takeFinished();
  // Forgets every waiting, taken and finished request: responses still on
  // their way are dropped when they come.
  void clear();
  // Wakes every worker so that it reads its running flag again.
  void wakeAll();

  size_t waiting() const;
  size_t inFlight() const;

 private:
  static std::atomic<uint64_t> nextId_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<KeepAliveJob> queued_;         // under mutex_
  std::set<uint64_t> taken_;                // under mutex_
  std::vector<KeepAliveResponse> finished_; // under mutex_
};
