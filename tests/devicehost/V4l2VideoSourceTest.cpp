// The V4L2 webcam, where the machine has one: its sizes and frames of the
// size it reports. Nodes that are no camera (missing, a plain file, a
// device that is not for video, a directory) list nothing, open nothing
// and say why; the webcam setting picks the synthetic picture only by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include <cstdlib>

#include "SyntheticVideoSource.h"
#include "V4l2VideoSource.h"
#include "base/UserDefault.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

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

TEST(V4l2VideoSource, ANodeThatIsNoCameraListsNothingOpensNothingAndSaysWhy) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::writeFile(dir.file("plain"), "not a camera"));
  struct Case {
    const char* name;
    std::string path;
    const char* why;
  } cases[] = {
      {"missing", dir.file("video0"), "no such node"},
      {"a plain file", dir.file("plain"), "not a device node"},
      {"a directory", dir.path(), "not a device node"},
      {"a device that is not for video", "/dev/null", "not a video device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    V4l2VideoSource camera(c.path);
    EXPECT_TRUE(camera.sizes().empty());
    EXPECT_NE(camera.problem().find(c.why), std::string::npos) << camera.problem();
    EXPECT_FALSE(camera.open(640, 480, 10));
    EXPECT_FALSE(camera.isOpen());
    EXPECT_FALSE(log.matching({c.path, "cannot capture", c.why}).empty());
  }
}

// The webcam setting: the environment first, then the saved setting.
class CaptureDeviceSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* env = std::getenv(kEnv)) saved_ = env, hadEnv_ = true;
    unsetenv(kEnv);
  }
  void TearDown() override {
    hadEnv_ ? setenv(kEnv, saved_.c_str(), 1) : unsetenv(kEnv);
    if (auto* settings = cocos2d::UserDefault::getInstance()) settings->setStringForKey(kKey, "");
  }
  static constexpr const char* kEnv = "ORVENDALE_CAPTURE_DEVICE";
  static constexpr const char* kKey = "CaptureDevice";
  testsupport::TempDir dir;

 private:
  std::string saved_;
  bool hadEnv_ = false;
};

TEST_F(CaptureDeviceSetting, TheSyntheticPictureComesOnlyWhenNamedNeverInPlaceOfAMissingCamera) {
  const std::string missing = dir.file("video0");
  {
    testsupport::LogCapture log;
    setenv(kEnv, missing.c_str(), 1);
    std::unique_ptr<VideoSource> source = VideoSource::createDefault();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->name(), missing);
    EXPECT_TRUE(source->sizes().empty());
    EXPECT_FALSE(source->open(640, 480, 10));
    EXPECT_FALSE(log.matching({"no usable camera at", missing, "no such node"}).empty());
  }
  setenv(kEnv, VideoSource::kSyntheticName, 1);
  EXPECT_EQ(VideoSource::createDefault()->name(), VideoSource::kSyntheticName);
  // The saved setting, when the environment says nothing.
  unsetenv(kEnv);
  auto* settings = cocos2d::UserDefault::getInstance();
  ASSERT_NE(settings, nullptr);
  settings->setStringForKey(kKey, VideoSource::kSyntheticName);
  EXPECT_EQ(VideoSource::createDefault()->name(), VideoSource::kSyntheticName);
  settings->setStringForKey(kKey, missing);
  EXPECT_EQ(VideoSource::createDefault()->name(), missing);
  // Nothing set: the first video node, whatever this machine has there.
  settings->setStringForKey(kKey, "");
  EXPECT_EQ(VideoSource::createDefault()->name(), VideoSource::kDefaultDevice);
}

}  // namespace
