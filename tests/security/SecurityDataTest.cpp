/*
 * Checks how the security model turns arm level and status pairs into a state name and siren
 * calls, and which frames may change them. A first test drives a local model with a fake link; the
 * others use the fixture's shared model, fed either directly through updateState or by frames
 * through the bus. Siren hooks only count their calls, so tests set the alarm-shown flag by hand.
 * Mode changes are followed from the command sent, through refusal or a failed send, to the
 * confirming push or the repeated status request.
 */
#include "security/SecurityData.h"

#include <gtest/gtest.h>

#include "../core/FakeGatewayLink.h"

TEST(SecurityData, AsksForTheStatusOnlyWhileEnabled) {
  FakeGatewayLink link;
  SecurityData security;
  security.init();
  security.requestStatus();
  // A request while disabled is dropped, not queued: after enabling, the link holds one frame, the
  // one asked for next.
  EXPECT_TRUE(link.frames.empty());
  EXPECT_FALSE(security.isRequestPending());

  security.setEnabled(true);
  security.requestStatus();
  ASSERT_EQ(link.frames.size(), 1u);
  EXPECT_EQ(link.frames[0].cmd, 49);
  EXPECT_EQ(link.frames[0].body, "{}");
  EXPECT_EQ(link.frames[0].mode, 0xFE);
  EXPECT_TRUE(security.isRequestPending());

  security.updateState(0, 0);  // a login reply without a panel
  // Level 0 is a stored value, distinct from the -1 that reset() leaves for nothing known.
  EXPECT_EQ(security.getArmLevel(), 0);
  EXPECT_EQ(security.getArmStatus(), 0);
  security.reset();
  EXPECT_FALSE(security.isEnabled());
  EXPECT_EQ(security.getArmLevel(), -1);
  EXPECT_EQ(security.getArmStatus(), -1);
  EXPECT_EQ(security.getStateName(), "");
}

// --- The state as the server tells it ------------------------------------------------

#include "core/base/FrameCmd.h"
#include "security/SecurityFixture.h"

using securitytest::SecurityTest;
using securitytest::stateText;

namespace {

// One step from a known state to the next, with the siren calls, the name and the held-back alarm
// it must lead to.
struct Transition {
  const char* name;
  int fromLevel, fromStatus;  // -1, -1: nothing known yet
  int level, status;
  int mode;  // the session mode while it arrives
  bool sirenShown;
  const char* expectName;
  int shows, dismisses;
  bool pending;
};

}  // namespace

TEST_F(SecurityTest, EachPairGivesItsNameAndSiren) {
  // Only some pairs have a name; the others leave the last one standing. For example, from 1,0 the
  // name is "disarmed", and 1,1 has no name of its own, so "disarmed" stays. Going from 3,9 to 0,0
  // likewise keeps "alarm", yet still dismisses the siren.
  const Transition cases[] = {
      {"first state disarmed", -1, -1, 1, 0, kModeViewer, false, "disarmed", 0, 0, false},
      {"armed stay", 1, 0, 2, 0, kModeViewer, false, "armed_stay", 0, 0, false},
      {"armed away", 1, 0, 3, 0, kModeViewer, false, "armed_away", 0, 0, false},
      {"exit delay stay", 1, 0, 2, 1, kModeViewer, false, "exit_delay_stay", 0, 0, false},
      {"exit delay away", 1, 0, 3, 1, kModeViewer, false, "exit_delay_away", 0, 0, false},
      {"entry delay at any level", 3, 0, 7, 2, kModeViewer, false, "entry_delay", 0, 0, false},
      {"alarm sounds the siren", 3, 2, 3, 9, kModeViewer, false, "alarm", 1, 0, false},
      {"alarm while the siren sounds", 3, 2, 3, 9, kModeViewer, true, "alarm", 0, 0, false},
      {"alarm before a mode is set waits", -1, -1, 3, 9, kModeSignedOut, false, "alarm", 0, 0, true},
      {"disarm ends the siren", 3, 9, 1, 0, kModeViewer, true, "disarmed", 0, 1, false},
      {"exit delay while disarmed keeps the name", 1, 0, 1, 1, kModeViewer, false, "disarmed", 0, 0, false},
      {"level 0 keeps the name, ends the siren", 3, 9, 0, 0, kModeViewer, true, "alarm", 0, 1, false},
      {"level 4 keeps the name", 2, 0, 4, 0, kModeViewer, false, "armed_stay", 0, 0, false},
      {"the same pair changes nothing", 3, 9, 3, 9, kModeViewer, true, "alarm", 0, 0, false},
  };
  for (const Transition& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a clean model in viewer mode, so its starting state is applied in the
    // same way whatever mode the case itself uses. The case's own siren flag and mode are set only
    // after that.
    model->reset();
    AccountData::getInstance()->setMode(kModeViewer);
    AccountData::getInstance()->setAlarmShown(false);
    if (c.fromLevel >= 0) model->updateState(c.fromLevel, c.fromStatus);
    AccountData::getInstance()->setAlarmShown(c.sirenShown);
    AccountData::getInstance()->setMode(c.mode);
    // A starting state of 3,9 has already called the siren hook, so the counters are cleared to
    // count only the step under test.
    sirensShown = sirensDismissed = 0;
    model->updateState(c.level, c.status);
    EXPECT_EQ(model->getStateName(), c.expectName);
    EXPECT_EQ(sirensShown, c.shows);
    EXPECT_EQ(sirensDismissed, c.dismisses);
    EXPECT_EQ(model->isAlarmPending(), c.pending);
    EXPECT_EQ(model->getArmLevel(), c.level);
  }
}

