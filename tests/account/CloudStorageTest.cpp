// The cloud-storage screen after a real sign-in to the stand-in: it shows
// where the account keeps its recordings as the login reply said, and its
// back leads where each mode has it lead.
#include "account/CloudStorage.h"

#include "AccountScreenFixture.h"
#include "account/AccountNavigation.h"
#include "core/base/AccountMode.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/widgets/TopBar.h"


class CloudStorageTest : public accounttest::AccountScreenTest {
 protected:
  std::string rowValue(const char* name) const {
    auto* row = dynamic_cast<ItemPopEditBox*>(harness.findAnywhere(name));
    return row ? row->getText() : "<none>";
  }
};

TEST_F(CloudStorageTest, TheViewerSeesTheAccountsStorageAndGoesBackHome) {
  auto* screen = CloudStorage::create(AccountNavigation::screenSize());
  ASSERT_NE(screen, nullptr);
  GlobalMethod::getInstance()->setMainContent(screen, CloudStorage::kViewName, CloudStorage::kModuleName, true);
  tick();
  EXPECT_EQ(shownViewName(), "CloudStorage");
  // The fixture account records to "s3_remote" in region "us", which the
  // server's region list names "US".
  EXPECT_EQ(rowValue("storageTarget"), "Amazon S3");
  EXPECT_EQ(rowValue("storageRegion"), "US");
  ASSERT_TRUE(tapNode(screen->topBar->leftButton));
  tick();
  EXPECT_EQ(shownViewName(), "Main");
}

TEST_F(CloudStorageTest, WhatTheRowsSayForEachTargetAndRegion) {
  struct Case {
    int type;
    const char* region;
    const char* target;
    const char* regionShown;
  } cases[] = {
      {kRecordingS3Remote, "us", "Amazon S3", "US"},
      {kRecordingS3Local, "us", "Local Storage", "US"},
      {kRecordingB2, "eu-central", "Backblaze B2", "eu-central"},  // a code the list does not name
      {kRecordingGoogleDrive, "", "Google Drive", "None"},
      {kRecordingUnknown, "", "None", "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    data()->setRecordingType(c.type);
    data()->setRegion(c.region);
    EXPECT_EQ(CloudStorage::targetText(), c.target);
    EXPECT_EQ(CloudStorage::regionText(), c.regionShown);
  }
}

// In camera and hub mode the screen has a scene of its own: back shows the
// screen that opened it, taken out of whatever scene still held it.
TEST_F(CloudStorageTest, InItsOwnSceneBackReturnsToTheScreenThatOpenedIt) {
  data()->setMode(kModeHub);
  auto* opener = cocos2d::ui::Layout::create();
  opener->setName("opener");
  harness.scene()->addChild(opener);
  auto* screen = CloudStorage::create(AccountNavigation::screenSize());
  ASSERT_NE(screen, nullptr);
  screen->setParentLayout(opener);
  cocos2d::Scene* own = harness.runNode(screen);
  tick();
  ASSERT_TRUE(tapNode(screen->topBar->leftButton));
  tick();
  cocos2d::Scene* now = cocos2d::Director::getInstance()->getRunningScene();
  ASSERT_NE(now, own);
  EXPECT_EQ(opener->getParent(), now);
}
