// The webcam's frame handler: owns the video source, drops frames while
// capture is off, converts each bottom-up BGR24 frame to planar 4:2:0 and
// hands it to the capture controller's frame path. open/close and the
// enable flag run on the controller's thread; onFrame on the source's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CVdoFrameHandler.h"
#include "VideoSource.h"

class CMyClas : public CVdoFrameHandler {
 public:
  // One converted frame (width x height x 3/2 bytes, Y then Cb then Cr).
  using FramePath = std::function<void(std::vector<uint8_t> yuv, int width, int height)>;

  explicit CMyClas(std::unique_ptr<VideoSource> source);
  ~CMyClas() override;

  void setFramePath(FramePath path) { path_ = std::move(path); }
  VideoSource* source() { return source_.get(); }
  void setEnabled(bool on) { enabled_ = on; }

  // Opens the source near the requested size and connects this handler;
  // false (and nothing running) when the source cannot capture.
  bool open(int width, int height, int frameRate);
  void close();

  void onFrame(double sampleTime, const uint8_t* bytes, size_t length, int width,
               int height) override;

  // Bottom-up BGR24 (rows padded to 4 bytes) to planar 4:2:0, BT.601 studio
  // range, chroma taken from one pixel of each 2 x 2 block. 1 on success with
  // *outLength = w x h x 3/2; 0 (nothing written) for null buffers, odd or
  // non-positive sizes, an input shorter than its rows or a short output.
  static int convertToYuv420(const uint8_t* rgb, size_t rgbLength, int width, int height,
                             uint8_t* out, size_t* outLength);

  uint64_t rejectedFrames() const { return rejected_.load(); }

 private:
  std::unique_ptr<VideoSource> source_;
  FramePath path_;  // set before open, read on the source's thread
  std::atomic<bool> enabled_{true};
  std::atomic<uint64_t> rejected_{0};
};
