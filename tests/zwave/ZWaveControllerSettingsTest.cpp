// The controller menu: each page acts only on the replies it waits for; a
// reset needs a verdict on this screen's own password check, is sent once,
// and a reset the hub refused stops the countdown.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveControllerSettings.h"

using namespace zwavetest;
using Page = ZWaveControllerSettings::Page;

namespace {

class ZWaveControllerMenu : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    stage = cocos2d::Node::create();
    harness.runNode(stage);
  }
  ZWaveControllerSettings* enter() {
    stage->removeAllChildren();
    auto* view = ZWaveControllerSettings::create(cocos2d::Size(640, 853), kHub, kHome);
    stage->addChild(view);
    harness.step();
    return view;
  }
  // Answers the entry check as the server and then forgets what was sent, so a test that counts
  // frames sees only those its own steps caused.
  ZWaveControllerSettings* menu() {
    ZWaveControllerSettings* view = enter();
    deliver(-1, FRAME_CMD_DEVICE_CHECK, 1, R"({"status":1})");
    scope.link.sent.clear();
    return view;
  }
  // On the password page with a password typed and confirmed.
  ZWaveControllerSettings* checking(const std::string& typed = "correct horse") {
    // Leaves the check unanswered: the screen stays on the password page until the test delivers a
    // verdict. The link must be accepting here, or nothing would be asked.
    ZWaveControllerSettings* view = menu();
    view->onRowClicked("reset");
    view->passwordField()->setText(typed);
    view->sendPasswordCheck();
    return view;
  }
  // Status is 1 in both forms, so a wrong password is a successful reply with `isVerified` false.
  // Screens have to read that member and not just the status.
  void verdict(bool verified, int sender = -1) {
    deliver(sender, FRAME_CMD_USER_VERIFY_PASSWORD, 1,
            std::string(R"({"status":1,"isVerified":)") + (verified ? "true" : "false") + "}");
  }
  // Counts the five row names over the whole scene: 5 is a menu built once, 10 would be one built
  // twice, and 0 means no menu is shown.
  size_t menuRows() const {
    size_t n = 0;
    for (const char* name : {"add", "remove", "update", "Discovery", "reset"}) n += harness.findAll(name).size();
    return n;
  }
  bool loading() const { return harness.findAnywhere("loading") != nullptr; }
  cocos2d::Node* stage = nullptr;
};

}  // namespace

TEST_F(ZWaveControllerMenu, TheCheckBuildsTheMenuOnce) {
  ZWaveControllerSettings* view = enter();
  auto asked = scope.link.of(FRAME_CMD_DEVICE_CHECK);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, -1);
  EXPECT_EQ(asked[0].json()["addrId"].asUInt(), static_cast<unsigned>(kHub));
  EXPECT_TRUE(loading());
  deliver(kHub, FRAME_CMD_DEVICE_CHECK, 1, R"({"status":1})");  // not the server
  EXPECT_EQ(view->page(), Page::Waiting);
  deliver(-1, FRAME_CMD_DEVICE_CHECK, 1, R"({"status":1})");
  EXPECT_EQ(view->page(), Page::Menu);
  EXPECT_FALSE(loading());
  // The page has already left Waiting, so this repeated answer must not add a second set of rows.
  deliver(-1, FRAME_CMD_DEVICE_CHECK, 1, R"({"status":1})");
  EXPECT_EQ(menuRows(), 5u);

  view->onRowClicked("reset");
  deliver(-1, FRAME_CMD_DEVICE_CHECK, 1, R"({"status":1})");  // late: not into the password page
  EXPECT_EQ(view->page(), Page::Password);
  EXPECT_EQ(menuRows(), 0u);

  // A new screen whose check fails gets the offline text and no rows.
  enter();
  deliver(-1, FRAME_CMD_DEVICE_CHECK, 1, R"({"status":0})");
  EXPECT_TRUE(shows("may be offline"));
  EXPECT_EQ(menuRows(), 0u);
}

TEST_F(ZWaveControllerMenu, UpdateAndDiscoveryReportTheirOwnReplies) {
  struct Case {
    const char* row;
    uint8_t cmd;
    int status;
    const char* shown;
  } cases[] = {
      {"update", FRAME_CMD_ZWAVE_UPDATE_NETWORK, 1, "Update Completed!"},
      {"update", FRAME_CMD_ZWAVE_UPDATE_NETWORK, 0, "Update Failed!"},
      {"Discovery", FRAME_CMD_ZWAVE_DISCOVERY, 1, "Operation is successful!"},
      {"Discovery", FRAME_CMD_ZWAVE_DISCOVERY, 0, "may be offline"},  // not a password text
  };
  for (const Case& c : cases) {
    ZWaveControllerSettings* view = menu();
    // Carries status 1 on purpose: if the page took replies it had not asked for, this would bring
    // up a success box before the row is clicked.
    deliver(kHub, c.cmd, 1, R"({"status":1})");  // not asked yet
    EXPECT_EQ(boxes(), 0) << c.row;
    view->onRowClicked(c.row);
    auto sent = scope.link.of(c.cmd);
    ASSERT_EQ(sent.size(), 1u) << c.row;
    EXPECT_EQ(sent[0].target, kHub);
    EXPECT_EQ(sent[0].body, "{}");
    EXPECT_TRUE(loading());
    deliver(kHub, c.cmd, 1, "{\"status\":" + std::to_string(c.status) + "}");
    EXPECT_TRUE(shows(c.shown)) << c.row << " " << c.status;
    EXPECT_FALSE(loading());
    // The next round expects `boxes()` to be 0 before its click, so this round's box must be
    // closed.
    PopListView::removeFromScene();
  }
}

