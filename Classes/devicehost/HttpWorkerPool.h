// The LAN stream server's workers: a fixed number of threads taking accepted
// connections from one queue, one connection per worker at a time. The
// accept thread queues; shutdown wakes and joins every worker and closes the
// connections still queued unserved. The queue is under its mutex.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class HttpWorkerPool {
 public:
  // Serves one connection and closes it.
  using Handler = std::function<void(int socket)>;

  HttpWorkerPool(int threads, Handler handler);
  ~HttpWorkerPool();
  HttpWorkerPool(const HttpWorkerPool&) = delete;
  HttpWorkerPool& operator=(const HttpWorkerPool&) = delete;

  // False (the socket closed) after shutdown.
  bool enqueue(int socket);
  // Workers end once their current connection is served; joined here.
  void shutdown();

 private:
  void workerLoop();

  Handler handler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int> queue_;  // under mutex_
  bool shutdown_ = false;  // under mutex_
  std::vector<std::thread> threads_;
};
