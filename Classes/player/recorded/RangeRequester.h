// Where recording fetchers send their byte-range requests: the keep-alive
// pool in the program, a scripted fake in tests. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/recorded/KeepAliveRequestQueue.h"

struct RangeRequest {
  using Callback = std::function<void(const KeepAliveResponse&)>;
  std::string url;  // path, appended to the host
  std::string tag;
  int64_t firstByte = 0;
  int64_t lastByte = 0;  // inclusive
  Callback callback;
};

class RangeRequester {
 public:
  virtual ~RangeRequester() = default;
  // 0 when nothing was queued.
  virtual uint64_t addRequest(const std::string& host, RangeRequest request) = 0;
  // The request's callback will not run.
  virtual void cancel(uint64_t id) = 0;
};
