// The notification options: read with 53, shown as switches, a "When"
// choice and an interval, written back with 54 on "Done".
#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "account/Notifications.h"
#include "core/base/JsonText.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/widgets/SelectItem.h"
#include "ui/widgets/TopBar.h"


namespace {

class NotificationsTest : public accounttest::AccountScreenTest {
 protected:
  // The count is taken before the screen is created, so a second open() in the same test waits for
  // its own request: with one 53 already recorded, it waits for the second.
  Notifications* open() {
    size_t before = screens->requests(53).size();
    auto* screen = Notifications::create(AccountNavigation::screenSize());
    GlobalMethod::getInstance()->setMainContent(screen, "Notifications", "Notifications", true);
    tick();
    EXPECT_TRUE(waitForRequests(53, before + 1));
    settle();
    return shown<Notifications>();
  }
  // A row that was not built reads as off, so the result keeps one entry per event.
  static std::vector<bool> states(const std::array<ItemSwitchButtonStd*, Notifications::kEventCount>& rows) {
    std::vector<bool> out;
    for (auto* row : rows) out.push_back(row && row->isOn());
    return out;
  }
  // The explanation shown for choice 1 is found by its item name; each match adds 1, so a
  // duplicate block shows up as 2.
  int explanationBlocks(Notifications* screen) {
    int n = 0;
    for (auto* item : screen->rowList->getItems()) n += item->getName() == "push2";
    return n;
  }
};

TEST_F(NotificationsTest, OptionsShowAndDoneSendsThemBackNormalised) {
  Notifications* screen = open();
  ASSERT_NE(screen, nullptr);
  Json::Value asked = screens->requests(53).back();
  EXPECT_EQ(asked["push_option"], Json::Value(true));
  EXPECT_EQ(asked["alert_option"], Json::Value(true));
  EXPECT_EQ(asked["notification_option"], Json::Value(true));
  EXPECT_EQ(screen->topBar->titleText->getString(), "NOTIFICATIONS");
  EXPECT_EQ(states(screen->pushRows), (std::vector<bool>{true, false, true, false, true}));
  EXPECT_EQ(states(screen->emailRows), (std::vector<bool>{false, true, false, true, false}));
  EXPECT_TRUE(screen->activatedRow->isOn());
  EXPECT_EQ(screen->whenRow->getSelectedIndex(), 1);
  EXPECT_EQ(explanationBlocks(screen), 1);
  EXPECT_EQ(screen->intervalText->getString(), "15");
  EXPECT_EQ(screen->intervalSlider->getPercent(), 15);

  ASSERT_TRUE(tapNode(screen->pushRows[1]->switchItem));  // sound on
  ASSERT_TRUE(tapNode(screen->topBar->rightButton));
  ASSERT_TRUE(waitForRequests(54, 1));
  Json::Value sent = screens->requests(54).front();
  EXPECT_FALSE(sent.isMember("pushInfo"));  // no push token on this platform
  // The option groups travel as JSON text inside the JSON request, so each has to be parsed once
  // more.
  Json::Value push = stringToJson(sent["pushOption"].asString());
  // Json::Value compares the type as well as the value: the event switches must go back as the
  // numbers 1 and 0, while "activated" must stay a boolean.
  EXPECT_EQ(push["motion"], Json::Value(1));
  EXPECT_EQ(push["sound"], Json::Value(1));
  EXPECT_EQ(push["device"], Json::Value(0));
  Json::Value notification = stringToJson(sent["notificationOption"].asString());
  EXPECT_EQ(notification["activated"], Json::Value(true));
  EXPECT_EQ(notification["when"], Json::Value(1));
  EXPECT_EQ(notification["interval"], Json::Value(15));
  EXPECT_TRUE(tickUntil([&] { return screens->storedOption("alert_option")["sound"] == Json::Value(1); }))
      << screens->storedOption("alert_option").toStyledString();
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);
}

