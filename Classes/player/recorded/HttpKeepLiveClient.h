// One keep-alive HTTP(S) client of the range pool: a libcurl share that
// keeps its connection open from one request to the next and the worker
// thread that takes requests from the shared queue. Constructed, stopped and
// destroyed on the UI thread; the handles and buffers belong to the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "player/recorded/KeepAliveRequestQueue.h"

typedef void CURLSH;

struct KeepAliveOptions {
  // PEM bundle of the authorities to trust instead of the system's; empty
  // in a release build. Verification itself is never switched off.
  std::string caFile;
  // A storage host that does not answer within this is down.
  long connectTimeoutS = 15;
  // A transfer slower than 1 byte/s for this long has stalled: the worker
  // gives it up instead of blocking the pool.
  long lowSpeedTimeS = 20;
  // Bound of a whole transfer: a 32 MiB range at ~0.5 MiB/s.
  long totalTimeoutS = 60;
};

class HttpKeepLiveClient {
 public:
  // Header text kept per response; status lines and a few headers fit.
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;

  HttpKeepLiveClient(std::shared_ptr<KeepAliveRequestQueue> queue, KeepAliveOptions options);
  ~HttpKeepLiveClient();
  HttpKeepLiveClient(const HttpKeepLiveClient&) = delete;
  HttpKeepLiveClient& operator=(const HttpKeepLiveClient&) = delete;

  // Aborts the transfer under way, ends the worker and joins it.
  void stop();

  // One transfer on the calling thread; the worker's step, public for the
  // benchmark that measures it without a queue.
  KeepAliveResponse perform(const KeepAliveJob& job);
  // Connections libcurl opened for this client so far (reuse check).
  long connectionsOpened() const { return connects_.load(); }

 private:
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static size_t onHeaderLine(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, long long, long long, long long, long long);
  void run();
  void resetBuffers();

  std::shared_ptr<KeepAliveRequestQueue> queue_;
  const KeepAliveOptions options_;
  // Connections, TLS sessions and names outlive each transfer's own handle
  // (fresh every time: libcurl 7.88 carries a pointer to the last header
  // line from one transfer of a handle into the next).
  CURLSH* share_ = nullptr;
  std::atomic<bool> running_{true};
  std::atomic<long> connects_{0};
  // Worker only:
  std::string header_;
  std::string body_;
  size_t bodyLimit_ = 0;
  bool overflow_ = false;
  std::thread worker_;
};
