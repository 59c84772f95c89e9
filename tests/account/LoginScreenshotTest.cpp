// The login and role-choice screens in each UI language: saved as pictures
// under the build folder, every text drawn with real glyphs.
#include "account/ChangeMode.h"
#include "account/LoginScene.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/ScreenshotCheck.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

namespace {

// Builds the login screen and both forms of the role choice once per language and hands each to
// uitest::saveAndCheckTexts() under its own picture name. SetUp() sets the shared layout values
// and the language first, because each test builds its screen only afterwards; TearDown() puts the
// language back to English.
class LoginScreenshotTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    designSize = cocos2d::Director::getInstance()->getWinSize();
    screenWidth = designSize.width;
    screenHeight = designSize.height;
    // A view 1136 units high gives a scale of 1, one twice as high gives 2.
    heightScale = screenHeight / 1136;
    LanguageManager::getInstance()->setLanguage(GetParam());
  }
  void TearDown() override { LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish); }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
};

TEST_P(LoginScreenshotTest, LoginScreen) {
  harness.run(LoginScene::createScene());
  cocos2d::Node* screen = harness.find("LoginScene");
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(harness.find("LoginScene/bar"), nullptr);
  uitest::saveAndCheckTexts(harness, GetParam(), "login", screen);
}

TEST_P(LoginScreenshotTest, RoleChoice) {
  harness.run(ChangeMode::createScene());
  cocos2d::Node* screen = harness.find("ChangeMode");
  ASSERT_NE(screen, nullptr);
  uitest::saveAndCheckTexts(harness, GetParam(), "role-choice", screen);
}

TEST_P(LoginScreenshotTest, RoleChoiceFromTheSideMenu) {
  // The menu form is a bare node sized by the caller, so it goes on stage through runNode()
  // instead of run().
  harness.runNode(ChangeMode::createWithSize(designSize));
  cocos2d::Node* screen = harness.find("ChangeMode");
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(harness.findAnywhere("logout"), nullptr);
  uitest::saveAndCheckTexts(harness, GetParam(), "role-choice-menu", screen);
}

INSTANTIATE_TEST_SUITE_P(Languages, LoginScreenshotTest,
                         ::testing::Values(LanguageManager::kEnglish, LanguageManager::kJapanese,
                                           LanguageManager::kChinese),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Becomes the suffix of the test name, so the tags must differ between
                           // languages and hold only letters, digits and underscores.
                           return std::string(uitest::languageTag(info.param));
                         });

}  // namespace
