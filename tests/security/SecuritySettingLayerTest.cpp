// The delay settings: the options asked on entry, rows from the answer, and
// a save that leaves only when the server took it.
#include <gtest/gtest.h>

#include "core/base/AppValues.h"
#include "core/session/ServerChangeMgr.h"
#include "security/SecurityFixture.h"
#include "security/SecurityLayer.h"
#include "security/SecuritySettingLayer.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/widgets/TopBar.h"

using securitytest::SecurityViewerTest;

namespace {

// The options come as JSON text inside the JSON reply, so the inner quotes are escaped and the
// values need a second parse. The entry delay is off yet has a time of 150, which lets the tests
// see that a time outlives its switch.
constexpr const char* kDelays =
    R"({"status":1,"parameters":"{\"exitDelay\":1,\"exitDelayTime\":45,\"entryDelay\":0,\"entryDelayTime\":150}"})";

class SecuritySettingLayerTest : public SecurityViewerTest {
 protected:
  void SetUp() override {
    SecurityViewerTest::SetUp();
    // The queue is emptied before the screen exists, so whatever stands in it afterwards was asked
    // by the screen itself; the entry test counts on exactly one request.
    ServerChangeMgr::getInstance()->clearRequests();
    screen = SecuritySettingLayer::create(cocos2d::Size(640, 853));
    viewer->setMainContent(screen, SecuritySettingLayer::kViewName, SecuritySettingLayer::kViewName, false);
    harness.step();
  }
  void TearDown() override {
    ServerChangeMgr::getInstance()->clearRequests();
    SecurityViewerTest::TearDown();
  }
  bool loading() const { return harness.findAnywhere("loading") != nullptr; }
  bool panelShown() const { return harness.findAnywhere(SecurityLayer::kViewName) != nullptr; }
  cocos2d::Node* done() const { return harness.findAnywhere("done"); }
  // An ASSERT cannot be used in a function that returns a value, so a screen without rows is
  // recorded as a failure here and the function still returns.
  SecuritySettingLayer::Delays shown() const {
    SecuritySettingLayer::Delays d;
    EXPECT_TRUE(screen->currentDelays(&d));
    return d;
  }

  SecuritySettingLayer* screen = nullptr;
};

}  // namespace

// The cases fix what counts as a value: a number other than 0 turns a switch on, so 2 reads as on,
// while the text "1" and a JSON true read as off. A time given as text or below 0 becomes 0, and a
// time is kept without its switch, as 150 shows.
TEST(SecurityDelays, ParametersReadWithDefaults) {
  struct Case {
    const char* text;
    bool exitOn;
    int exitTime;
    bool entryOn;
    int entryTime;
  } cases[] = {
      {R"({"exitDelay":1,"exitDelayTime":30,"entryDelay":2,"entryDelayTime":60})", true, 30, true, 60},
      {R"({"exitDelay":0,"exitDelayTime":30})", false, 30, false, 0},
      {R"({"exitDelay":"1","exitDelayTime":"30","entryDelay":true,"entryDelayTime":-5})", false, 0, false, 0},
      {R"({"exitDelayTime":150})", false, 150, false, 0},
      {"not json", false, 0, false, 0},
      {"[1,2]", false, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SecuritySettingLayer::Delays d = SecuritySettingLayer::parseDelays(c.text);
    EXPECT_EQ(d.exitOn, c.exitOn);
    EXPECT_EQ(d.exitTime, c.exitTime);
    EXPECT_EQ(d.entryOn, c.entryOn);
    EXPECT_EQ(d.entryTime, c.entryTime);
  }
}

TEST(SecurityDelays, SaveBodyCarriesTheDelaysAsTextAndTheVoipTokenOnlyWhenThere) {
  SecuritySettingLayer::Delays d{true, 45, false, 150};
  Json::Value body = stringToJson(SecuritySettingLayer::saveBody(d));
  // The list must match as a whole, so this line also proves that no pushTokenVoip key is written
  // while no VoIP token is set.
  EXPECT_EQ(body.getMemberNames(), (std::vector<std::string>{"deviceType", "parameters", "pushToken"}));
  EXPECT_EQ(body["parameters"].asString(),
            "{\"entryDelay\":0,\"entryDelayTime\":150,\"exitDelay\":1,\"exitDelayTime\":45}\n");
  voipPushToken = "voip";
  body = stringToJson(SecuritySettingLayer::saveBody(d));
  // The token is a global, so it is cleared before the check and cannot reach a later test even
  // when the check fails.
  voipPushToken.clear();
  EXPECT_EQ(body["pushTokenVoip"].asString(), "voip");
}

TEST_F(SecuritySettingLayerTest, AsksOnEntryAndBuildsTheRowsOnce) {
  const auto& queued = ServerChangeMgr::getInstance()->getRequests();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().cmd, 53);
  EXPECT_EQ(queued.front().body, "{\"parameters\":true}\n");
  EXPECT_TRUE(loading());
  EXPECT_EQ(done(), nullptr);

  deliver(kServer, 53, 1, kDelays);
  EXPECT_FALSE(loading());
  SecuritySettingLayer::Delays d = shown();
  EXPECT_TRUE(d.exitOn);
  EXPECT_EQ(d.exitTime, 45);
  EXPECT_FALSE(d.entryOn);
  EXPECT_EQ(d.entryTime, 150);  // above the usual end, kept
  EXPECT_NE(done(), nullptr);
  EXPECT_EQ(harness.findAll("ExitDelay").size(), 1u);

  deliver(kServer, 53, 1, kDelays);  // a second answer adds nothing
  EXPECT_EQ(harness.findAll("ExitDelay").size(), 1u);
  EXPECT_EQ(harness.findAll("EntryDelay").size(), 1u);
}

