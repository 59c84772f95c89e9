// The shell's hooks that the lower rooms call: a return to the foreground
// after a long absence restarts the session from a screen whose data went
// stale, and a newer version on the server is offered in a dialog whose
// every way of closing answers the request queue.
#include "app/AppHooks.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/link/LinuxNetMgr.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/DialogTestFixture.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/dialogs/PopListView.h"
#include "core/session/CameraInfo.h"
#include "player/VideoPlayView.h"
#include "support/RecordingLink.h"
#include "core/base/FrameCmd.h"
#include "core/session/AccountData.h"
#include "zwave/store/ZWaveReport.h"
#include "core/session/ServerChangeMgr.h"
#include "devicehost/cloud/DriveUploadQueue.h"
#include "devicehost/record/LocalStorage.h"

namespace {

class ForegroundRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppHooks::installLinkHooks(LinuxNetMgr::getInstance());
    GlobalMethod::setHomeFactory([](const cocos2d::Size&) { return cocos2d::ui::Layout::create(); });
  }
  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
    backgroundSince = 0;
    // As the program ends: the link's LAN thread must not outlive the
    // process's statics (a datagram from the LAN would reach them gone).
    AppDelegate::shutdown();
  }
  std::string screen() const {
    cocos2d::Scene* scene = harness.scene();
    if (!scene || scene->getChildren().empty()) return "";
    return scene->getChildren().back()->getName();
  }
  void showViewerModule(const std::string& module) {
    GlobalMethod::getInstance()->goToMainScene();
    harness.step();
    if (module != "Home") {
      GlobalMethod::getInstance()->setMainContent(cocos2d::ui::Layout::create(), "Other", module, false);
    }
  }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  AppDelegate app;
};

TEST_F(ForegroundRestartTest, OnlyALongAbsenceFromVideoHomeOrSettingsRestartsTheSession) {
  struct Row {
    const char* module;
    int secondsAway;
    bool restarts;
  };
  const Row rows[] = {
      {"Home", 60, true},
      {"Video", 60, true},
      {"Settings", 60, true},
      {"Account", 60, false},  // an editor keeps what the user typed
      {"Home", 3, false},      // a short absence leaves the link alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.module) + " after " + std::to_string(r.secondsAway) + " s");
    showViewerModule(r.module);
    ASSERT_NE(screen(), "LoginScene");
    app.applicationDidEnterBackground();
    backgroundSince = static_cast<int64_t>(time(nullptr)) - r.secondsAway;
    app.applicationWillEnterForeground();
    harness.step();
    // Without saved credentials the restarted session is the login screen.
    EXPECT_EQ(screen() == "LoginScene", r.restarts) << screen();
  }
}

class UpgradeOfferTest : public dialogtest::DialogTest {
 protected:
  PopListView* shownDialog() const { return dynamic_cast<PopListView*>(dialog()); }

  int oks = 0;
  int cancels = 0;
};

