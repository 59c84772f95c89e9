/*
 * Collects one key group for late viewers, with an empty list doubling as the waiting state: after
 * an overflow, packets are refused until the next key frame starts a new group.
 */
#include "devicehost/stream/KeyGroupCache.h"

void KeyGroupCache::add(const MediaPacketHeader& header, const std::string& payload) {
  if (header.isKeyFrame()) {
    packets_.clear();
    bytes_ = 0;
  } else if (packets_.empty()) {
    return;
  }
  if (bytes_ + payload.size() > kMaxBytes) {
    packets_.clear();
    bytes_ = 0;
    return;
  }
  packets_.push_back(Packet{header, payload});
  bytes_ += payload.size();
}

bool KeyGroupCache::replay(const std::function<bool(const MediaPacketHeader&, const std::string&)>& write) const {
  for (const Packet& p : packets_) {
    if (!write(p.header, p.payload)) return false;
  }
  return true;
}
