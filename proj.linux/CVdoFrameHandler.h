// Receives the frames of a video source: bottom-up BGR24 rows (the DIB
// layout of the webcam's sample grabber), each row padded to 4 bytes.
// Called on the source's own thread.
#pragma once

#include <cstddef>
#include <cstdint>

class CVdoFrameHandler {
 public:
  virtual ~CVdoFrameHandler() = default;
  // sampleTime: seconds since the source opened. length covers every padded
  // row: height x ((3 x width + 3) & ~3) bytes.
  virtual void onFrame(double sampleTime, const uint8_t* bytes, size_t length, int width,
                       int height) = 0;
};
