// The LAN stream server's workers: a fixed number of threads taking
// connections whose request has arrived from one bounded queue, one
// connection per worker at a time. The accept thread queues; shutdown wakes
// and joins every worker and closes the connections still queued unserved.
// The queue is under its mutex.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "devicehost/serve/LocalConnection.h"

class HttpWorkerPool {
 public:
  // Serves one connection and closes it.
  using Handler = std::function<void(const LocalConnection& connection)>;

  // maxQueued: connections waiting for a worker beyond which enqueue
  // refuses (a full queue drops, it does not grow).
  HttpWorkerPool(int threads, size_t maxQueued, Handler handler);
  ~HttpWorkerPool();
  HttpWorkerPool(const HttpWorkerPool&) = delete;
  HttpWorkerPool& operator=(const HttpWorkerPool&) = delete;

  // False when the queue is full or the pool shut down; the socket then
  // stays the caller's.
  bool enqueue(const LocalConnection& connection);
  // Workers end once their current connection is served; joined here.
  void shutdown();

 private:
  void workerLoop();

  Handler handler_;
  const size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<LocalConnection> queue_;  // under mutex_
  bool shutdown_ = false;              // under mutex_
  std::vector<std::thread> threads_;
};
