// The hand-off of decoded pictures from a decoder thread to the UI thread's
// drawing: only the newest picture is kept, and what the UI never saw is
// counted, so decoding never waits for drawing and no latency queues up.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

struct AVFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, AVFrameFree>;

class NewestPicture {
 public:
  // Takes a reference to the frame's buffers (no copy of the planes).
  void put(const AVFrame* frame);
  // The newest picture since the last take, or null.
  FramePtr take();
  uint64_t delivered() const;
  uint64_t skipped() const;

 private:
  mutable std::mutex mutex_;  // every field below
  FramePtr picture_;
  uint64_t delivered_ = 0;
  uint64_t skipped_ = 0;
};
