// Navigation between the login screens and the viewer container.
#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"

namespace {

class NavigationTest : public ::testing::Test {
 protected:
  // GlobalMethod is a singleton that outlives each test, so the layout and the home factory are
  // cleared here. A factory left behind could call a lambda whose captured locals, such as
  // homesBuilt, are gone. This runs before the fixture's members are destroyed, so the layout is
  // given up while the harness still exists.
  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
  }
  // A screen is told by the name of the scene's last child. With no scene or no children the
  // answer is an empty text, so a comparison fails instead of the test crashing.
  std::string screen() const {
    cocos2d::Scene* scene = harness.scene();
    if (!scene || scene->getChildren().empty()) return "";
    return scene->getChildren().back()->getName();
  }
  static GlobalMethod* nav() { return GlobalMethod::getInstance(); }

  // Members are built in this order and destroyed in reverse, so the home outlasts the harness.
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
};

TEST_F(NavigationTest, RestartSessionNeedsAllSavedCredentials) {
  struct Row {
    int mode, userId;
    const char* token;
    const char* screen;
  };
  // Only mode 1 with a user id and a token leads to the automatic login. The third row changes
  // just the mode, and the fourth pairs mode 2 with user id 0. Settings persist between rows, so
  // each row writes all three keys.
  const Row rows[] = {
      {1, 5, "", "LoginScene"},
      {1, 5, "ab12", "AutoLogin"},
      {0, 5, "ab12", "LoginScene"},
      {2, 0, "ab12", "LoginScene"},
  };
  for (const Row& r : rows) {
    cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
    settings->setIntegerForKey("Mode", r.mode);
    settings->setIntegerForKey("UserId", r.userId);
    settings->setStringForKey("Token", r.token);
    nav()->restartSession();
    // cocos2d swaps in a replaced scene at the next frame, so one is run before looking.
    harness.step();
    EXPECT_EQ(screen(), r.screen) << r.mode << "/" << r.userId << "/'" << r.token << "'";
  }
}

TEST_F(NavigationTest, GoToLoginReplacesTheRunningScene) {
  nav()->goToLogin();
  harness.step();
  EXPECT_EQ(screen(), "LoginScene");
}

TEST_F(NavigationTest, ForwardsDoNothingWithoutAContainer) {
  int homesBuilt = 0;
  GlobalMethod::setHomeFactory([&](const cocos2d::Size& size) {
    ++homesBuilt;
    auto* home = cocos2d::ui::Layout::create();
    home->setName("Home");
    return home;
  });
  nav()->goToLogin();
  harness.step();
  nav()->showMain();
  nav()->refreshView("Main");
  nav()->hideMenuPart();
  nav()->resetContentPart();
  nav()->slideContentRight();
  harness.step();
  EXPECT_EQ(homesBuilt, 1);  // built, but there is nowhere to show it
  EXPECT_EQ(screen(), "LoginScene");
  EXPECT_EQ(harness.findAnywhere("Home"), nullptr);
}

TEST_F(NavigationTest, MainSceneShowsTheHomeInItsContainer) {
  GlobalMethod::setHomeFactory([](const cocos2d::Size& size) {
    auto* home = cocos2d::ui::Layout::create();
    home->setName("Home");
    home->setContentSize(size);
    return home;
  });
  nav()->goToMainScene();
  harness.steps(2);
  ASSERT_NE(nav()->getCurrentLayout(), nullptr);
  EXPECT_EQ(nav()->getCurrentLayout()->getParent(), harness.scene());
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);
}

TEST_F(NavigationTest, CurrentLayoutKeepsItsContainerAlive) {
  // create() hands back an autoreleased object with a count of 1. Setting the layout adds a second
  // reference and draining the pool takes one away, hence the 1 expected below. The pointer is not
  // used again after the layout is cleared.
  BaseSceneControl* container = BaseSceneControl::create();
  ASSERT_NE(container, nullptr);
  nav()->setCurrentLayout(container);
  harness.step();  // the autorelease pool drains; the reference keeps it
  EXPECT_EQ(container->getReferenceCount(), 1u);
  nav()->setCurrentLayout(nullptr);
  EXPECT_EQ(nav()->getCurrentLayout(), nullptr);
}

TEST_F(NavigationTest, OpenCurrentCameraVideoWithoutACameraDoesNothing) {
  nav()->goToLogin();
  harness.step();
  // This variable lives outside the fixture, so it is set here rather than relying on what an
  // earlier test left.
  currentCameraId = 0;
  nav()->openCurrentCameraVideo();
  harness.step();
  EXPECT_EQ(screen(), "LoginScene");
}

}  // namespace
