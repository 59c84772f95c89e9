#include "ui/AwaitedReply.h"

#include "UiFixture.h"
#include "core/bus/EventCustonServerFrame.h"
#include "ui/LoadingLayer.h"

using namespace cocos2d;
using uitest::UiTest;

namespace {

constexpr int kAwaited = 26;
constexpr uint8_t kRequest = 0;
constexpr uint8_t kReply = 1;

struct FrameCase {
  const char* name;
  uint8_t cmd;
  uint8_t type;
  AwaitedReply::Outcome outcome;
};

// Only the awaited reply or a link error ends a wait; everything else that
// arrives meanwhile leaves the screen covered.
const FrameCase kFrames[] = {
    {"another screen's reply", 36, kReply, AwaitedReply::Outcome::kPending},
    {"a push of the awaited command", kAwaited, kRequest, AwaitedReply::Outcome::kPending},
    {"the awaited reply", kAwaited, kReply, AwaitedReply::Outcome::kArrived},
    {"a link error report", 0, kRequest, AwaitedReply::Outcome::kLinkError},
    {"a link error sent as a reply", 0, kReply, AwaitedReply::Outcome::kLinkError},
};

}  // namespace

class AwaitedReplyTest : public UiTest {
 protected:
  Scene* scene = nullptr;
  void SetUp() override { scene = harness.run(Scene::create()); }
  bool covered() const { return scene->getChildByName("loading") != nullptr; }
  static EventCustonServerFrame frame(uint8_t cmd, uint8_t type) {
    return EventCustonServerFrame(0xFE, 1, -1, 0, cmd, type, "{}");
  }
};

TEST_F(AwaitedReplyTest, OnlyTheAwaitedReplyOrALinkErrorEndsTheWait) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.name);
    AwaitedReply awaited;
    awaited.waitFor(kAwaited);
    harness.step();
    ASSERT_TRUE(covered());
    EventCustonServerFrame f = frame(c.cmd, c.type);
    EXPECT_EQ(awaited.take(&f), c.outcome);
    harness.step();
    bool ended = c.outcome != AwaitedReply::Outcome::kPending;
    EXPECT_EQ(covered(), !ended);
    EXPECT_EQ(awaited.command(), ended ? 0 : kAwaited);
    LoadingLayer::hide();
    harness.step();
  }
}

TEST_F(AwaitedReplyTest, MatchSortsFramesWithoutARecordOfTheWait) {
  for (const FrameCase& c : kFrames) {
    SCOPED_TRACE(c.name);
    EventCustonServerFrame f = frame(c.cmd, c.type);
    EXPECT_EQ(AwaitedReply::match(&f, kAwaited), c.outcome);
  }
  EXPECT_EQ(AwaitedReply::match(nullptr, kAwaited), AwaitedReply::Outcome::kPending);
}
