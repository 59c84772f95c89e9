// The newest key frame of a live stream and every packet after it, so that
// a viewer who joins a running relay starts at once with a picture it can
// decode instead of waiting for the camera's next key frame (an IP camera
// cannot be asked for one). Owned by the relay's thread; no lock.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/media/MediaPacketHeader.h"

class KeyGroupCache {
 public:
  // A group longer than this (a camera with key frames far apart) is given
  // up until the next key frame: a joining viewer then waits for that one.
  static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

  // A key frame starts a new group; other packets join the group, if any.
  void add(const MediaPacketHeader& header, const std::string& payload);
  bool empty() const { return packets_.empty(); }
  // Hands every kept packet over, key frame first; stops at the first false.
  bool replay(const std::function<bool(const MediaPacketHeader&, const std::string&)>& write) const;

 private:
  struct Packet {
    MediaPacketHeader header;
    std::string payload;
  };
  std::vector<Packet> packets_;
  size_t bytes_ = 0;
};