TEST_F(UpgradeOfferTest, EveryWayOfClosingTheOfferAnswersOnce) {
  enum class Close { kOk, kCancel, kTapOutside };
  struct Row {
    const char* name;
    Close how;
    int oks, cancels;
  };
  const Row rows[] = {
      {"OK", Close::kOk, 1, 0},
      {"Cancel", Close::kCancel, 0, 1},
      {"tap outside", Close::kTapOutside, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    oks = cancels = 0;
    AppHooks::confirmUpgrade([this] { ++oks; }, [this] { ++cancels; });
    harness.step();
    PopListView* shown = shownDialog();
    ASSERT_NE(shown, nullptr);
    bool asks = false;
    for (const std::string& text : harness.visibleTexts()) {
      asks = asks || text == "There is a app new version, do you want to update now?";
    }
    EXPECT_TRUE(asks);
    if (r.how == Close::kOk) ASSERT_TRUE(harness.tap(shown->okButton));
    if (r.how == Close::kCancel) ASSERT_TRUE(harness.tap(shown->cancelButton));
    if (r.how == Close::kTapOutside) harness.tap(corner());
    harness.step();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(oks, r.oks);
    EXPECT_EQ(cancels, r.cancels);
  }
}

TEST(UpgradeOfferWithoutScene, CountsAsDeclined) {
  testsupport::SceneHarness harness;
  int cancels = 0;
  AppHooks::confirmUpgrade([] { FAIL() << "no dialog can have been answered"; }, [&] { ++cancels; });
  EXPECT_EQ(cancels, 1);
}

// The video screen's buttons reach the screens of the home room through the
// shell: an IP camera's settings are its form, any camera's events its list.
TEST(VideoScreenHooks, SettingsAndEventsOpenTheHomeRoomsScreens) {
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  testsupport::RecordingLink link;
  GatewayLinkPort::install(&link);
  struct Case {
    int type;
    bool events;
    const char* screen;
  } cases[] = {{0, false, "UpdateCameraInfo"}, {2, false, "UpdateCameraInfo"}, {0, true, "VideoEventListScene"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    CameraInfo camera;
    camera.id = 13;
    camera.type = c.type;
    camera.name = "Driveway";
    camera.addr_id = 950;
    GlobalMethod::getInstance()->goToMainScene();
    harness.step();
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), camera, false, 0, false);
    ASSERT_NE(view, nullptr);
    GlobalMethod::getInstance()->setMainContent(view, VideoPlayView::kViewName, "Video", true);
    harness.step();
    if (c.events) {
      view->onEventsButton();
    } else {
      view->onSettingsButton();
    }
    harness.step();
    EXPECT_NE(harness.findAnywhere(c.screen), nullptr);
    EXPECT_EQ(harness.findAnywhere(VideoPlayView::kViewName), nullptr);
  }
  GlobalMethod::getInstance()->setCurrentLayout(nullptr);
  harness.run(cocos2d::Scene::create());
  GatewayLinkPort::install(nullptr);
}

// Signing out forgets the last account's value re-reads: the next account's
// first device screens ask their hubs at once instead of waiting out the
// limit kept for the previous one.
TEST(SignOutHooks, TheNextAccountReadsDeviceValuesAtOnce) {
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  testsupport::RecordingLink link;
  GatewayLinkPort::install(&link);
  AppHooks::installSecurity();
  double now = 1000;
  ZWaveReport::setClock([&now] { return now; });
  ZWaveReport::resetReadLimit();
  const ZWaveReport::Node node{7, 960, 0x1234, 8};
  const ZWaveValueKey key{1, 0x71, 9};
  ASSERT_TRUE(ZWaveReport::requestValueLimited(node, key));
  now += 1;
  ASSERT_TRUE(ZWaveReport::requestValueLimited(node, key));
  EXPECT_EQ(link.of(FRAME_CMD_ZWAVE_GET_VALUE).size(), 1u);  // within the limit
  AccountData::getInstance()->logout();
  now += 1;
  ASSERT_TRUE(ZWaveReport::requestValueLimited(node, key));
  EXPECT_EQ(link.of(FRAME_CMD_ZWAVE_GET_VALUE).size(), 2u);
  ZWaveReport::setClock(nullptr);
  ZWaveReport::resetReadLimit();
  GatewayLinkPort::install(nullptr);
}

// The shell's handler of the server's Drive tokens (reply 136) fills the
// local store's Drive queue; a refusal, or a reply relayed from another
// address, leaves it as it was.
TEST(SessionHooks, DriveTokensFromTheServerReachTheLocalStore) {
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  AppHooks::installSession();
  DriveUploadQueue& drive = LocalStorage::getInstance()->drive();
  ASSERT_EQ(drive.folderId(), "");
  ServerChangeMgr* mgr = ServerChangeMgr::getInstance();
  struct Reply {
    int sender;
    const char* body;
    const char* folder;  // the queue's folder afterwards
  } replies[] = {
      {-1, R"({"status":0,"accessToken":"a","refreshToken":"r","folderId":"refused"})", ""},
      {960, R"({"status":1,"accessToken":"a","refreshToken":"r","folderId":"relayed"})", ""},
      {-1, R"({"status":1,"accessToken":"a","refreshToken":"r","folderId":"folder-136"})", "folder-136"},
      {-1, R"({"status":1,"accessToken":"b","refreshToken":"s","folderId":"later"})", "folder-136"},  // kept
  };
  for (const Reply& r : replies) {
    mgr->handleFrame(FRAME_CMD_DRIVE_TOKENS, FRAME_CMD_RES, r.sender, r.body);
    EXPECT_EQ(drive.folderId(), r.folder) << r.body;
  }
}

}  // namespace
