// Motion and face alarms from recorded test patterns: the synthetic camera's
// moving block against its still scene, with the clock driven by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SyntheticFrames.h"
#include "devicehost/capture/FaceDetector.h"
#include "devicehost/capture/MotionDetector.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

class MotionDetectorTest : public ::testing::Test {
 protected:
  std::unique_ptr<MotionDetector> make(int alarmMode = 1) {
    MotionDetector::Hooks hooks;
    hooks.nowSeconds = [this] { return now; };
    hooks.alarmMode = [alarmMode] { return alarmMode; };
    hooks.motion = [this](bool on) { (on ? motionOn : motionOff)++; };
    hooks.face = [this](bool on) { faceOn += on ? 1 : 0; };
    hooks.snapshot = [this](const std::string& rgba, int w, int h) {
      snapshotBytes = rgba.size();
      snapshotWidth = w;
      snapshotHeight = h;
    };
    auto detector = std::make_unique<MotionDetector>(5, hooks);
    detector->setScale(15);
    detector->setHold(3);
    detector->enable();
    return detector;
  }
  // Analyses frames first..first+count-1 of the pattern.
  void play(MotionDetector& d, uint32_t first, int count, bool moving) {
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> f = syntheticframes::yuv(kW, kH, first + i, moving);
      d.pushFrame(f.data(), f.size(), kW, kH, nullptr);
      ASSERT_TRUE(d.analyse());
    }
  }

  int64_t now = 1'000'000;
  int motionOn = 0, motionOff = 0, faceOn = 0;
  size_t snapshotBytes = 0;
  int snapshotWidth = 0, snapshotHeight = 0;
};

TEST(MotionThresholds, FollowSensitivityAndScale) {
  struct Case {
    int sensitivity, scale, cols, rows, width, height;
  } cases[] = {
      {5, 15, 480, 360, 53, 42},
      {10, 15, 480, 360, 17, 15},
      {1, 15, 480, 360, 82, 64},
      {5, 1, 480, 360, 12, 12},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    MotionDetector::thresholds(c.sensitivity, c.scale, c.cols, c.rows, &w, &h);
    EXPECT_EQ(w, c.width) << c.sensitivity << "/" << c.scale;
    EXPECT_EQ(h, c.height) << c.sensitivity << "/" << c.scale;
  }
}

TEST_F(MotionDetectorTest, AnalysesAReducedLumaPictureAndKeepsTheSnapshot) {
  auto d = make();
  play(*d, 0, 1, false);
  EXPECT_EQ(d->motionWidth(), 480);
  EXPECT_EQ(d->motionHeight(), 360);
  EXPECT_EQ(snapshotWidth, kW);
  EXPECT_EQ(snapshotHeight, kH);
  EXPECT_EQ(snapshotBytes, static_cast<size_t>(kW) * kH * 4);
  EXPECT_FALSE(d->analyse());  // nothing waits any more
}

TEST_F(MotionDetectorTest, OnlyOneFrameWaits) {
  auto d = make();
  std::vector<uint8_t> a = syntheticframes::yuv(kW, kH, 0, false);
  d->pushFrame(a.data(), a.size(), kW, kH, nullptr);
  std::vector<uint8_t> wrong(10);
  d->pushFrame(wrong.data(), wrong.size(), kW, kH, nullptr);  // refused: not a whole frame
  EXPECT_TRUE(d->analyse());
  EXPECT_FALSE(d->analyse());
}

TEST_F(MotionDetectorTest, StillSceneRaisesNothing) {
  auto d = make();
  play(*d, 0, 40, false);
  EXPECT_EQ(d->state(), MotionDetector::kQuiet);
  EXPECT_EQ(motionOn, 0);
}

TEST_F(MotionDetectorTest, MovingBlockRaisesOneAlarmPerRisingEdge) {
  auto d = make();
  play(*d, 0, 10, false);
  ASSERT_EQ(d->state(), MotionDetector::kQuiet);
  play(*d, 1, 15, true);
  EXPECT_EQ(motionOn, 1);
  EXPECT_EQ(d->state(), MotionDetector::kMoving);
  // Still again: the alarm holds for its 3 s, then ends.
  play(*d, 0, 20, false);
  EXPECT_EQ(motionOff, 0);
  now += 3;
  play(*d, 0, 20, false);
  EXPECT_EQ(motionOff, 1);
  EXPECT_EQ(d->state(), MotionDetector::kQuiet);
  // Moving again within 30 s of the alarm: no new one.
  now += 10;
  play(*d, 40, 15, true);
  EXPECT_EQ(motionOn, 1);
  // After 30 s the next movement is a new alarm.
  play(*d, 0, 20, false);
  now += 30;
  play(*d, 80, 15, true);
  EXPECT_EQ(motionOn, 2);
}

TEST_F(MotionDetectorTest, DisabledDetectorRaisesNothing) {
  auto d = make();
  d->disable();
  play(*d, 0, 10, false);
  play(*d, 1, 15, true);
  EXPECT_EQ(motionOn, 0);
  EXPECT_EQ(d->state(), MotionDetector::kInitialising);
}

// A cascade that answers "face" for every window: depth 1, one tree whose
// both leaves pass.
std::string everyWindowCascade() {
  std::string bytes(16, '\0');
  bytes[8] = 1;   // depth
  bytes[12] = 1;  // trees
  bytes += std::string(4, '\0');  // one node
  float leaves[2] = {1.0f, 1.0f}, threshold = 0.0f;
  bytes.append(reinterpret_cast<char*>(leaves), sizeof leaves);
  bytes.append(reinterpret_cast<char*>(&threshold), sizeof threshold);
  return bytes;
}

TEST_F(MotionDetectorTest, FaceModeTurnsMotionIntoAFaceScan) {
  auto d = make(MotionDetector::kFaceMode);
  auto faces = std::make_unique<FaceDetector>();
  ASSERT_TRUE(faces->loadPico(everyWindowCascade()));
  d->setFaceDetector(std::move(faces));
  play(*d, 0, 10, false);
  play(*d, 1, 3, true);
  EXPECT_EQ(motionOn, 0);  // face mode: motion alone is no alarm
  EXPECT_EQ(faceOn, 1);
  EXPECT_EQ(d->state(), MotionDetector::kMoving);
  EXPECT_FALSE(d->facePending());
}

TEST_F(MotionDetectorTest, FaceModeWithoutAFaceRaisesNothing) {
  auto d = make(MotionDetector::kFaceMode);
  d->setFaceDetector(nullptr);
  play(*d, 0, 10, false);
  play(*d, 1, 10, true);
  EXPECT_EQ(motionOn, 0);
  EXPECT_EQ(faceOn, 0);
  EXPECT_TRUE(d->facePending());
}

}  // namespace
