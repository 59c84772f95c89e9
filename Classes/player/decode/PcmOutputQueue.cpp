/*
 * Holds a byte FIFO between the thread that appends sound and the one that pulls it. append adds
 * at the back and drops from the front once over the cap; pull takes from the front and pads with
 * silence. The drop and underrun counts run on through clear.
 */
#include "player/decode/PcmOutputQueue.h"

#include <algorithm>
#include <cstring>

PcmOutputQueue::PcmOutputQueue(int bytesPerSecond, int blockAlign)
    : bytesPerSecond_(std::max(bytesPerSecond, 1)), blockAlign_(std::max(blockAlign, 1)) {}

// Whole sample frames only, so dropping never shifts the channels.
size_t PcmOutputQueue::capBytes() const {
  // At 22050 bytes a second with blocks of 2 this gives 3307, cut to 3306 below.
  size_t cap = static_cast<size_t>(bytesPerSecond_) * kMaxQueuedMs / 1000;
  return cap - cap % static_cast<size_t>(blockAlign_);
}

void PcmOutputQueue::append(const uint8_t* pcm, size_t size) {
  if (!pcm || size == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.insert(bytes_.end(), pcm, pcm + size);
  const size_t cap = capBytes();
  if (bytes_.size() > cap) {
    size_t drop = bytes_.size() - cap;
    // Rounds the drop up to whole blocks: with blocks of 4, a 6-byte excess drops 8, and an excess
    // of 8 stays 8.
    drop += (blockAlign_ - drop % blockAlign_) % blockAlign_;
    drop = std::min(drop, bytes_.size());
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(drop));
    dropped_ += drop;
  }
}

size_t PcmOutputQueue::pull(uint8_t* out, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t given = std::min(size, bytes_.size());
  std::copy(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(given), out);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(given));
  // Counts once per short pull, however many bytes are missing.
  if (given < size) {
    std::memset(out + given, 0, size - given);
    ++underruns_;
  }
  return given;
}

void PcmOutputQueue::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.clear();
}

size_t PcmOutputQueue::queuedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_.size();
}

int PcmOutputQueue::queuedMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(bytes_.size() * 1000 / static_cast<size_t>(bytesPerSecond_));
}

uint64_t PcmOutputQueue::droppedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

uint64_t PcmOutputQueue::underruns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return underruns_;
}
