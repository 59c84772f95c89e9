/*
 * Holds microphone bytes in one locked queue between push, which trims the oldest, and take, which
 * cuts the rest into bodies.
 */
#include "player/live/TalkUplink.h"

#include <algorithm>

void TalkUplink::push(const uint8_t* pcm, size_t bytes) {
  if (!pcm || bytes == 0) return;
  std::lock_guard<std::mutex> guard(mutex_);
  pcm_.insert(pcm_.end(), pcm, pcm + bytes);
  // With 16003 bytes queued, (3 + 1) & ~1 drops 4: rounding up keeps the limit.
  if (pcm_.size() > kMaxQueuedBytes) {
    // Whole samples go, so the rest stays aligned.
    size_t excess = (pcm_.size() - kMaxQueuedBytes + 1) & ~size_t{1};
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(excess));
    dropped_ += excess;
  }
}

std::vector<std::string> TalkUplink::take() {
  std::vector<std::string> bodies;
  std::lock_guard<std::mutex> guard(mutex_);
  while (pcm_.size() >= 2) {
    // An odd last byte waits for its other half: 5001 bytes give 4096 and 904 and leave one.
    size_t n = std::min(pcm_.size() & ~size_t{1}, kMaxChunkBytes);
    std::string body(1, static_cast<char>(kSpeech));
    body.append(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(n));
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(n));
    bodies.push_back(std::move(body));
  }
  return bodies;
}

void TalkUplink::clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  pcm_.clear();
}

uint64_t TalkUplink::droppedBytes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return dropped_;
}
