// The keep-alive range clients of the storage hosts in use, one lane per
// host (its request queue, its clients and its requesters' callbacks), so
// that a page whose clips live on two stores plays from both without one
// host's requests emptying the other's queue. UI thread only: the
// callbacks live here (never on a worker) and run from dispatchResponses
// with no lock held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/recorded/HttpKeepLiveClient.h"
#include "player/recorded/KeepAliveRequestQueue.h"
#include "player/recorded/RangeRequester.h"

class KeepAlivePool : public RangeRequester {
 public:
  static constexpr int kClients = 3;
  static constexpr int kMaxClients = 5;
  // Hosts served at once; a further host takes the lane used longest ago
  // (that host's waiting requests are dropped).
  static constexpr size_t kMaxHosts = 3;

  using Callback = RangeRequest::Callback;
  using Request = RangeRequest;

  KeepAlivePool() = default;
  ~KeepAlivePool() override;
  KeepAlivePool(const KeepAlivePool&) = delete;
  KeepAlivePool& operator=(const KeepAlivePool&) = delete;

  // For the lanes made from now on.
  void setOptions(KeepAliveOptions options) { options_ = std::move(options); }
  const KeepAliveOptions& options() const { return options_; }

  // 0 when nothing was queued (empty host or tag, bad range).
  uint64_t addRequest(const std::string& host, Request request) override;
  // Its callback will not run (the requester is going away).
  void cancel(uint64_t id) override;
  // Runs the callbacks of every finished request, in order per host.
  void dispatchResponses(float elapsed = 0);
  // Drops every waiting request and callback; the clients stay.
  void clearRequests();
  // A lane of count clients for the host (nothing when it has one).
  void createClientPool(const std::string& host, int count);
  // Stops and joins every client; the requests go with them.
  void clearClientPool();

  bool servesHost(const std::string& host) const { return lanes_.count(host) != 0; }
  size_t hostCount() const { return lanes_.size(); }
  size_t clientCount() const;
  size_t pendingCallbacks() const;
  size_t waiting() const;
  size_t inFlight() const;
  long connectionsOpened() const;

 private:
  struct Lane {
    std::shared_ptr<KeepAliveRequestQueue> queue = std::make_shared<KeepAliveRequestQueue>();
    std::vector<std::unique_ptr<HttpKeepLiveClient>> clients;
    std::map<uint64_t, Callback> callbacks;
    uint64_t lastUse = 0;
  };
  static void clearLane(Lane& lane);
  void dropOldestLane();

  KeepAliveOptions options_;
  std::map<std::string, Lane> lanes_;
  uint64_t uses_ = 0;
};
