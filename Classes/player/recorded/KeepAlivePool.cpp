/*
 * Routes range requests to one lane per host and brings the responses back to their callbacks.
 * addRequest puts a job in the lane's queue and files the callback under the job's id; the clients
 * work on that queue, and dispatchResponses matches finished ids to callbacks. An id whose
 * callback is gone is skipped, which is how cancel works without touching the queue.
 */
#include "player/recorded/KeepAlivePool.h"

KeepAlivePool::~KeepAlivePool() { clearClientPool(); }

uint64_t KeepAlivePool::addRequest(const std::string& host, Request request) {
  if (host.empty()) return 0;
  if (!servesHost(host)) createClientPool(host, kClients);
  auto lane = lanes_.find(host);
  if (lane == lanes_.end()) return 0;
  // A request refused below still counts as a use of the lane, which postpones its removal by
  // dropOldestLane.
  lane->second.lastUse = ++uses_;
  if (request.tag.empty() || request.firstByte < 0 || request.lastByte < request.firstByte)
    return 0;
  KeepAliveJob job;
  job.url = host + request.url;
  job.tag = request.tag;
  job.firstByte = request.firstByte;
  job.lastByte = request.lastByte;
  uint64_t dropped = 0;
  uint64_t id = lane->second.queue->push(std::move(job), &dropped);
  // The queue made room by removing this request, so no response will come for it; its callback is
  // released without being run.
  if (dropped) cancel(dropped);
  lane->second.callbacks[id] = std::move(request.callback);
  return id;
}

// A callback may hold the last reference to its requester, whose destructor
// cancels its other requests: each callback dies only after it left the map.
void KeepAlivePool::cancel(uint64_t id) {
  // Ids are unique across all queues of the process, so the first lane that holds the id is the
  // right one.
  for (auto& [host, lane] : lanes_) {
    auto it = lane.callbacks.find(id);
    if (it == lane.callbacks.end()) continue;
    Callback gone = std::move(it->second);
    lane.callbacks.erase(it);
    return;
  }
}

// A callback may add or cancel requests, or clear the pool: the lanes are
// looked up again for each response.
void KeepAlivePool::dispatchResponses(float) {
  std::vector<std::string> hosts;
  for (const auto& entry : lanes_) hosts.push_back(entry.first);
  for (const std::string& host : hosts) {
    auto lane = lanes_.find(host);
    if (lane == lanes_.end()) continue;
    std::shared_ptr<KeepAliveRequestQueue> queue = lane->second.queue;
    for (KeepAliveResponse& r : queue->takeFinished()) {
      lane = lanes_.find(host);
      // The lane may have been removed and made again for the same host by a callback. Holding the
      // old queue keeps its address from being reused, so comparing pointers tells the two lanes
      // apart.
      if (lane == lanes_.end() || lane->second.queue != queue) break;
      auto it = lane->second.callbacks.find(r.id);
      if (it == lane->second.callbacks.end()) continue;
      // Taken out of the map before the call, so a callback that cancels its own id or clears the
      // pool does not destroy itself while running.
      Callback callback = std::move(it->second);
      lane->second.callbacks.erase(it);
      if (callback) callback(r);
    }
  }
}

void KeepAlivePool::clearLane(Lane& lane) {
  lane.queue->clear();
  std::map<uint64_t, Callback> gone;
  // The swap empties the lane's map first; destructors that call cancel while gone is destroyed
  // then find no entry.
  gone.swap(lane.callbacks);
}

void KeepAlivePool::clearRequests() {
  for (auto& entry : lanes_) clearLane(entry.second);
}

void KeepAlivePool::createClientPool(const std::string& host, int count) {
  if (host.empty() || count < 1 || count > kMaxClients || servesHost(host)) return;
  // Room is made before the insertion, so there are never more than kMaxHosts lanes.
  if (lanes_.size() >= kMaxHosts) dropOldestLane();
  Lane& lane = lanes_[host];
  lane.lastUse = ++uses_;
  for (int i = 0; i < count; ++i)
    lane.clients.push_back(std::make_unique<HttpKeepLiveClient>(lane.queue, options_));
}

void KeepAlivePool::dropOldestLane() {
  auto oldest = lanes_.begin();
  for (auto it = lanes_.begin(); it != lanes_.end(); ++it)
    if (it->second.lastUse < oldest->second.lastUse) oldest = it;
  if (oldest == lanes_.end()) return;
  for (auto& c : oldest->second.clients) c->stop();
  clearLane(oldest->second);
  lanes_.erase(oldest);
}

void KeepAlivePool::clearClientPool() {
  for (auto& entry : lanes_)
    for (auto& c : entry.second.clients) c->stop();
  // With every client stopped, lanes_ is emptied before the callbacks die, so a destructor that
  // calls back into the pool sees no lanes.
  std::map<std::string, Lane> gone;
  gone.swap(lanes_);
  for (auto& entry : gone) clearLane(entry.second);
}

size_t KeepAlivePool::clientCount() const {
  size_t n = 0;
  for (const auto& entry : lanes_) n += entry.second.clients.size();
  return n;
}

size_t KeepAlivePool::pendingCallbacks() const {
  size_t n = 0;
  for (const auto& entry : lanes_) n += entry.second.callbacks.size();
  return n;
}

size_t KeepAlivePool::waiting() const {
  size_t n = 0;
  for (const auto& entry : lanes_) n += entry.second.queue->waiting();
  return n;
}

size_t KeepAlivePool::inFlight() const {
  size_t n = 0;
  for (const auto& entry : lanes_) n += entry.second.queue->inFlight();
  return n;
}

long KeepAlivePool::connectionsOpened() const {
  long n = 0;
  for (const auto& entry : lanes_)
    for (const auto& c : entry.second.clients) n += c->connectionsOpened();
  return n;
}
