/*
 * Sockets pass from enqueue through a mutex-guarded deque to workerLoop, and one flag set by
 * shutdown ends both sides.
 */
#include "devicehost/HttpWorkerPool.h"

#include <unistd.h>

HttpWorkerPool::HttpWorkerPool(int threads, Handler handler) : handler_(std::move(handler)) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

HttpWorkerPool::~HttpWorkerPool() { shutdown(); }

bool HttpWorkerPool::enqueue(int socket) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!shutdown_) {
      queue_.push_back(socket);
      wake_.notify_one();
      return true;
    }
  }
  ::close(socket);
  return false;
}

void HttpWorkerPool::shutdown() {
  std::deque<int> unserved;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    shutdown_ = true;
    // Emptied under the lock, so no worker can take a socket that is closed below.
    unserved.swap(queue_);
  }
  wake_.notify_all();
  for (int socket : unserved) ::close(socket);
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  // A repeated call, such as the destructor's after an explicit shutdown, finds nothing left to
  // join.
  threads_.clear();
}

void HttpWorkerPool::workerLoop() {
  for (;;) {
    int socket = -1;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return shutdown_ || !queue_.empty(); });
      // Tested before front(), since shutdown also wakes workers when the queue is empty.
      if (shutdown_) return;
      socket = queue_.front();
      queue_.pop_front();
    }
    handler_(socket);
  }
}
