// One byte range of a recording and the plan of ranges a fetch asks for,
// built from the recording's 70-entry key-frame index. Value types; the
// fetcher that owns them runs on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/media/StreamHeader.h"

struct FetchRange {
  std::string text;  // "<start>-<end>", the request tag (end exclusive)
  uint64_t requestId = 0;
  int firstIndex = 0;
  int nextIndex = 0;
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive
  uint64_t length = 0;
  std::string body;
  int attempts = 0;
  bool keyOnly = false;
};

class FetchRangePlan {
 public:
  // Bounds on what a listed file may make us download into memory.
  static constexpr uint64_t kMaxKeyBlob = 4u << 20;
  static constexpr uint64_t kMaxRange = 32u << 20;
  static constexpr uint64_t kMaxFileSize = 1ull << 30;

  FetchRangePlan(const t_VideoHeader& header, uint64_t fileSize)
      : header_(header), fileSize_(fileSize) {}

  // rangeUnits: entries a full range covers at least; raised to 5 once a
  // full range was built (the first range stays small so playback starts
  // after a short download).
  bool buildRange(FetchRange* range, int i, bool keyOnly, int* rangeUnits) const;
  // fastSec 0: full ranges from startIndex to the end; other values: the
  // key blob of every fastSec-th entry (80 and 90: only the first).
  std::vector<FetchRange> buildRanges(int startIndex, int fastSec, int* rangeUnits) const;

 private:
  const t_VideoHeader header_;
  const uint64_t fileSize_;
};
