/*
 * Feeds hand-built frames to AwaitedReply and checks two things together: the outcome it returns,
 * and whether the loading overlay still covers the scene. One table of frames serves both an
 * object with an open wait and the static match, which is given only the frame and the command.
 * The later tests take a screen that waits for nothing and a wait bound to one device. Overlay
 * changes are read after a harness step, and each case ends by hiding the overlay.
 */
#include "ui/dialogs/AwaitedReply.h"

#include "UiFixture.h"
#include "core/bus/EventCustonServerFrame.h"
#include "ui/dialogs/LoadingLayer.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

// Must not be 0: command() returns 0 once a wait has ended, and command 0 from the server is the
// link error.
constexpr int kAwaited = 26;
constexpr uint8_t kRequest = 0;
constexpr uint8_t kReply = 1;
constexpr int kServer = -1;
constexpr int kPeer = 901;

struct FrameCase {
  const char* name;
  uint8_t cmd;
  uint8_t type;
  int sender;
  AwaitedReply::Outcome outcome;
};

// Only the awaited reply or the server's link error ends a wait; everything
// else that arrives meanwhile leaves the screen covered.
const FrameCase kFrames[] = {
    {"another screen's reply", 36, kReply, kServer, AwaitedReply::Outcome::kPending},
    {"a push of the awaited command", kAwaited, kRequest, kServer, AwaitedReply::Outcome::kPending},
    {"the awaited reply", kAwaited, kReply, kServer, AwaitedReply::Outcome::kArrived},
    {"the awaited reply relayed from a peer", kAwaited, kReply, kPeer, AwaitedReply::Outcome::kPending},
    {"a link error report", 0, kRequest, kServer, AwaitedReply::Outcome::kLinkError},
    {"a link error sent as a reply", 0, kReply, kServer, AwaitedReply::Outcome::kLinkError},
    {"a command 0 relayed from a peer", 0, kRequest, kPeer, AwaitedReply::Outcome::kPending},
};

}  // namespace

class AwaitedReplyTest : public UiTest {
 protected:
  Scene* scene = nullptr;
  void SetUp() override { scene = harness.run(Scene::create()); }
  // Finds the overlay by node name among the scene's direct children only.
  bool covered() const { return scene->getChildByName("loading") != nullptr; }
  // The body is empty JSON, so for the shared table the outcome rests on command, type and sender
  // alone.
  static EventCustonServerFrame frame(uint8_t cmd, uint8_t type, int sender = kServer) {
    return EventCustonServerFrame(0xFE, 1, sender, 0, cmd, type, "{}");
  }
};

TEST_F(AwaitedReplyTest, OnlyTheAwaitedReplyOrALinkErrorEndsTheWait) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.name);
    AwaitedReply awaited;
    awaited.waitFor(kAwaited);
    harness.step();
    // Makes sure the wait did put the overlay up; otherwise the check for an uncovered scene below
    // could pass without anything having been removed.
    ASSERT_TRUE(covered());
    EventCustonServerFrame f = frame(c.cmd, c.type, c.sender);
    EXPECT_EQ(awaited.take(&f), c.outcome);
    harness.step();
    bool ended = c.outcome != AwaitedReply::Outcome::kPending;
    EXPECT_EQ(covered(), !ended);
    // A pending frame must keep the record, or the real reply would find no wait: after command 36
    // it is still 26, after the awaited reply it is 0.
    EXPECT_EQ(awaited.command(), ended ? 0 : kAwaited);
    LoadingLayer::hide();
    harness.step();
  }
}

TEST_F(AwaitedReplyTest, MatchSortsFramesWithoutARecordOfTheWait) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.name);
    EventCustonServerFrame f = frame(c.cmd, c.type, c.sender);
    EXPECT_EQ(AwaitedReply::match(&f, kAwaited), c.outcome);
  }
  EXPECT_EQ(AwaitedReply::match(nullptr, kAwaited), AwaitedReply::Outcome::kPending);
}

// A screen that waits for nothing leaves alone the overlay another wait put
// up: the link's error is that wait's to handle.
TEST_F(AwaitedReplyTest, ALinkErrorUncoversNothingForAScreenThatWaitsForNothing) {
  LoadingLayer::show(false, true, AwaitedReply::kWaitSeconds);
  harness.step();
  ASSERT_TRUE(covered());
  EventCustonServerFrame error = frame(0, kRequest);
  // Command 0 means that nothing is awaited. The error frame also carries command 0, so a plain
  // comparison of the two numbers would wrongly report a match.
  EXPECT_EQ(AwaitedReply::match(&error, 0), AwaitedReply::Outcome::kPending);
  AwaitedReply idle;
  EXPECT_EQ(idle.take(&error), AwaitedReply::Outcome::kPending);
  harness.step();
  EXPECT_TRUE(covered());
  LoadingLayer::hide();
  harness.step();
}

// A request addressed to a device waits for that device's answer, or for
// the server's refusal in its place; the server's yes, another device's
// answer and a push are none.
TEST_F(AwaitedReplyTest, ADeviceWaitEndsWithTheDevicesAnswerOrTheServersRefusal) {
  constexpr int kDevice = 902;
  struct Case {
    const char* name;
    int sender;
    uint8_t type;
    const char* body;
    AwaitedReply::Outcome outcome;
  } cases[] = {
      {"the device's answer", kDevice, kReply, R"({"status":1})", AwaitedReply::Outcome::kArrived},
      {"the device's refusal", kDevice, kReply, R"({"status":0})", AwaitedReply::Outcome::kArrived},
      {"the server's refusal", kServer, kReply, R"({"status":0})", AwaitedReply::Outcome::kArrived},
      {"the server's yes", kServer, kReply, R"({"status":1})", AwaitedReply::Outcome::kPending},
      {"another device's answer", kPeer, kReply, R"({"status":1})", AwaitedReply::Outcome::kPending},
      {"a push from the device", kDevice, kRequest, R"({"status":1})", AwaitedReply::Outcome::kPending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwaitedReply awaited;
    // Naming a device changes the rule for the server: its reply with status 1 stays pending here,
    // while a reply from the server ended the plain wait above.
    awaited.waitFor(kAwaited, nullptr, kDevice);
    harness.step();
    EventCustonServerFrame f(0xFE, 1, c.sender, 0, kAwaited, c.type, c.body);
    // The status counts only in the server's reply, where 0 arrives and 1 does not; the device's
    // own reply ends the wait with either value.
    EXPECT_EQ(awaited.take(&f), c.outcome);
    harness.step();
    EXPECT_EQ(covered(), c.outcome == AwaitedReply::Outcome::kPending);
    LoadingLayer::hide();
    harness.step();
  }
}
