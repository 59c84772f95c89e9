// The security panel: its page for each state, what a tap on each button
// asks and sends, and the side menu and back key.
#include <gtest/gtest.h>

#include "security/SecurityItem.h"
#include "security/SecurityLayer.h"
#include "security/SecurityFixture.h"
#include "ui/widgets/TopBar.h"

using securitytest::SecurityViewerTest;

namespace {

// Opens the real panel inside the viewer container, with a counted empty layout as its side menu.
// The panel is looked up in the scene by name rather than returned by open(), so time has to
// advance first.
class SecurityLayerTest : public SecurityViewerTest {
 protected:
  void SetUp() override {
    SecurityViewerTest::SetUp();
    SecurityLayer::setMenuFactory([this](const cocos2d::Size& size) -> cocos2d::ui::Layout* {
      ++menusMade;
      auto* menu = cocos2d::ui::Layout::create();
      menu->setContentSize(size);
      return menu;
    });
    // A fatal failure here keeps the test body from running, so the tests may use panel without
    // checking it.
    ASSERT_TRUE(SecurityLayer::open());
    harness.advance(0.5f);
    panel = dynamic_cast<SecurityLayer*>(harness.findAnywhere(SecurityLayer::kViewName));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    // The factory captures this fixture and is kept outside it, so it must be cleared before the
    // fixture goes.
    SecurityLayer::setMenuFactory(nullptr);
    SecurityViewerTest::TearDown();
  }
  std::string title() const { return panel->topBar->titleText->getString(); }
  bool tapFirst() { return harness.tap(panel->firstItem()); }

  SecurityLayer* panel = nullptr;
  int menusMade = 0;
};

// What the panel shows for one state. arrowRotation matters only when arrow is true.
struct PageCase {
  int level, status;
  const char* title;
  const char* firstName;
  const char* firstLabel;
  bool secondShown;
  bool arrow;
  float arrowRotation;
  bool blinking;
};

}  // namespace

// No state has been pushed yet, so there is no title, and taps on either button neither send a
// command nor open a question.
TEST_F(SecurityLayerTest, BeforeAnyStateNothingIsClaimedAndNothingSent) {
  EXPECT_EQ(title(), "");
  EXPECT_FALSE(panel->firstItem()->isTouchEnabled());
  harness.tap(panel->firstItem());
  harness.tap(panel->secondItem());
  EXPECT_TRUE(scope.link.sent.empty());
  EXPECT_EQ(boxes(), 0);
}

TEST_F(SecurityLayerTest, EachStateShowsItsPage) {
  // Both exit delays share title and label; only the arrow tells them apart, turned 180 for stay
  // and 0 for away. The disarmed page comes again at the end, after the alarm, to show that the
  // second button returns and the blinking stops.
  const PageCase cases[] = {
      {1, 0, "DISARMED", "Arm Stay", "Arm Stay", true, false, 0, false},
      {2, 0, "ARMED STAY", "Armed Stay", "Armed Stay", false, false, 0, false},
      {3, 0, "ARMED AWAY", "Armed Away", "Armed Away", false, false, 0, false},
      {2, 1, "EXIT DELAY", "Exit Delay", "Exit Delay", false, true, 180, true},
      {3, 1, "EXIT DELAY", "Exit Delay", "Exit Delay", false, true, 0, true},
      {3, 2, "ENTRY DELAY", "Entry Delay", "Entry Delay", false, false, 0, true},
      {3, 9, "ALARM", "Alarm", "Alarm", false, false, 0, true},
      {1, 0, "DISARMED", "Arm Stay", "Arm Stay", true, false, 0, false},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.level));
    push(c.level, c.status);
    SecurityItem* first = panel->firstItem();
    EXPECT_EQ(title(), c.title);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isTouchEnabled());
    EXPECT_EQ(first->getName(), c.firstName);
    EXPECT_EQ(first->label()->getString(), c.firstLabel);
    EXPECT_EQ(panel->secondItem()->isVisible(), c.secondShown);
    EXPECT_EQ(first->arrow()->isVisible(), c.arrow);
    if (c.arrow) EXPECT_EQ(first->arrow()->getRotation(), c.arrowRotation);
    // Blinking is recognised by the icon having running actions, so any other lasting action on
    // the icon would upset this check.
    EXPECT_EQ(first->icon()->getNumberOfRunningActions() > 0, c.blinking);
  }
}

