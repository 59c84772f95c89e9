// Alarm flags of this PC camera: one report per rising edge, the camera's
// detection settings, and reports kept for later while the link is down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/FakeGatewayLink.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/ServerChangeMgr.h"
#include "devicehost/HubContral.h"
#include "support/TempDir.h"

namespace {

constexpr int kAlarmCameraId = 9;

// The inner parameters field is itself JSON text, here an empty object, so it is quoted as a
// string.
std::string cameraJson(bool live, bool motion, bool sound) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  return std::string("{\"id\":") + std::to_string(kAlarmCameraId) + ",\"is_live\":" + b(live) +
         ",\"motion_detect\":" + b(motion) + ",\"sound_detect\":" + b(sound) + ",\"parameters\":\"{}\"}";
}

enum Kind { M, F, S };
struct Verdict {
  Kind kind;
  bool value;
};

// Drives the process-wide alarm state with a live camera that has both detections on, and captures
// what it would send in the fake link.
class CameraAlarmStateTest : public ::testing::Test {
 protected:
  // The singletons outlive a test, so flags, queued requests and countdowns are cleared before the
  // camera record is set.
  void SetUp() override {
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    HubContral::getInstance()->resetForTest();
    alarm()->resetForTest();
    setCamera(true, true, true);
  }
  void TearDown() override {
    alarm()->resetForTest();
    HubContral::getInstance()->resetForTest();
    // A report posted for the UI thread but not yet run would otherwise run in a later test.
    cocos2d::Director::getInstance()->getScheduler()->removeAllFunctionsToBePerformedInCocosThread();
  }

  static CameraAlarmState* alarm() { return CameraAlarmState::getInstance(); }
  static void setCamera(bool live, bool motion, bool sound) {
    AccountData::getInstance()->setLocalCameraInfo(cameraJson(live, motion, sound));
  }
  // Feeds the verdicts in order, since only a change from clear to set makes a report.
  static void apply(const std::vector<Verdict>& verdicts) {
    for (const Verdict& v : verdicts) {
      if (v.kind == M) alarm()->setMotion(v.value);
      if (v.kind == F) alarm()->setFace(v.value);
      if (v.kind == S) alarm()->setSound(v.value);
    }
  }
  // Returns the frame bodies in sending order and checks on the way that each went out as command
  // 65, type 0, to target -1.
  std::vector<std::string> bodies() {
    std::vector<std::string> out;
    for (const SentFrame& f : link.frames) {
      EXPECT_EQ(f.cmd, 65);
      EXPECT_EQ(f.type, 0);
      EXPECT_EQ(f.mode, 0xFE);
      EXPECT_EQ(f.target, -1);
      out.push_back(f.body);
    }
    return out;
  }

  testsupport::WritableHome home;
  FakeGatewayLink link;
};

TEST_F(CameraAlarmStateTest, OneReportPerRisingEdge) {
  const std::string motion = R"({"type":1})", sound = R"({"type":2})", face = R"({"type":5})";
  struct Row {
    const char* name;
    std::vector<Verdict> verdicts;
    std::vector<std::string> reports;
    bool motionAfter, soundAfter;
  };
  // Motion and face share one flag but report different types. In the third row motion raises it
  // (type 1), false clears it and face raises it again (type 5); in the second the flag is already
  // set, so face adds no report.
  const std::vector<Row> rows = {
      {"motion T,T,F,T", {{M, true}, {M, true}, {M, false}, {M, true}}, {motion, motion}, true, false},
      {"face while motion set", {{M, true}, {F, true}}, {motion}, true, false},
      {"face after motion cleared", {{M, true}, {M, false}, {F, true}}, {motion, face}, true, false},
      {"face clears what motion set", {{M, true}, {F, false}}, {motion}, false, false},
      {"sound T,T,F,T", {{S, true}, {S, true}, {S, false}, {S, true}}, {sound, sound}, false, true},
      {"falling edges only", {{M, false}, {S, false}}, {}, false, false},
      {"both flags", {{M, true}, {S, true}}, {motion, sound}, true, true},
  };
  for (const Row& row : rows) {
    // Each row starts with clear flags, no captured frames and no running countdown.
    alarm()->resetForTest();
    link.clear();
    HubContral::getInstance()->resetForTest();
    apply(row.verdicts);
    EXPECT_EQ(bodies(), row.reports) << row.name;
    EXPECT_EQ(alarm()->isMotionAlarm(), row.motionAfter) << row.name;
    EXPECT_EQ(alarm()->isSoundAlarm(), row.soundAfter) << row.name;
    // The hub's countdown for this camera runs exactly when the row made a report.
    EXPECT_EQ(HubContral::getInstance()->getAlarmCountdown(kAlarmCameraId) > 0, !row.reports.empty()) << row.name;
  }
}

TEST_F(CameraAlarmStateTest, CameraNotLiveChangesNothing) {
  alarm()->setMotion(true);
  ASSERT_TRUE(alarm()->isMotionAlarm());
  link.clear();
  setCamera(false, true, true);
  alarm()->setMotion(false);  // the set flag stays set
  EXPECT_TRUE(alarm()->isMotionAlarm());
  alarm()->setSound(true);  // and nothing new is raised
  EXPECT_FALSE(alarm()->isSoundAlarm());
  EXPECT_TRUE(link.frames.empty());
}

TEST_F(CameraAlarmStateTest, MotionDetectionOffClearsTheFlagSoundStillWorks) {
  alarm()->setMotion(true);
  link.clear();
  setCamera(true, false, true);
  // With motion detection off even a true verdict clears the flag left from before, and sends
  // nothing.
  alarm()->setMotion(true);
  EXPECT_FALSE(alarm()->isMotionAlarm());
  // Face follows the same setting, as it shares the motion flag.
  alarm()->setFace(true);
  EXPECT_FALSE(alarm()->isMotionAlarm());
  alarm()->setSound(true);
  EXPECT_TRUE(alarm()->isSoundAlarm());
  EXPECT_EQ(bodies(), std::vector<std::string>{R"({"type":2})"});
}

TEST_F(CameraAlarmStateTest, AlarmRaisedWhileLinkIsDownIsQueued) {
  link.sendOk = false;
  alarm()->setFace(true);
  EXPECT_TRUE(link.frames.empty());
  // The request queue is the UI thread's: the report reaches it there.
  EXPECT_TRUE(ServerChangeMgr::getInstance()->getRequests().empty());
  // Runs the work posted to the UI thread, which adds the report to the request queue.
  cocos2d::Director::getInstance()->getScheduler()->update(0.0f);
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  ASSERT_EQ(queued.size(), 1u);
  // The queued request keeps the command, body, mode and target of a direct send.
  EXPECT_EQ(queued.front().cmd, 65);
  EXPECT_EQ(queued.front().body, R"({"type":5})");
  EXPECT_EQ(queued.front().mode, 0xFE);
  EXPECT_EQ(queued.front().target, -1);
}

}  // namespace
