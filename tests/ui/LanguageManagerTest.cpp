/*
 * Checks how the chosen language is stored, restored and applied. The language manager is a
 * singleton that reads the "Language" key from UserDefault when it starts and sets shared layout
 * values such as uiFontName and leftPartWidth. The tests therefore destroy and recreate the
 * singletons to imitate a new process, then compare texts, font and menu width. The settings on
 * disk outlive such a restart within one test.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

using cocos2d::UserDefault;

namespace {

// A fresh settings store and a language manager that has not started yet,
// as at the start of the process.
class LanguageManagerTest : public ::testing::Test {
 protected:
  // Runs after home_ is built. The menu widths expected below, 360 and 320, go with this screen
  // width.
  void SetUp() override {
    LanguageManager::destroyInstance();
    screenWidth = 640.0f;
  }
  void TearDown() override { LanguageManager::destroyInstance(); }

  // A restart: the settings store and the manager are read again.
  void restart() {
    // Both must go: a surviving manager would keep its language, and a surviving UserDefault would
    // answer without reading the store again.
    LanguageManager::destroyInstance();
    UserDefault::destroyInstance();
  }

  testsupport::WritableHome home_;
};

// An empty stored means that the key was never written, which differs from a stored unknown value.
struct StartCase {
  std::optional<int> stored;
  int language;
  std::string font;
  float menuWidth;
  std::string text612;
};

}  // namespace

TEST_F(LanguageManagerTest, StartsInTheStoredLanguage) {
  // The case without a stored value has to stay first, because every start writes the key and a
  // restart keeps it.
  const StartCase cases[] = {
      {std::nullopt, 1, "fonts/arial.ttf", 360, "Oops! Please Try Again."},
      {1, 1, "fonts/arial.ttf", 360, "Oops! Please Try Again."},
      {2, 2, "fonts/MS-PGothic.ttf", 360, "エラーが発生しました。もう一度お試しください。"},
      {3, 3, "fonts/TTAiQingXiJ_0.ttf", 320, "出错了！请重试。"},
      // Unknown values are English in every respect, menu width included.
      {7, 1, "fonts/arial.ttf", 360, "Oops! Please Try Again."},
      {-1, 1, "fonts/arial.ttf", 360, "Oops! Please Try Again."},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "none");
    restart();
    if (c.stored) UserDefault::getInstance()->setIntegerForKey("Language", *c.stored);
    // Cleared so that the size checks below prove that the start sets them.
    uiFontSize = 0;
    uiSmallFontSize = 0;

    // This first lookup is what starts the manager, so it has to come before the layout values are
    // checked.
    EXPECT_EQ(getLangString(612), c.text612);
    EXPECT_EQ(LanguageManager::getInstance()->getLanguage(), c.language);
    EXPECT_EQ(std::string(uiFontName), c.font);
    EXPECT_FLOAT_EQ(leftPartWidth, c.menuWidth);
    EXPECT_FLOAT_EQ(uiFontSize, 32.0f);
    EXPECT_FLOAT_EQ(uiSmallFontSize, 22.0f);
    // The corrected language is written back: a stored 7 or -1 becomes 1.
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("Language"), c.language);
  }
}

TEST_F(LanguageManagerTest, ChoiceSurvivesARestart) {
  restart();
  LanguageManager::getInstance()->setLanguage(3);
  restart();
  EXPECT_EQ(LanguageManager::getInstance()->getLanguage(), 3);
  EXPECT_EQ(getLangString(599), "中文");

  LanguageManager::getInstance()->setLanguage(2);
  restart();
  EXPECT_EQ(getLangString(598), "日本語");
  EXPECT_FLOAT_EQ(leftPartWidth, 360.0f);
}

TEST_F(LanguageManagerTest, SwitchingChangesTextsFontAndMenuWidth) {
  restart();
  LanguageManager* lm = LanguageManager::getInstance();
  lm->setLanguage(3);
  EXPECT_EQ(getLangString(17), "完成");
  EXPECT_FLOAT_EQ(leftPartWidth, 320.0f);
  lm->setLanguage(1);
  EXPECT_EQ(getLangString(17), "DONE");
  EXPECT_EQ(std::string(uiFontName), "fonts/arial.ttf");
  EXPECT_FLOAT_EQ(leftPartWidth, 360.0f);
}

TEST_F(LanguageManagerTest, SettingTheCurrentLanguageAgainDoesNothing) {
  restart();
  LanguageManager* lm = LanguageManager::getInstance();
  lm->setLanguage(2);
  // The deleted key and the width of 1 are markers: if the second setLanguage(2) did any work, it
  // would write both again.
  UserDefault::getInstance()->deleteValueForKey("Language");
  leftPartWidth = 1;
  lm->setLanguage(2);
  EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("Language", -9), -9);
  EXPECT_FLOAT_EQ(leftPartWidth, 1.0f);
}

TEST_F(LanguageManagerTest, IdsWithoutTextAreEmptyInEveryLanguage) {
  restart();
  for (int language : {1, 2, 3}) {
    LanguageManager::getInstance()->setLanguage(language);
    // Covers zero, negative and very large ids as well as gaps inside the range.
    for (int id : {0, -5, 650, 51, 275, 2147483647}) EXPECT_EQ(getLangString(id), "") << language << " " << id;
  }
  LanguageManager* lm = LanguageManager::getInstance();
  lm->setLanguage(1);
  EXPECT_EQ(getLangString(368), "");
  EXPECT_EQ(getLangString(250), "Snapshot address");
  lm->setLanguage(2);
  EXPECT_NE(getLangString(368), "");
  EXPECT_EQ(getLangString(250), "");  // no fallback to English
  lm->setLanguage(3);
  EXPECT_EQ(getLangString(368), "");
}

TEST_F(LanguageManagerTest, LanguageNameIsInTheCurrentLanguage) {
  restart();
  LanguageManager* lm = LanguageManager::getInstance();
  const std::pair<int, std::string> cases[] = {{1, "English"}, {2, "日本語"}, {3, "中文"}};
  for (const auto& [language, name] : cases) {
    lm->setLanguage(language);
    EXPECT_EQ(lm->getLanguageName(), name);
  }
  lm->setLanguage(3);
  // 597, 598 and 599 name English, Japanese and Chinese in the current language, so the text for
  // Japanese differs between Chinese (日文) and Japanese (日本語).
  EXPECT_EQ(getLangString(597), "英文");
  EXPECT_EQ(getLangString(598), "日文");
  lm->setLanguage(2);
  EXPECT_EQ(getLangString(597), "英語");
  EXPECT_EQ(getLangString(599), "中国語");
}