TEST_F(NotificationsTest, EmptyOptionsReadAsAllOffAndZero) {
  // Must be set before open(), which triggers the request that reads them.
  for (const char* name : {"push_option", "alert_option", "notification_option"}) screens->setOptionText(name, "");
  Notifications* screen = open();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(states(screen->pushRows), std::vector<bool>(5, false));
  EXPECT_EQ(states(screen->emailRows), std::vector<bool>(5, false));
  EXPECT_FALSE(screen->activatedRow->isOn());
  EXPECT_EQ(screen->whenRow->getSelectedIndex(), 0);
  EXPECT_EQ(explanationBlocks(screen), 0);
  EXPECT_EQ(screen->intervalText->getString(), "0");
  EXPECT_EQ(screen->intervalSlider->getPercent(), 0);
}

TEST_F(NotificationsTest, WhenChoiceAddsTheExplanationOnlyOnce) {
  Notifications* screen = open();
  ASSERT_EQ(explanationBlocks(screen), 1);
  // The screen opened with choice 1 and its block in place, so choosing 1 again must leave the
  // count at 1.
  screen->toggleExplanation(1);
  EXPECT_EQ(explanationBlocks(screen), 1);
  screen->toggleExplanation(0);
  EXPECT_EQ(explanationBlocks(screen), 0);
  for (const char* name : {"push1", "push3", "push4"}) {
    bool found = false;
    for (auto* item : screen->rowList->getItems()) found |= item->getName() == name;
    EXPECT_FALSE(found) << name;
  }
  screen->toggleExplanation(1);
  EXPECT_EQ(explanationBlocks(screen), 1);
}

TEST_F(NotificationsTest, BackSendsNothingAndRefusalBuildsNothing) {
  Notifications* screen = open();
  ASSERT_TRUE(tapNode(screen->topBar->leftButton));
  // Gives a request 54 sent by mistake time to arrive before the check that there is none.
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_TRUE(screens->requests(54).empty());

  // A refused request 53 is still recorded, so open() gets past its wait. The row and button
  // pointers stay null because the content is built only from an accepted reply.
  screens->setFailure(53, "options unavailable");
  screen = open();
  EXPECT_TRUE(messageHas("options unavailable")) << messageShown();
  EXPECT_EQ(screen->activatedRow, nullptr);
  EXPECT_EQ(screen->doneButton, nullptr);
}

}  // namespace

// The nested texts as the server may send them: only well-formed objects
// count, members of another type read as off and 0.
TEST(NotificationOptions, NestedTextsThatAreNotObjectsReadAsOff) {
  struct Case {
    const char* name;
    const char* push;
    const char* notification;
    // Expected entry 0 of the push options, which the cases feed through "motion".
    bool firstPush;
    bool activated;
    int when;
    int interval;
  } cases[] = {
      {"well formed", "{\"motion\":1}", "{\"activated\":true,\"when\":1,\"interval\":15}", true, true, 1, 15},
      {"activated as a number", "{\"motion\":2}", "{\"activated\":1}", true, true, 0, 0},
      {"cut short", "{\"motion\":1", "{\"when\":1", false, false, 0, 0},
      {"an array", "[1]", "[true,1,15]", false, false, 0, 0},
      {"members as text", "{\"motion\":\"1\"}", "{\"activated\":\"yes\",\"when\":\"1\"}", false, false, 0, 0},
      {"a number too large", "{\"motion\":1e30}", "{\"interval\":4294967296}", false, false, 0, 0},
      {"beyond what the rows show", "{}", "{\"when\":7,\"interval\":600}", false, false, 1, 60},
      {"below what the rows show", "{}", "{\"when\":-2,\"interval\":-5}", false, false, 0, 0},
  };
  // Out-of-range numbers are clamped: when 7 and interval 600 become 1 and 60, -2 and -5 become 0
  // and 0. An interval of 4294967296 does not fit a 32-bit int and reads as 0, not as the upper
  // limit. The reply carries no alert_option, so the e-mail switches must come out all off.
  for (const Case& c : cases) {
    Json::Value reply;
    reply["status"] = 1;
    reply["push_option"] = c.push;
    reply["notification_option"] = c.notification;
    Notifications::Options o = Notifications::readOptions(reply);
    EXPECT_EQ(o.push[0], c.firstPush) << c.name;
    EXPECT_EQ(o.activated, c.activated) << c.name;
    EXPECT_EQ(o.when, c.when) << c.name;
    EXPECT_EQ(o.interval, c.interval) << c.name;
    EXPECT_EQ(o.email, (std::array<bool, Notifications::kEventCount>{})) << c.name;
  }
}
