// The About screen inside the viewer container: its lines in every language
// and the two ways back to the home screen.
#include <gtest/gtest.h>

#include <string>

#include "app/About.h"
#include "cocos2d.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "ui/widgets/TopBar.h"

namespace {

// Puts the About screen into the real viewer container with a stub as the home screen, so a way
// back is proved by the node "Home" appearing and "credit" going.
class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dropped before and after each test, so a language chosen by one does not carry over to the
    // next.
    LanguageManager::destroyInstance();
    // The stub needs only a name to be found by and the size it is asked for.
    GlobalMethod::setHomeFactory([](const cocos2d::Size& size) {
      auto* home = cocos2d::ui::Layout::create();
      home->setName("Home");
      home->setContentSize(size);
      return home;
    });
    screenWidth = 640;
    screenHeight = 853;
  }
  void TearDown() override {
    // The current layout is forgotten before the factory goes, as both are held outside the
    // fixture.
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
    LanguageManager::destroyInstance();
  }
  // The viewer container showing the About screen, as the side menu opens it.
  About* openAbout() {
    // The container has to exist before content can be set in it, hence the step before the screen
    // is created.
    GlobalMethod::getInstance()->goToMainScene();
    harness.step();
    About* about = About::createWithSize(cocos2d::Size(screenWidth, screenHeight));
    GlobalMethod::getInstance()->setMainContent(about, "About", "About", true);
    harness.steps(2);
    return about;
  }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
};

TEST_F(AboutTest, LinesInEveryLanguageStartWithTheCredit) {
  for (int language : {LanguageManager::kEnglish, LanguageManager::kJapanese, LanguageManager::kChinese}) {
    // The language is set before the screen is built, and each round builds a new one, so the
    // texts are those of this language.
    LanguageManager::getInstance()->setLanguage(language);
    About* about = openAbout();
    ASSERT_NE(about, nullptr);
    auto* credit = dynamic_cast<cocos2d::ui::Text*>(about->getChildByName("credit"));
    auto* version = dynamic_cast<cocos2d::ui::Text*>(about->getChildByName("version"));
    auto* build = dynamic_cast<cocos2d::ui::Text*>(about->getChildByName("build"));
    ASSERT_TRUE(credit && version && build);
    EXPECT_EQ(version->getString(), getLangString(109) + " 1.0.26") << language;
    EXPECT_EQ(build->getString(), getLangString(110) + " 2018091601") << language;
    EXPECT_EQ(version->getFontName(), std::string(uiFontName)) << language;
    // The credit is placed by its middle, so half its width is taken off: at x 320 and 200 wide,
    // its left edge is 220. The other two lines are compared by position directly.
    float creditLeft = credit->getPositionX() - credit->getContentSize().width * 0.5f;
    EXPECT_NEAR(version->getPositionX(), creditLeft, 0.5f) << language;
    EXPECT_NEAR(build->getPositionX(), creditLeft, 0.5f) << language;
    // The y axis points up in cocos2d, so a greater y means higher on the screen.
    EXPECT_GT(credit->getPositionY(), version->getPositionY());
    EXPECT_GT(version->getPositionY(), build->getPositionY());
    ASSERT_NE(about->topBar, nullptr);
    EXPECT_EQ(about->topBar->titleText->getString(), getLangString(107));
  }
}

TEST_F(AboutTest, BackButtonLeadsHome) {
  About* about = openAbout();
  ASSERT_NE(harness.findAnywhere("credit"), nullptr);
  ASSERT_TRUE(harness.tap(about->topBar->leftButton));
  // Thirty steps leave time for the change of screen; the old one must be gone by then, not merely
  // covered.
  harness.steps(30);
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);
  EXPECT_EQ(harness.findAnywhere("credit"), nullptr);
}

TEST_F(AboutTest, BackKeyLeadsHome) {
  openAbout();
  // The same way home through the key instead of the title bar's button.
  harness.pressBack();
  harness.steps(30);
  EXPECT_NE(harness.findAnywhere("Home"), nullptr);
  EXPECT_EQ(harness.findAnywhere("credit"), nullptr);
}

}  // namespace
