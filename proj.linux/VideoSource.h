// A webcam as the device host sees it: the sizes it offers and a running
// capture that hands bottom-up BGR24 frames to one handler. open, close and
// setHandler run on the owner's thread; frames arrive on the source's thread,
// which close() joins, so no frame reaches a handler after close returns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CVdoFrameHandler.h"

struct VideoSize {
  int width = 0;
  int height = 0;
};

class VideoSource {
 public:
  virtual ~VideoSource() = default;

  virtual std::string name() const = 0;
  // Sizes the device offers, without repetitions, in the device's order.
  virtual std::vector<VideoSize> sizes() = 0;
  // Starts capture at the offered size equal to the request, else at the
  // first offered size; width()/height() then tell the size the frames have.
  // False when the device cannot capture.
  virtual bool open(int width, int height, int frameRate) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Null disconnects. Frames before a handler is set are dropped.
  virtual void setHandler(CVdoFrameHandler* handler) = 0;

  // Bytes of one padded BGR24 row of a frame this wide.
  static size_t rowStride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }
  // Index of the size equal to the request; 0 when none is (or the list is empty).
  static size_t pickSize(const std::vector<VideoSize>& offered, int width, int height);

  static constexpr const char* kSyntheticName = "synthetic";
  static constexpr const char* kDefaultDevice = "/dev/video0";

  // The webcam this PC uses: the V4L2 device that ORVENDALE_CAPTURE_DEVICE
  // (or else the setting "CaptureDevice") names, "/dev/video0" when neither
  // does. The synthetic test picture only when one of them says "synthetic":
  // never in place of a camera that is missing or unusable, which lists no
  // size and does not open (the log says which node and why).
  static std::unique_ptr<VideoSource> createDefault();
};