TEST_F(SecurityLayerTest, LeavingTheExitDelayStopsArrowAndBlink) {
  push(2, 1);
  // Lets the blink run for a while, so the icon may be partly faded when the state changes.
  // Stopping the action alone would leave it that way, hence the check for full opacity, 255,
  // below.
  harness.advance(0.3f);
  ASSERT_TRUE(panel->firstItem()->arrow()->isVisible());
  push(2, 0);
  SecurityItem* first = panel->firstItem();
  EXPECT_FALSE(first->arrow()->isVisible());
  EXPECT_EQ(first->icon()->getNumberOfRunningActions(), 0);
  EXPECT_EQ(first->icon()->getOpacity(), 255);
  EXPECT_EQ(first->arrow()->getNumberOfRunningActions(), 0);
}

// The first button changes its meaning with the state: from 1,0 it sends 52 at once, and from
// every other state here it sends 50 after a question. The alarm, 3,9, has a question of its own.
TEST_F(SecurityLayerTest, ArmingSendsAtOnceAndEveryDisarmAsksFirst) {
  struct Case {
    int level, status;
    int cmd;
    const char* question;  // null: sent without a question
  } cases[] = {
      {1, 0, 52, nullptr},
      {2, 0, 50, "Are your sure to disarm your system?"},
      {3, 0, 50, "Are your sure to disarm your system?"},
      {2, 1, 50, "Are your sure to disarm your system?"},
      {3, 2, 50, "Are your sure to disarm your system?"},
      {3, 9, 50, "Are you sure to disarm? There will be no siren sound in your hub when intrusion detected!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "," + std::to_string(c.status));
    push(c.level, c.status);
    // Cleared after the push, so the single frame expected below can only come from the tap or its
    // OK.
    scope.link.sent.clear();
    ASSERT_TRUE(tapFirst());
    if (c.question) {
      EXPECT_TRUE(scope.link.sent.empty());
      EXPECT_TRUE(shows(c.question));
      ASSERT_TRUE(tapOk());
    }
    ASSERT_EQ(scope.link.sent.size(), 1u);
    EXPECT_EQ(scope.link.sent[0].cmd, c.cmd);
    EXPECT_EQ(scope.link.sent[0].target, -1);
    // The page waits for the server: a tap never changes it by itself.
    EXPECT_EQ(model->getArmLevel(), c.level);
  }
  // Back to disarmed, the state in which the second button is shown; it arms away with 51, where
  // the first sent 52.
  push(1, 0);
  scope.link.sent.clear();
  ASSERT_TRUE(harness.tap(panel->secondItem()));
  ASSERT_EQ(scope.link.sent.size(), 1u);
  EXPECT_EQ(scope.link.sent[0].cmd, 51);
}

TEST_F(SecurityLayerTest, ACancelledDisarmSendsNothing) {
  push(3, 0);
  scope.link.sent.clear();
  ASSERT_TRUE(tapFirst());
  auto* box = harness.findAs<PopListView>(PopListView::kNodeName);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(harness.tap(box->cancelButton));
  // Gives the dialog time to close, so a command sent late would be caught too.
  harness.advance(0.5f);
  EXPECT_TRUE(scope.link.sent.empty());
}

// The menu button's name follows the menu: "hide" while closed, "hideTwo" while open. One back key
// closes the menu and must leave the panel in place.
TEST_F(SecurityLayerTest, TheBackKeyClosesTheMenuFirst) {
  push(1, 0);
  auto* menuButton = panel->topBar->leftButton;
  ASSERT_TRUE(harness.tap(menuButton));
  harness.advance(0.5f);
  EXPECT_EQ(menusMade, 1);
  EXPECT_TRUE(viewer->menuShown);
  EXPECT_EQ(menuButton->getName(), "hideTwo");
  panel->onBackKey();
  harness.advance(0.5f);
  EXPECT_FALSE(viewer->menuShown);
  EXPECT_EQ(menuButton->getName(), "hide");
  EXPECT_NE(harness.findAnywhere(SecurityLayer::kViewName), nullptr);
}
