// Sound alarms from levels the microphone path computes: calibration, the
// threshold above the learned quiet, the hold and the re-alarm pause, with
// the clock driven by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WaveIn.h"
#include "devicehost/audio/PcmLevel.h"
#include "devicehost/audio/SoundDetector.h"

namespace {

int levelOfTone(int amplitude) {
  std::vector<int16_t> pcm(1024);
  WaveIn::makeTone(pcm.data(), pcm.size(), 0, 440, amplitude);
  return pcmLevel(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
}

class SoundDetectorTest : public ::testing::Test {
 protected:
  SoundDetectorTest() {
    SoundDetector::Hooks hooks;
    hooks.nowUs = [this] { return nowUs; };
    hooks.sound = [this](bool on) { (on ? raised : ended)++; };
    detector = std::make_unique<SoundDetector>(1, hooks);
    // As the camera screen sets it: sensitivity 5, step 4, hold 3 s.
    detector->setSensitivity(5);
    detector->setStep(4);
    detector->setHold(3);
  }
  void calibrate(int level) {
    for (size_t i = 0; i < SoundDetector::kCalibrationLevels; ++i) detector->feed(level);
    ASSERT_EQ(detector->state(), SoundDetector::kCalibrating);
    detector->feed(100);  // closes the calibration without being used
    ASSERT_EQ(detector->state(), SoundDetector::kQuiet);
  }

  int64_t nowUs = 5'000'000'000;
  int raised = 0, ended = 0;
  std::unique_ptr<SoundDetector> detector;
};

TEST_F(SoundDetectorTest, TwentyLevelsOnlyCalibrate) {
  calibrate(levelOfTone(100));
  EXPECT_EQ(detector->baseline(), levelOfTone(100));
  EXPECT_EQ(detector->threshold(), detector->baseline() + 4 * 5 + 10);
  EXPECT_EQ(raised, 0);
}

TEST_F(SoundDetectorTest, LoudToneRaisesOneAlarmThatHoldsThenEnds) {
  const int quiet = levelOfTone(100);   // about 50
  const int loud = levelOfTone(16000);  // about 94: 30 dB above the quiet room
  calibrate(quiet);
  detector->feed(quiet);
  EXPECT_EQ(raised, 0);
  detector->feed(loud);
  EXPECT_EQ(raised, 1);
  detector->feed(loud);
  detector->feed(quiet);  // quiet again, but within the hold
  EXPECT_EQ(ended, 0);
  nowUs += 3'000'000;
  detector->feed(quiet);
  EXPECT_EQ(ended, 1);
  // Loud again within 10 s of the alarm: no new alarm.
  nowUs += 2'000'000;
  detector->feed(loud);
  EXPECT_EQ(raised, 1);
  nowUs += 10'000'000;
  detector->feed(loud);
  EXPECT_EQ(raised, 2);
}

TEST_F(SoundDetectorTest, ModerateRiseStaysBelowTheThreshold) {
  calibrate(levelOfTone(100));
  detector->feed(levelOfTone(1000));  // 20 dB up: under the 30 dB the settings ask
  EXPECT_EQ(raised, 0);
}

TEST_F(SoundDetectorTest, BaselineFollowsDownAtOnceAndCreepsUpAfterASecond) {
  calibrate(60);
  detector->feed(40);
  EXPECT_EQ(detector->baseline(), 40);
  detector->feed(50);
  EXPECT_EQ(detector->baseline(), 40);
  nowUs += 1'500'000;
  detector->feed(50);
  EXPECT_EQ(detector->baseline(), 41);
}

TEST_F(SoundDetectorTest, EnableAndDisableRestartCalibration) {
  calibrate(50);
  detector->disable();
  detector->feed(100);
  EXPECT_EQ(raised, 0);
  detector->enable();
  EXPECT_EQ(detector->state(), SoundDetector::kCalibrating);
  calibrate(70);
  EXPECT_EQ(detector->baseline(), 70);
}

}  // namespace
