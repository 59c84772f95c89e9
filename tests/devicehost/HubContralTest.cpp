// The device-host controller as the alarm state and the P2P client use it:
// alarm countdowns and the alarm-mode rule.
#include <gtest/gtest.h>

#include "devicehost/HubContral.h"

namespace {

class HubContralTest : public ::testing::Test {
 protected:
  void SetUp() override { hub()->resetForTest(); }
  void TearDown() override { hub()->resetForTest(); }
  static HubContral* hub() { return HubContral::getInstance(); }
};

TEST_F(HubContralTest, AlarmCountsDownThreeSecondsAndRestartsOnRepeat) {
  hub()->raiseAlarm(9);
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(9), 3.0f);
  for (int i = 0; i < 20; ++i) hub()->updateData(0.1f);
  EXPECT_NEAR(hub()->getAlarmCountdown(9), 1.0f, 1e-3);
  hub()->raiseAlarm(9);  // again while running: a fresh 3 s
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(9), 3.0f);
  for (int i = 0; i < 31; ++i) hub()->updateData(0.1f);
  EXPECT_EQ(hub()->getAlarmCountdown(9), 0.0f);
}

TEST_F(HubContralTest, CamerasHaveTheirOwnCountdowns) {
  hub()->raiseAlarm(1);
  hub()->updateData(1.0f);
  hub()->raiseAlarm(2);
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(1), 2.0f);
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(2), 3.0f);
  EXPECT_EQ(hub()->getAlarmCountdown(3), 0.0f);
}

TEST_F(HubContralTest, StopCameraP2PWithUnknownIdChangesNothing) {
  hub()->startP2PPlay();
  hub()->stopCameraP2P(12345);
  EXPECT_TRUE(hub()->isP2PPlaying());
  hub()->stopP2PPlay();
  EXPECT_FALSE(hub()->isP2PPlaying());
}

TEST(HubContralAlarmMode, CausesPerMode) {
  struct Row {
    int mode;
    bool motion, sound, face;
  };
  const Row rows[] = {
      {0, false, false, false}, {1, true, false, false}, {2, false, true, false},
      {3, true, true, false},   {4, false, false, true}, {5, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(HubContral::alarmModeCovers(r.mode, HubContral::kCauseMotion), r.motion) << r.mode;
    EXPECT_EQ(HubContral::alarmModeCovers(r.mode, HubContral::kCauseSound), r.sound) << r.mode;
    EXPECT_EQ(HubContral::alarmModeCovers(r.mode, HubContral::kCauseFace), r.face) << r.mode;
  }
}

}  // namespace
