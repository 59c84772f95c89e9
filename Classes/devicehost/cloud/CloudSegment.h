// One finished cloud segment or motion clip: the ".fm" bytes (708-byte
// header, then the body) and the facts its report carries. A plain value.
#pragma once

#include <cstdint>
#include <string>

struct CloudSegment {
  int cameraId = 0;
  std::string objectName;  // "<prefix><camera>_<created ms>.fm"
  int64_t startTime = 0;   // epoch ms
  int64_t endTime = 0;
  int64_t eventTime = 0;   // motion start, 0 = none
  int64_t createdTime = 0;
  int64_t expiry = 0;
  // When its store said "no" to it (epoch ms), for a segment kept after
  // that answer; 0: never. Kept in its facts, so that what holds its
  // camera back lies where the segment lies and a restart still knows it.
  int64_t refusedAt = 0;
  std::string bytes;
};