TEST_F(ZWaveControllerMenu, AResetNeedsThisScreensVerifiedPassword) {
  ZWaveControllerSettings* view = menu();
  view->onRowClicked("reset");
  view->confirmReset();  // empty: nothing asked
  EXPECT_EQ(boxes(), 0);
  // The sender and the body are right, but no check is pending on this screen, so it must not lead
  // to a reset.
  verdict(true);  // a verdict nobody here asked for
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_RESET).empty());

  view->passwordField()->setText("correct horse");
  view->sendPasswordCheck();
  // Only one check may be out at a time; the count of 1 below shows that this call sent nothing.
  view->sendPasswordCheck();  // a second confirm while the first is out
  auto checks = scope.link.of(FRAME_CMD_USER_VERIFY_PASSWORD);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].target, -1);
  EXPECT_EQ(checks[0].json()["password"], "correct horse");
  // Same body as the accepted verdict, with only the sender differing. The page must stay, and the
  // pending check must survive so that the server's own verdict still counts afterwards.
  verdict(true, kHub);  // relayed by a device: not the server's word
  EXPECT_EQ(view->page(), Page::Password);
  verdict(true);
  auto resets = scope.link.of(FRAME_CMD_ZWAVE_RESET);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].target, kHub);
  EXPECT_EQ(resets[0].body, "{}");
  EXPECT_EQ(view->page(), Page::Reset);
  EXPECT_EQ(view->countdown(), 120);
  // The first verdict used up the pending check, so a repeat must not send a second reset.
  verdict(true);
  EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_RESET).size(), 1u);
}

TEST_F(ZWaveControllerMenu, RefusedPasswordAndRefusedReset) {
  ZWaveControllerSettings* view = checking("wrong");
  verdict(false);
  EXPECT_TRUE(shows("The password is invalid!"));
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_RESET).empty());
  EXPECT_EQ(view->page(), Page::Password);
  // The refused password is cleared from the field, so another try starts from an empty one.
  EXPECT_EQ(view->passwordField()->getText(), "");
  PopListView::removeFromScene();

  // The reset cannot be sent: no page says it is resetting.
  view = checking();
  // Turned off only after checking() has sent its question, so it is the reset that fails and not
  // the password check. It is turned on again before the next screen needs to send.
  scope.link.accepting = false;
  verdict(true);
  EXPECT_EQ(view->page(), Page::Password);
  EXPECT_TRUE(shows("Cannot connect to server"));
  PopListView::removeFromScene();
  scope.link.accepting = true;

  // The hub refuses it: the countdown stops and the menu is back.
  view = checking();
  verdict(true);
  ASSERT_EQ(view->page(), Page::Reset);
  // 3.2 seconds hold three whole one-second ticks, so the countdown goes from 120 to 117.
  harness.advance(3.2f);
  EXPECT_EQ(view->countdown(), 117);
  deliver(kHub, FRAME_CMD_ZWAVE_RESET, 1, R"({"status":0})");
  EXPECT_TRUE(shows("may be offline"));
  EXPECT_EQ(view->page(), Page::Menu);
  // Going back to the menu is not enough: a timer left scheduled would keep counting behind it.
  EXPECT_FALSE(view->isScheduled(ZWaveControllerSettings::kCountdownKey));
  EXPECT_EQ(menuRows(), 5u);
}

TEST_F(ZWaveControllerMenu, CountdownRunsOutOrIsSkipped) {
  ZWaveControllerSettings* view = checking();
  verdict(true);
  // The hub's acceptance does not end the page. Only the countdown or the skip button does, in
  // contrast to a status of 0.
  deliver(kHub, FRAME_CMD_ZWAVE_RESET, 1, R"({"status":1})");
  ASSERT_EQ(view->page(), Page::Reset);
  // After 119.5 seconds 119 ticks have passed, leaving 1 with the timer still scheduled. One more
  // second brings the 120th tick, which sets 0 and must also unschedule the timer.
  harness.advance(119.5f, 0.25f);
  EXPECT_EQ(view->countdown(), 1);
  EXPECT_TRUE(view->isScheduled(ZWaveControllerSettings::kCountdownKey));
  harness.advance(1.0f, 0.25f);
  EXPECT_EQ(view->countdown(), 0);
  EXPECT_FALSE(view->isScheduled(ZWaveControllerSettings::kCountdownKey));

  view = checking();
  verdict(true);
  // Skipping has to stop the timer at once, long before the countdown has run out.
  ASSERT_TRUE(harness.tap(harness.findAnywhere("NextButton")));
  EXPECT_FALSE(view->isScheduled(ZWaveControllerSettings::kCountdownKey));
}
