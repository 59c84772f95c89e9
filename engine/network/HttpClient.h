// Runs HTTP requests with libcurl off the UI thread: send() queues them for
// one worker in order, sendImmediate() hands them to a small pool at once.
// Every response callback runs on the UI thread (through the Director's
// scheduler). Public calls: UI thread; workers touch only the queues (under
// mutex_) and their own transfer.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"

namespace cocos2d {
namespace network {

class HttpClient {
 public:
  // Responses larger than this fail instead of filling memory.
  static constexpr size_t kMaxBody = 256u << 20;
  static constexpr size_t kMaxHeader = 1u << 20;
  static constexpr int kImmediateWorkers = 4;

  static HttpClient* getInstance();
  // Stops and joins the workers; requests not yet answered get no callback.
  static void destroyInstance();

  void send(HttpRequest* request);
  void sendImmediate(HttpRequest* request);

  void setTimeoutForConnect(int seconds);
  int getTimeoutForConnect();
  void setTimeoutForRead(int seconds);
  int getTimeoutForRead();

  ~HttpClient();

 private:
  struct Job;
  struct Result;
  HttpClient();
  void enqueue(HttpRequest* request, bool immediate);
  void workerLoop(bool immediate);
  Result perform(const Job& job);
  void deliver(std::shared_ptr<Job> job, Result result);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> queued_;     // under mutex_
  std::deque<std::shared_ptr<Job>> immediate_;  // under mutex_
  std::vector<std::shared_ptr<Job>> inflight_;  // under mutex_
  std::vector<std::shared_ptr<Job>> orphans_;   // under mutex_: stopped mid-transfer
  bool stop_ = false;                           // under mutex_
  int connectTimeout_ = 30;                     // under mutex_
  int readTimeout_ = 60;                        // under mutex_
  std::vector<std::thread> workers_;            // UI thread
  bool queuedWorkerStarted_ = false;            // UI thread
  int immediateWorkers_ = 0;                    // UI thread
};

}  // namespace network
}  // namespace cocos2d