// An alarm that arrives before a session mode is set is kept as pending. reset() has to drop it
// along with the name, or it would outlive the session it came in.
TEST_F(SecurityTest, SignOutForgetsTheSirenHeldBack) {
  AccountData::getInstance()->setMode(kModeSignedOut);
  model->updateState(3, 9);
  ASSERT_TRUE(model->isAlarmPending());
  model->reset();
  EXPECT_FALSE(model->isAlarmPending());
  EXPECT_EQ(model->getStateName(), "");
}

TEST_F(SecurityTest, OnlyTheServersStateFramesCount) {
  model->updateState(3, 9);
  ASSERT_EQ(sirensShown, 1);
  // The hook only counts and does not raise this flag. It is set by hand so that the accepted
  // disarm at the end has a siren to dismiss.
  AccountData::getInstance()->setAlarmShown(true);
  // Command 48 counts only as a push, type 0, and 49 only as a reply, type 1, both from the
  // server. Most bodies here say disarmed, 1,0, so accepting one would change the name and end the
  // siren. In a reply security_status is itself JSON text inside a string, hence the doubled
  // escapes.
  struct Case {
    const char* name;
    int sender;
    uint8_t cmd, type;
    std::string body;
  } ignored[] = {
      {"push from a device", kDevice, 48, 0, stateText(1, 0)},
      {"reply from a device", kDevice, 49, 1, R"({"status":1,"security_status":")" + std::string("{\\\"arm_status\\\":0,\\\"arm_level\\\":1}") + "\"}"},
      {"push typed as a reply", kServer, 48, 1, stateText(1, 0)},
      {"status request echoed", kServer, 49, 0, R"({"status":1,"security_status":"{\"arm_status\":0,\"arm_level\":1}"})"},
      {"push without a level", kServer, 48, 0, R"({"arm_status":0})"},
      {"push with text numbers", kServer, 48, 0, R"({"arm_status":"0","arm_level":"1"})"},
      {"garbled push", kServer, 48, 0, "{oops"},
      {"reply with garbled state", kServer, 49, 1, R"({"status":1,"security_status":"{oops"})"},
      {"reply without a state", kServer, 49, 1, R"({"status":1})"},
      {"refused reply", kServer, 49, 1, R"({"status":0,"security_status":"{\"arm_status\":0,\"arm_level\":1}"})"},
  };
  for (const auto& c : ignored) {
    SCOPED_TRACE(c.name);
    deliver(c.sender, c.cmd, c.type, c.body);
    EXPECT_EQ(model->getStateName(), "alarm");
    EXPECT_EQ(sirensDismissed, 0);
  }
  // The same body as the echoed request above, now typed as a reply: only the type differs, and it
  // is accepted.
  deliver(kServer, 49, 1, R"({"status":1,"security_status":"{\"arm_status\":0,\"arm_level\":1}"})");
  EXPECT_EQ(model->getStateName(), "disarmed");
  EXPECT_EQ(sirensDismissed, 1);
}

// Three errors with different codes: 4 from a device, 3 while the model is off, and 5 from the
// server while it is on. Only the last reaches the hook, with its body unchanged.
TEST_F(SecurityTest, SessionErrorsOnlyFromTheServerAndOnlyWhileOn) {
  deliver(kDevice, 0, 0, R"({"code":4})");
  model->setEnabled(false);
  deliver(kServer, 0, 0, R"({"code":3})");
  EXPECT_TRUE(sessionErrors.empty());
  model->setEnabled(true);
  deliver(kServer, 0, 1, R"({"code":5})");
  EXPECT_EQ(sessionErrors, std::vector<std::string>{R"({"code":5})"});
}

// A status other than 1 counts as a refusal. The server's own message is shown if there is one,
// otherwise a general text. Each box is tapped away before the next reply, so the final count of 0
// shows that a success opens none.
TEST_F(SecurityTest, AModeChangeTheServerRefusesIsSaid) {
  ASSERT_TRUE(model->applyMode("arm_away"));
  ASSERT_EQ(scope.link.of(51).size(), 1u);
  deliver(kServer, 51, 1, R"({"status":0,"message":"Wrong PIN"})");
  EXPECT_EQ(boxes(), 1);
  EXPECT_TRUE(shows("Wrong PIN"));
  tapOk();
  deliver(kServer, 52, 1, R"({"status":2})");
  EXPECT_TRUE(shows("Oops! Something went wrong. Try again!"));
  tapOk();
  deliver(kServer, 50, 1, R"({"status":1})");
  EXPECT_EQ(boxes(), 0);
}

TEST_F(SecurityTest, AModeChangeThatCannotBeSentIsSaid) {
  scope.link.accepting = false;
  EXPECT_FALSE(model->applyMode("arm_stay"));
  EXPECT_TRUE(shows("Cannot connect to server. Please try again Later!"));
  EXPECT_FALSE(model->isAwaitingPush());
  // A mode name without a command is refused as well, whatever the state of the link.
  EXPECT_FALSE(model->applyMode("arm"));
}

TEST_F(SecurityTest, WithoutAPushTheStateIsAskedAgain) {
  model->updateState(1, 0);
  ASSERT_TRUE(model->applyMode("arm_stay"));
  // Stops one second short of the limit, where nothing may be asked yet; the next two seconds go
  // one past it.
  harness.advance(SecurityData::kConfirmSeconds - 1);
  EXPECT_TRUE(scope.link.of(49).empty());
  harness.advance(2);
  EXPECT_EQ(scope.link.of(49).size(), 1u);

  // A push in time settles it: nothing more is asked.
  scope.link.sent.clear();
  ASSERT_TRUE(model->applyMode("arm_away"));
  push(3, 1);
  // The push reports the exit delay, 3,1, not yet armed away, and that is enough to end the wait.
  EXPECT_FALSE(model->isAwaitingPush());
  EXPECT_EQ(model->getStateName(), "exit_delay_away");
}
