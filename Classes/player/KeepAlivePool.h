// The pool of keep-alive range clients for one storage host, the requests
// waiting for them, and the requesters' callbacks. UI thread only: the
// callbacks live here (never on a worker) and run from dispatchResponses
// with no lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/HttpKeepLiveClient.h"
#include "player/KeepAliveRequestQueue.h"
#include "player/RangeRequester.h"

class KeepAlivePool : public RangeRequester {
 public:
  static constexpr int kClients = 3;
  static constexpr int kMaxClients = 5;

  using Callback = RangeRequest::Callback;
  using Request = RangeRequest;

  KeepAlivePool() : queue_(std::make_shared<KeepAliveRequestQueue>()) {}
  ~KeepAlivePool() override;
  KeepAlivePool(const KeepAlivePool&) = delete;
  KeepAlivePool& operator=(const KeepAlivePool&) = delete;

  void setOptions(KeepAliveOptions options) { options_ = std::move(options); }
  const KeepAliveOptions& options() const { return options_; }

  // 0 when nothing was queued (empty host or tag, bad range). A request for
  // another host than the pool's empties the queue and makes a new pool.
  uint64_t addRequest(const std::string& host, Request request) override;
  // Its callback will not run (the requester is going away).
  void cancel(uint64_t id) override;
  // Runs the callbacks of every finished request, in order.
  void dispatchResponses(float elapsed = 0);
  void clearRequests();
  void createClientPool(const std::string& host, int count);
  void clearClientPool();

  const std::string& host() const { return host_; }
  size_t clientCount() const { return clients_.size(); }
  size_t pendingCallbacks() const { return callbacks_.size(); }
  long connectionsOpened() const;
  const KeepAliveRequestQueue& queue() const { return *queue_; }

 private:
  std::shared_ptr<KeepAliveRequestQueue> queue_;
  KeepAliveOptions options_;
  std::string host_;
  std::vector<std::unique_ptr<HttpKeepLiveClient>> clients_;
  std::map<uint64_t, Callback> callbacks_;
};
