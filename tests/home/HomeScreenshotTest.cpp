// The home screens of the fixture account drawn in each UI language: a
// picture for a person to read, and every text on them must put real
// glyphs there.
#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "gateway/SessionHandlers.h"
#include "home/MessageView.h"
#include "home/UpdateFirmware.h"
#include "ui/ScreenshotCheck.h"

using namespace hometest;

class HomeScreenshotTest : public HomeTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // The stand-in gateway's fixture account, as its login fills the store.
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    AccountData::getInstance()->setCameraList(account["cameras"]);
    AccountData::getInstance()->setHubList(account["hubs"]);
    for (const CameraInfo& camera : AccountData::getInstance()->getCameraList()) {
      writeThumbnail(camera);
      break;  // one camera with its last picture, the others with the icon
    }
    LanguageManager::getInstance()->setLanguage(GetParam());
  }
  cocos2d::Node* content() const {
    return GlobalMethod::getInstance()->getCurrentLayout()->getPart(BaseSceneControl::kContent);
  }
};

TEST_P(HomeScreenshotTest, HomeMessagesAndFirmwareWaitDrawRealGlyphs) {
  const int language = GetParam();
  Main* main = showHome();
  ASSERT_NE(main, nullptr);
  ASSERT_FALSE(tiles("camera").empty());
  uitest::saveAndCheckTexts(harness, language, "Home", main);

  main->onMenuKey();
  harness.advance(0.6f);
  mkdir("artifacts", 0755);
  mkdir("artifacts/screens", 0755);
  EXPECT_TRUE(harness.saveScreenshot(std::string("artifacts/screens/") + uitest::languageTag(language) +
                                     "-MenuLayer.png"));
  main->onMenuKey();
  harness.advance(0.6f);

  MessageView* messages = MessageView::create();
  GlobalMethod::getInstance()->setMainContent(messages, "MessageView", "MessageView", true);
  harness.step();
  deliver(-1, 180, 1, R"({"status":1,"type":"list","list":[
      {"id":31,"title":"Service maintenance on Sunday night","content":"x","url":""},
      {"id":32,"title":"New camera firmware available","content":"y","url":""}]})");
  uitest::saveAndCheckTexts(harness, language, "MessageView", messages);

  UpdateFirmware* wait =
      UpdateFirmware::create(HomeScreens::screenSize(), AccountData::getInstance()->getCameraList().front());
  GlobalMethod::getInstance()->setMainContent(wait, "VideoPlayView", "Video", true);
  harness.step();
  uitest::saveAndCheckTexts(harness, language, "UpdateFirmware", wait);
}

INSTANTIATE_TEST_SUITE_P(Languages, HomeScreenshotTest,
                         ::testing::Values(LanguageManager::kEnglish, LanguageManager::kJapanese,
                                           LanguageManager::kChinese));
