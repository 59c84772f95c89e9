// Navigation between the login screens.
#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "core/AppValues.h"
#include "core/GlobalMethod.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"

namespace {

class NavigationTest : public ::testing::Test {
 protected:
  std::string screen() const {
    cocos2d::Scene* scene = harness.scene();
    if (!scene || scene->getChildren().empty()) return "";
    return scene->getChildren().back()->getName();
  }
  static GlobalMethod* nav() { return GlobalMethod::getInstance(); }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
};

TEST_F(NavigationTest, RestartSessionNeedsAllSavedCredentials) {
  struct Row {
    int mode, userId;
    const char* token;
    const char* screen;
  };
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
    harness.step();
    EXPECT_EQ(screen(), r.screen) << r.mode << "/" << r.userId << "/'" << r.token << "'";
  }
}

TEST_F(NavigationTest, GoToLoginReplacesTheRunningScene) {
  nav()->goToLogin();
  harness.step();
  EXPECT_EQ(screen(), "LoginScene");
}

}  // namespace
