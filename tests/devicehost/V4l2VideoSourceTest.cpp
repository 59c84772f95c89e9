// The V4L2 webcam, where the machine has one (none in CI: the synthetic
// camera stands in there): its sizes, frames of the size it reports, and a
// missing device that opens nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "V4l2VideoSource.h"
#include "support/Eventually.h"

namespace {

class CountingHandler : public CVdoFrameHandler {
 public:
  void onFrame(double, const uint8_t*, size_t length, int width, int height) override {
    if (length >= VideoSource::rowStride(width) * height) ++frames;
  }
  std::atomic<int> frames{0};
};

TEST(V4l2VideoSource, CapturesFramesOfTheNegotiatedSize) {
  struct stat st {};
  if (stat("/dev/video0", &st) != 0) GTEST_SKIP() << "no camera on this machine";
  V4l2VideoSource camera("/dev/video0");
  std::vector<VideoSize> sizes = camera.sizes();
  if (sizes.empty()) GTEST_SKIP() << "/dev/video0 offers no YUYV or MJPEG size";
  CountingHandler handler;
  ASSERT_TRUE(camera.open(sizes.back().width, sizes.back().height, 10));
  camera.setHandler(&handler);
  EXPECT_EQ(camera.width(), sizes.back().width);
  EXPECT_TRUE(testsupport::eventually([&] { return handler.frames.load() >= 3; }));
  camera.close();
  EXPECT_FALSE(camera.isOpen());
}

TEST(V4l2VideoSource, MissingDeviceOffersNothingAndDoesNotOpen) {
  V4l2VideoSource camera("/dev/no-such-camera");
  EXPECT_TRUE(camera.sizes().empty());
  EXPECT_FALSE(camera.open(640, 480, 10));
  EXPECT_FALSE(camera.isOpen());
}

}  // namespace
