/*
 * Fans each packet of the open session out to its readers and keeps the newest key group for those
 * who join later. Publishing and subscribing hold the same mutex, so a joining reader gets the
 * group and then the live packets with no gap or repeat. Readers are held weakly: closing one or
 * letting go of it is enough to leave.
 */
#include "devicehost/stream/LivePacketFeed.h"

#include <algorithm>

LivePacketFeed::~LivePacketFeed() { close(); }

void LivePacketFeed::open(LiveSession session) {
  std::lock_guard<std::mutex> guard(mutex_);
  endReadersLocked();
  session_ = std::move(session);
  open_ = true;
}

void LivePacketFeed::publish(const MediaPacketHeader& header, const std::string& payload, uint64_t rawTime) {
  // Made outside the lock: the one copy of the payload, shared by the group
  // and every reader.
  auto packet = std::make_shared<LivePacket>();
  packet->header = header;
  packet->payload = payload;
  packet->rawTime = rawTime;
  std::shared_ptr<const LivePacket> shared = std::move(packet);
  std::lock_guard<std::mutex> guard(mutex_);
  if (!open_) return;
  if (header.isKeyFrame()) {
    group_.clear();
    groupBytes_ = 0;
  }
  if (!group_.empty() || header.isKeyFrame()) {
    if (groupBytes_ + payload.size() > kMaxGroupBytes) {
      group_.clear();
      groupBytes_ = 0;
    } else {
      group_.push_back(shared);
      groupBytes_ += payload.size();
    }
  }
  // Readers that were closed or that nobody holds any more are dropped here, so no unsubscribe
  // call is needed.
  for (auto it = readers_.begin(); it != readers_.end();) {
    std::shared_ptr<LiveFeedReader> reader = it->lock();
    if (!reader || reader->isClosed()) {
      it = readers_.erase(it);
      continue;
    }
    reader->push(shared);
    ++it;
  }
}

void LivePacketFeed::close() {
  std::lock_guard<std::mutex> guard(mutex_);
  endReadersLocked();
  open_ = false;
}

bool LivePacketFeed::isOpen() {
  std::lock_guard<std::mutex> guard(mutex_);
  return open_;
}

std::shared_ptr<LiveFeedReader> LivePacketFeed::subscribe(Join join) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!open_) return nullptr;
  auto reader = std::make_shared<LiveFeedReader>(session_);
  // Under kNextKeyFrame nothing is queued, and the reader itself refuses packets until a key frame
  // arrives.
  if (join == Join::kNewestKeyGroup) {
    for (const std::shared_ptr<const LivePacket>& packet : group_) reader->push(packet);
  }
  readers_.push_back(reader);
  return reader;
}

int LivePacketFeed::readers() {
  std::lock_guard<std::mutex> guard(mutex_);
  int n = 0;
  for (const std::weak_ptr<LiveFeedReader>& weak : readers_) {
    std::shared_ptr<LiveFeedReader> reader = weak.lock();
    if (reader && !reader->isClosed()) ++n;
  }
  return n;
}

// The caller holds mutex_. Readers are told of the end before the list forgets them; otherwise
// next would go on returning kNone.
void LivePacketFeed::endReadersLocked() {
  for (const std::weak_ptr<LiveFeedReader>& weak : readers_) {
    if (std::shared_ptr<LiveFeedReader> reader = weak.lock()) reader->end();
  }
  readers_.clear();
  group_.clear();
  groupBytes_ = 0;
}
