#include "home/UpdateFirmware.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"

using namespace hometest;

class UpdateFirmwareTest : public HomeTest {
 protected:
  UpdateFirmware* openWait() {
    showHome();
    UpdateFirmware* wait =
        UpdateFirmware::create(HomeScreens::screenSize(), AccountData::getInstance()->getCameraInfoById(11));
    GlobalMethod::getInstance()->setMainContent(wait, "VideoPlayView", "Video", true);
    harness.step();
    return wait;
  }
  std::string module() const { return GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(); }
};

// Only camera 11's (address 901) answer to the update decides; anything
// else is another screen's business.
TEST_F(UpdateFirmwareTest, OnlyTheUpdatedCamerasAnswerDecides) {
  struct Case {
    const char* what;
    int sender;
    const char* body;
    const char* shown;   // "" for no message
    const char* module;  // where the user is afterwards
    const char* opened;  // the stand-in opened after the message closes
  } cases[] = {
      {"success", 901, R"({"command":2,"status":1})", "Update Firmware Success", "Home", ""},
      {"failure", 901, R"({"command":2,"status":0})", "Update Firmware Failed", "Video", "settings:11"},
      {"own answer to a reboot", 901, R"({"command":3,"status":0})", "", "Video", ""},
      {"another camera's success", 902, R"({"command":2,"status":1})", "", "Video", ""},
      {"another camera's failure", 902, R"({"command":3,"status":0})", "", "Video", ""},
      {"camera unreachable", -1, R"({"command":2,"status":0})", "The device is offline currently.", "Video",
       "settings:11"},
      {"not JSON", 901, "}{", "", "Video", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    UpdateFirmware* wait = openWait();
    deliver(c.sender, 88, 1, c.body);
    EXPECT_EQ(module(), c.module);
    if (!*c.shown) {
      EXPECT_EQ(dialog(), nullptr);
      EXPECT_TRUE(wait->isWaiting());
      continue;
    }
    EXPECT_TRUE(shows(c.shown));
    ASSERT_TRUE(harness.tap(dialog()->okButton));
    EXPECT_EQ(opened, *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
  }
}

// Silence is no success: after the long wait the user hears that the
// camera did not answer, and nothing claims the update worked.
TEST_F(UpdateFirmwareTest, ACameraThatNeverAnswersIsReportedAfterTheLongWait) {
  UpdateFirmware* wait = openWait();
  harness.advance(UpdateFirmware::kAnswerSeconds - 5, 1.0f);
  EXPECT_EQ(dialog(), nullptr);
  harness.advance(10, 1.0f);
  EXPECT_TRUE(shows("No answer from the camera"));
  EXPECT_FALSE(shows("Success"));
  EXPECT_FALSE(wait->isWaiting());
  EXPECT_EQ(module(), "Video");
  // A late success after the notice changes nothing any more.
  PopListView::removeFromScene();
  deliver(901, 88, 1, R"({"command":2,"status":1})");
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(UpdateFirmwareTest, BackGoesHomeAndTheTitleIsNeverEmpty) {
  for (int language : {LanguageManager::kEnglish, LanguageManager::kJapanese, LanguageManager::kChinese}) {
    SCOPED_TRACE(language);
    LanguageManager::getInstance()->setLanguage(language);
    UpdateFirmware* wait = openWait();
    EXPECT_FALSE(UpdateFirmware::title().empty());
    EXPECT_TRUE(shows(UpdateFirmware::title()));
    wait->onBackKey();
    harness.step();
    EXPECT_EQ(module(), "Home");
  }
}
