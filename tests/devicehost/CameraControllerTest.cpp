// The capture controller's own rules: sizes and what they tell the stream
// header, bitrate restarts and their floor, microphone staging into 2048-byte
// chunks, repeated start and stop, and a camera that cannot capture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SyntheticVideoSource.h"
#include "WaveIn.h"
#include "core/base/AppValues.h"
#include "core/session/AccountData.h"
#include "devicehost/capture/CameraControllerInternal.h"
#include "support/LogCapture.h"

namespace {

// A webcam that is there but cannot capture.
class BrokenSource : public VideoSource {
 public:
  std::string name() const override { return "broken"; }
  // A size is on offer although open() refuses whatever it is asked for, so the source looks like
  // a present webcam until capture is tried.
  std::vector<VideoSize> sizes() override { return {{640, 480}}; }
  bool open(int, int, int) override { return false; }
  void close() override {}
  bool isOpen() const override { return false; }
  int width() const override { return 0; }
  int height() const override { return 0; }
  void setHandler(CVdoFrameHandler*) override {}
};

class CameraControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // WaveIn is one instance shared by every test, so its source is set again before each. With
    // kNone, the only microphone bytes are those a test passes to onMicPcm, which the exact staged
    // counts rely on.
    WaveIn::Source none;
    none.kind = WaveIn::Source::kNone;
    WaveIn::getInstance()->setSource(none);
  }
  // Without a source the controller gets the synthetic camera. Both sinks discard their data, so
  // tests look at the controller's state and not at a stream. The starting size is the last one
  // the synthetic camera lists, index 3.
  std::unique_ptr<CameraControllerInternal> make(std::unique_ptr<VideoSource> source = nullptr) {
    CameraControllerImpl::Options options;
    options.source = source ? std::move(source) : std::make_unique<SyntheticVideoSource>();
    options.videoSink = [](const uint8_t*, size_t) {};
    options.audioSink = [](const uint8_t*, size_t) {};
    auto controller = std::make_unique<CameraControllerInternal>(nullptr, std::move(options));
    controller->setResolution("160:120", 3);
    return controller;
  }
};

TEST_F(CameraControllerTest, SizeTextNeedsWidthAndHeight) {
  auto controller = make();
  EXPECT_TRUE(controller->setResolution("640:480", 1));
  EXPECT_EQ(AccountData::getInstance()->getVideoWidth(), 640);
  EXPECT_EQ(AccountData::getInstance()->getVideoHeight(), 480);
  EXPECT_FALSE(controller->setResolution("640", 2));
  EXPECT_FALSE(controller->setResolution("640:480:1", 2));
  EXPECT_FALSE(controller->setResolution("a:b", 2));
  // The three refused texts left the size from the first call in place.
  EXPECT_EQ(controller->impl()->width(), 640);
}

TEST_F(CameraControllerTest, StartTellsTheBuffersTheSizeActuallyCaptured) {
  auto controller = make();
  // The synthetic camera has no 1000 x 500: it captures at its first size.
  controller->setResolution("1000:500", 0);
  ASSERT_TRUE(controller->start());
  // The account data must hold what start() really opened, 1280 x 720, and not the 1000 x 500
  // asked for.
  EXPECT_EQ(AccountData::getInstance()->getVideoWidth(), 1280);
  EXPECT_EQ(AccountData::getInstance()->getVideoHeight(), 720);
  controller->stop();
}

