// One compressed audio or video frame in memory, owned by whoever holds it:
// the producer until it is pushed, the frame queue while queued, the player
// after it is popped. Moved, never copied, between those owners.
#pragma once

#include <cstdint>
#include <vector>

struct MediaFrame {
  // The record type byte: bit 0 audio (clear = video), bit 1 key frame.
  static constexpr uint8_t kAudio = 0x01;
  static constexpr uint8_t kKey = 0x02;

  uint8_t flags = 0;
  uint32_t timeMs = 0;
  std::vector<uint8_t> data;

  uint32_t size() const { return static_cast<uint32_t>(data.size()); }
  bool empty() const { return data.empty(); }
  bool isAudio() const { return (flags & kAudio) != 0; }
  bool isVideo() const { return !isAudio(); }
  bool isVideoKey() const { return isVideo() && (flags & kKey) != 0; }
};
