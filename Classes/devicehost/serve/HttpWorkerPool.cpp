/*
 * Hands queued connections to a fixed set of threads: enqueue and workerLoop meet at one locked
 * queue, and shutdown ends both sides.
 */
#include "devicehost/serve/HttpWorkerPool.h"

#include <unistd.h>

HttpWorkerPool::HttpWorkerPool(int threads, size_t maxQueued, Handler handler)
    : handler_(std::move(handler)), maxQueued_(maxQueued) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

HttpWorkerPool::~HttpWorkerPool() { shutdown(); }

bool HttpWorkerPool::enqueue(const LocalConnection& connection) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Refusing after shutdown matters: no worker would take the connection or close its socket.
    if (shutdown_ || queue_.size() >= maxQueued_) return false;
    queue_.push_back(connection);
  }
  wake_.notify_one();
  return true;
}

void HttpWorkerPool::shutdown() {
  std::deque<LocalConnection> unserved;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    shutdown_ = true;
    // Taken out under the lock, so each queued socket is closed here or served by a worker, not
    // both.
    unserved.swap(queue_);
  }
  wake_.notify_all();
  for (const LocalConnection& connection : unserved) ::close(connection.socket);
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void HttpWorkerPool::workerLoop() {
  for (;;) {
    LocalConnection connection;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return shutdown_ || !queue_.empty(); });
      if (shutdown_) return;
      connection = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs unlocked, so other workers and enqueue go on during a long stream.
    handler_(connection);
  }
}