TEST_F(SecuritySettingLayerTest, ARefusalIsShownAndNoRowsCome) {
  deliver(kServer, 53, 1, R"({"status":0,"message":"No options"})");
  EXPECT_TRUE(shows("No options"));
  EXPECT_EQ(done(), nullptr);
  SecuritySettingLayer::Delays d;
  EXPECT_FALSE(screen->currentDelays(&d));
}

TEST_F(SecuritySettingLayerTest, SavingUnchangedValuesSendsThemBackAndLeavesOnSuccess) {
  deliver(kServer, 53, 1, kDelays);
  ASSERT_TRUE(harness.tap(done()));
  auto sent = scope.link.of(54);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, -1);
  EXPECT_EQ(sent[0].json()["parameters"].asString(),
            "{\"entryDelay\":0,\"entryDelayTime\":150,\"exitDelay\":1,\"exitDelayTime\":45}\n");
  EXPECT_TRUE(loading());
  // The panel must not show yet: the save is on its way, and leaving waits for the reply delivered
  // below.
  EXPECT_FALSE(panelShown());
  deliver(kServer, 54, 1, R"({"status":1})");
  harness.advance(0.5f);
  EXPECT_TRUE(panelShown());
}

TEST_F(SecuritySettingLayerTest, AFailedSaveStaysAndSaysWhy) {
  deliver(kServer, 53, 1, kDelays);
  struct Case {
    const char* name;
    const char* reply;  // null: no reply at all
    bool linkUp;
    const char* message;
  } cases[] = {
      {"refused", R"({"status":0,"message":"Read only"})", true, "Read only"},
      {"refused without a message", R"({"status":3})", true, "Oops! Something went wrong. Try again!"},
      {"not sent", nullptr, false, "Cannot connect to server. Please try again Later!"},
      {"no answer", nullptr, true, "Oops! Please Try Again."},
  };
  // The cases share one screen, so each also shows that the failed save before it left Done
  // usable.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scope.link.accepting = c.linkUp;
    ASSERT_TRUE(harness.tap(done()));
    if (c.reply) deliver(kServer, 54, 1, c.reply);
    // Only the case with a working link and no reply has to wait out the time limit; with the link
    // down, the message is expected right after the tap.
    if (!c.reply && c.linkUp) harness.advance(SecuritySettingLayer::kSaveSeconds + 1);
    EXPECT_TRUE(shows(c.message));
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(screen->isSaving());
    // The box is closed so that the next case can tap Done and find its own message.
    ASSERT_TRUE(tapOk());
  }
}

TEST_F(SecuritySettingLayerTest, BackSendsNothing) {
  deliver(kServer, 53, 1, kDelays);
  auto* exitSwitch = dynamic_cast<ItemSwitchButtonStd*>(harness.findAnywhere("ExitDelaySwitch"));
  ASSERT_NE(exitSwitch, nullptr);
  // The switch is moved first so that there is an unsaved change for back to drop.
  exitSwitch->onSwitchClicked(nullptr);
  ASSERT_TRUE(harness.tap(screen->topBar->leftButton));
  harness.advance(0.5f);
  EXPECT_TRUE(scope.link.of(54).empty());
  EXPECT_TRUE(panelShown());
}
