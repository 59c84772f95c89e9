#include "devicehost/stream/LiveFeedReader.h"

#include <chrono>

LiveFeedReader::Read LiveFeedReader::next(LivePacket* out, int waitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return closed_ || ended_ || !queue_.empty(); });
  --waiting_;
  if (closed_) return Read::kEnd;
  if (queue_.empty()) return ended_ ? Read::kEnd : Read::kNone;
  std::shared_ptr<const LivePacket> packet = std::move(queue_.front());
  queue_.pop_front();
  bytes_ -= packet->payload.size();
  lock.unlock();
  *out = *packet;  // copied outside the lock; the feed may still hold it
  return Read::kPacket;
}

void LiveFeedReader::close() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    queue_.clear();
    bytes_ = 0;
  }
  cv_.notify_all();
}

size_t LiveFeedReader::dropped() {
  std::lock_guard<std::mutex> guard(mutex_);
  return dropped_;
}

int LiveFeedReader::waiting() {
  std::lock_guard<std::mutex> guard(mutex_);
  return waiting_;
}

bool LiveFeedReader::isClosed() {
  std::lock_guard<std::mutex> guard(mutex_);
  return closed_;
}

void LiveFeedReader::push(std::shared_ptr<const LivePacket> packet) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_ || ended_) return;
    if (!started_ && !packet->header.isKeyFrame()) return;  // undecodable before one
    started_ = true;
    const size_t size = packet->payload.size();
    if (bytes_ + size > kMaxQueuedBytes) {
      // Behind by more than the bound: what waits is stale for a live
      // picture; the decoder can only pick up again at a key frame.
      dropped_ += queue_.size();
      queue_.clear();
      bytes_ = 0;
      skipToKey_ = true;
    }
    if (skipToKey_ && !packet->header.isKeyFrame()) {
      ++dropped_;
      return;
    }
    skipToKey_ = false;
    bytes_ += size;
    queue_.push_back(std::move(packet));
  }
  cv_.notify_one();
}

void LiveFeedReader::end() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ended_ = true;
  }
  cv_.notify_all();
}