TEST_F(CameraControllerTest, ScaledBitrateHasAFloorAndIgnoresFactorsOutOfRange) {
  struct Case {
    const char* name;
    int configured;
    // A factor of 0.25 is still accepted: 400,000 gives 100,000, which is raised to 128,000. At
    // 0.2 or 1.5 the encoder stays at the configured rate.
    float factor;
    int expected;  // the encoder's rate afterwards
  } cases[] = {
      {"half", 1'048'576, 0.5f, 524'288},
      {"quarter of a low rate stops at 128 kbit/s", 400'000, 0.25f, 128'000},
      {"0.2 is out of range", 1'048'576, 0.2f, 1'048'576},
      {"1.5 is out of range", 1'048'576, 1.5f, 1'048'576},
      {"1 reopens at the configured rate", 393'216, 1.0f, 393'216},
  };
  auto controller = make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->setBitrate(c.configured);
    controller->restartEncoder(0);  // the stopped controller ignores it
    ASSERT_TRUE(controller->start());
    controller->scaleBitrate(c.factor);
    EXPECT_EQ(controller->impl()->encoder()->bitrate(), c.expected);
    // Scaling touches the running encoder only. The configured rate is kept, which is what lets
    // the restart with 0 below return to it.
    EXPECT_EQ(controller->impl()->bitrate(), c.configured);
    controller->restartEncoder(0);
    EXPECT_EQ(controller->impl()->encoder()->bitrate(), c.configured);
    // Stopped again so that the next row sets its rate, and tries its ignored restart, on a
    // controller that is not running.
    controller->stop();
  }
}

TEST_F(CameraControllerTest, MicrophoneStagesWholeChunksAlsoMinimised) {
  auto controller = make();
  ASSERT_TRUE(controller->start());
  controller->disableAudio();
  controller->impl()->onMicPcm(std::string(3000, '\1'), 1);
  EXPECT_EQ(controller->impl()->stagedMicBytes(), 0u);  // audio off: nothing staged
  controller->enableAudio();
  // The window minimised: the camera keeps its sound as it keeps its picture.
  isInBackground = true;
  controller->impl()->onMicPcm(std::string(3000, '\1'), 1);
  isInBackground = false;
  // One whole chunk has left the stage: 3000 - 2048 = 952 bytes remain.
  EXPECT_EQ(controller->impl()->stagedMicBytes(), 952u);
  controller->impl()->onMicPcm(std::string(2000, '\2'), 1);
  // The remainder is carried over and joined with the new bytes: 952 + 2000 = 2952, less one chunk
  // of 2048, leaves 904.
  EXPECT_EQ(controller->impl()->stagedMicBytes(), 904u);
  EXPECT_EQ(controller->impl()->audioSender()->chunkLength(), 2048);
  controller->stop();
}

TEST_F(CameraControllerTest, RepeatedStartAndStopDoNothing) {
  auto controller = make();
  EXPECT_TRUE(controller->start());
  // Starting while already running counts as success, not as a failure.
  EXPECT_TRUE(controller->start());
  EXPECT_TRUE(controller->isRunning());
  EXPECT_TRUE(WaveIn::getInstance()->isRunning());
  controller->stop();
  controller->stop();
  EXPECT_FALSE(controller->isRunning());
  EXPECT_FALSE(WaveIn::getInstance()->isRunning());
  // The doubled stop leaves the controller fit to start again.
  EXPECT_TRUE(controller->start());
  controller->stop();
}

TEST_F(CameraControllerTest, CameraThatCannotCaptureLeavesEverythingStopped) {
  testsupport::LogCapture log;
  // The capture of the log is already in place here, so the message written during start() is
  // caught.
  auto controller = make(std::make_unique<BrokenSource>());
  EXPECT_FALSE(controller->start());
  EXPECT_FALSE(controller->isRunning());
  EXPECT_TRUE(controller->impl()->captureFailed());
  EXPECT_FALSE(WaveIn::getInstance()->isRunning());  // no sound under a missing picture
  EXPECT_FALSE(log.matching({"capture did not start"}).empty());
}

TEST_F(CameraControllerTest, BothCameraNamesListTheOneWebcam) {
  auto controller = make();
  EXPECT_EQ(controller->getCameraNames(), std::vector<std::string>{"Back Camera"});
  // Largest first: index 0 is the size taken when the requested one does not exist, and index 3 is
  // the one make() sets.
  std::vector<std::string> sizes{"1280:720", "640:480", "320:240", "160:120"};
  EXPECT_EQ(controller->getResolutions("Back Camera"), sizes);
  // The front name is not listed above, yet asking for it gives the same webcam's sizes.
  EXPECT_EQ(controller->getResolutions("Front Camera"), sizes);
  EXPECT_FALSE(controller->hasTorch());
}

}  // namespace
