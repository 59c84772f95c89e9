/*
 * Passes compressed packets from one thread to another under a single mutex, within a packet and a
 * byte limit. append() stamps each node with the current serial, and a marker raises it first, so
 * the taker can tell packets queued before a restart from later ones. abort() wakes waiting takers
 * but leaves the nodes in place until clear(), or until they are taken after the next start().
 */
#include "player/decode/CorePacketQueue.h"

#include <utility>

PacketPtr CorePacketQueue::makeFlushMarker() { return PacketPtr(av_packet_alloc()); }

void CorePacketQueue::start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = false;
    awaitingKey_ = false;
    // Raised before the push, so the marker itself carries the new serial.
    ++serial_;
    nodes_.push_back(Node{makeFlushMarker(), serial_});
    bytes_ += kNodeOverhead;
  }
  cond_.notify_all();
}

bool CorePacketQueue::append(PacketPtr packet) {
  if (!packet) packet = makeFlushMarker();
  const bool marker = isFlushMarker(packet.get());
  const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
  PacketPtr refused;  // released outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (aborted_) {
      refused = std::move(packet);
      return false;
    }
    if (!marker) {
      const size_t size = static_cast<size_t>(packet->size);
      // With 600 packets queued the next is refused even if it is a key one; markers skip this
      // check.
      const bool full = nodes_.size() >= kMaxPackets || bytes_ + size + kNodeOverhead > kMaxBytes;
      if (full || (awaitingKey_ && !key)) {
        // Whatever refers to a refused picture is useless until a key one.
        awaitingKey_ = true;
        refused = std::move(packet);
        return false;
      }
      awaitingKey_ = false;
    } else {
      ++serial_;
    }
    // takeLocked() subtracts by the same rule, or the total would drift.
    bytes_ += (marker ? 0 : static_cast<size_t>(packet->size)) + kNodeOverhead;
    nodes_.push_back(Node{std::move(packet), serial_});
  }
  cond_.notify_all();
  return true;
}

CorePacketQueue::GetResult CorePacketQueue::takeLocked(PacketPtr* out, int* serial) {
  // Checked before the nodes, so nothing queued is handed out after an abort.
  if (aborted_) return kAborted;
  if (nodes_.empty()) return kEmpty;
  Node node = std::move(nodes_.front());
  nodes_.pop_front();
  bytes_ -= (isFlushMarker(node.packet.get()) ? 0 : static_cast<size_t>(node.packet->size)) + kNodeOverhead;
  if (serial) *serial = node.serial;
  *out = std::move(node.packet);
  return kTaken;
}

CorePacketQueue::GetResult CorePacketQueue::get(PacketPtr* out, bool block, int* serial) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (block) cond_.wait(lock, [&] { return aborted_ || !nodes_.empty(); });
  return takeLocked(out, serial);
}

CorePacketQueue::GetResult CorePacketQueue::getFor(PacketPtr* out, std::chrono::milliseconds wait, int* serial) {
  std::unique_lock<std::mutex> lock(mutex_);
  cond_.wait_for(lock, wait, [&] { return aborted_ || !nodes_.empty(); });
  return takeLocked(out, serial);
}

void CorePacketQueue::abort() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    aborted_ = true;
  }
  cond_.notify_all();
}

void CorePacketQueue::clear() {
  // Declared before the lock and so destroyed after it: the packets are freed with the mutex
  // already released.
  std::deque<Node> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  gone.swap(nodes_);
  bytes_ = 0;
}

bool CorePacketQueue::aborted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return aborted_;
}

int CorePacketQueue::serial() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return serial_;
}

size_t CorePacketQueue::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodes_.size();
}

size_t CorePacketQueue::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}
