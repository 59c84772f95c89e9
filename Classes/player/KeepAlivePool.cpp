/*
 * Hands byte-range requests for one host to a few clients through a shared queue and brings the
 * results back to the UI thread. addRequest queues a job and keeps its callback under the job's
 * id; dispatchResponses later matches finished jobs to callbacks by that id.
 */
#include "player/KeepAlivePool.h"

KeepAlivePool::~KeepAlivePool() { clearClientPool(); }

uint64_t KeepAlivePool::addRequest(const std::string& host, Request request) {
  if (host.empty()) return 0;
  if (host != host_ || clients_.empty()) {
    // Old jobs go first, then the old clients. The new pool comes last because clearClientPool
    // empties host_.
    clearRequests();
    clearClientPool();
    createClientPool(host, kClients);
  }
  // Both ends belong to the range, so first and last byte 0 is a valid request for one byte.
  if (request.tag.empty() || request.firstByte < 0 || request.lastByte < request.firstByte)
    return 0;
  KeepAliveJob job;
  job.url = host_ + request.url;
  job.tag = request.tag;
  job.firstByte = request.firstByte;
  job.lastByte = request.lastByte;
  uint64_t dropped = 0;
  uint64_t id = queue_->push(std::move(job), &dropped);
  // The queue may push out another job to take this one, and that job's callback must leave the
  // map too.
  if (dropped) cancel(dropped);
  callbacks_[id] = std::move(request.callback);
  return id;
}

// A callback may hold the last reference to its requester, whose destructor
// cancels its other requests: each callback dies only after it left the map.
void KeepAlivePool::cancel(uint64_t id) {
  auto it = callbacks_.find(id);
  if (it == callbacks_.end()) return;
  Callback gone = std::move(it->second);
  callbacks_.erase(it);
}

void KeepAlivePool::dispatchResponses(float) {
  for (KeepAliveResponse& r : queue_->takeFinished()) {
    auto it = callbacks_.find(r.id);
    if (it == callbacks_.end()) continue;
    Callback callback = std::move(it->second);
    // Erased before the call, so the callback may add or cancel requests. One cancelled this way
    // is skipped even if its response is in the same batch.
    callbacks_.erase(it);
    if (callback) callback(r);
  }
}

void KeepAlivePool::clearRequests() {
  queue_->clear();
  // Callbacks die after the swap, so a cancel from a destructor finds an empty map.
  std::map<uint64_t, Callback> gone;
  gone.swap(callbacks_);
}

void KeepAlivePool::createClientPool(const std::string& host, int count) {
  if (count < 1 || count > kMaxClients) return;
  host_ = host;
  for (int i = 0; i < count; ++i)
    clients_.push_back(std::make_unique<HttpKeepLiveClient>(queue_, options_));
}

void KeepAlivePool::clearClientPool() {
  for (auto& c : clients_) c->stop();
  clients_.clear();
  host_.clear();
}

long KeepAlivePool::connectionsOpened() const {
  long n = 0;
  for (const auto& c : clients_) n += c->connectionsOpened();
  return n;
}
