#include "home/CameraSettingView.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "core/session/ServerRequest.h"
#include "ui/ItemPopEditBox.h"
#include "ui/ItemSelectListStd.h"
#include "ui/ItemSwitchButtonStd.h"
#include "ui/UIEditCellButton.h"

using namespace hometest;

namespace {

constexpr const char* kWithSizes = R"({\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC-0001\"})";

std::string cameraReply(int id, int addrId, const char* parameters = kWithSizes) {
  return std::string(R"({"status":1,"info":{"id":)") + std::to_string(id) +
         R"(,"camera_handler_id":5,"name":"Porch","username":"admin","password":"pw","parameters":")" +
         parameters + R"(","mac_address":"aa:bb","addr_id":)" + std::to_string(addrId) +
         R"(,"hub_id":3,"ip_address":"192.168.1.20","rtsp_port":554,"http_port":80}})";
}

}  // namespace

class CameraSettingViewTest : public HomeTest {
 protected:
  CameraSettingView* open(int cameraId = 11, int returnTarget = CameraSettingView::kReturnVideo) {
    AccountData::getInstance()->setMode(kModeViewer);
    showHome();
    CameraInfo camera = AccountData::getInstance()->getCameraInfoById(cameraId);
    CameraSettingView* view = CameraSettingView::create(HomeScreens::screenSize(), camera, false, returnTarget);
    GlobalMethod::getInstance()->setMainContent(view, "CameraSettingView", "Camera Setting", true);
    harness.advance(0.05f);
    return view;
  }
  CameraSettingView* openWithRows(const char* parameters = kWithSizes) {
    CameraSettingView* view = open();
    clearQueue();
    deliver(-1, 35, 1, cameraReply(11, 901, parameters));
    return view;
  }
  std::vector<ServerRequest> queued() const {
    const auto& list = ServerChangeMgr::getInstance()->getRequests();
    return std::vector<ServerRequest>(list.begin(), list.end());
  }
  std::vector<int> queuedCmds() const {
    std::vector<int> cmds;
    for (const ServerRequest& r : queued()) cmds.push_back(r.cmd);
    return cmds;
  }
  void clearQueue() { ServerChangeMgr::getInstance()->clearRequests(); }
  std::string module() const { return GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(); }
  bool covered() const {
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    return scene && scene->getChildByName("loading");
  }
  template <typename T>
  T* row(const char* name) const {
    return dynamic_cast<T*>(harness.findAnywhere(name));
  }
  // The list scrolled to its last rows (the device rows and Delete), then the tap.
  bool tapLowerRow(const char* name) {
    auto* view = dynamic_cast<CameraSettingView*>(harness.findAnywhere("CameraSettingView"));
    if (!view) return false;
    view->listView->jumpToBottom();
    harness.step();
    return harness.tap(harness.findAnywhere(name));
  }
  // Done in viewer mode, past the one device check.
  void saveChecked() {
    clearQueue();
    ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
    deliver(-1, 4, 1, R"({"status":1,"mode":2})");
  }
};

TEST_F(CameraSettingViewTest, LoadsItsCameraAndTakesOnlyThatRecord) {
  open();
  ASSERT_EQ(queuedCmds(), std::vector<int>{35});
  EXPECT_EQ(stringToJson(queued()[0].body)["cameraId"], 11);
  EXPECT_EQ(queued()[0].mode, 0xFE);
  EXPECT_TRUE(covered());

  struct Case {
    const char* what;
    int sender;
    std::string body;
  } ignored[] = {
      {"another camera's record", -1, cameraReply(12, 902)},
      {"a peer's frame", 901, cameraReply(11, 901)},
      {"info not an object", -1, R"({"status":1,"info":"x"})"},
  };
  for (const Case& c : ignored) {
    SCOPED_TRACE(c.what);
    deliver(c.sender, 35, 1, c.body);
    EXPECT_EQ(row<ItemPopEditBox>("nameRow"), nullptr);
  }
  deliver(-1, 35, 1, cameraReply(11, 901));
  ASSERT_NE(row<ItemPopEditBox>("nameRow"), nullptr);
  EXPECT_EQ(row<ItemPopEditBox>("nameRow")->getText(), "Porch");
  EXPECT_FALSE(covered());
  EXPECT_NE(harness.findAnywhere("wifiRow"), nullptr);
}

TEST_F(CameraSettingViewTest, ARefusedLoadShowsTheServersWords) {
  open();
  deliver(-1, 35, 1, R"({"status":0,"message":"No such camera"})");
  EXPECT_TRUE(shows("No such camera"));
  EXPECT_FALSE(covered());
  EXPECT_EQ(row<ItemPopEditBox>("nameRow"), nullptr);
}

// Viewer mode: the first Done asks whether the camera is reachable; the
// edit goes to the camera itself only after it is, and later Dones skip it.
TEST_F(CameraSettingViewTest, SavingChecksTheCameraOnceThenSendsTheEditToIt) {
  openWithRows();
  row<ItemPopEditBox>("nameRow")->setValue("Front door");
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  ASSERT_EQ(queuedCmds(), std::vector<int>{4});
  EXPECT_EQ(stringToJson(queued()[0].body)["addrId"], 901);

  deliver(-1, 4, 1, R"({"status":0})");
  EXPECT_TRUE(shows("The device is offline currently."));
  EXPECT_EQ(queuedCmds(), std::vector<int>{4});
  PopListView::removeFromScene();

  saveChecked();
  ASSERT_EQ(queuedCmds(), (std::vector<int>{4, 34}));
  ServerRequest edit = queued()[1];
  EXPECT_EQ(edit.mode, 0xFD);
  EXPECT_EQ(edit.target, 901);
  Json::Value body = stringToJson(edit.body);
  EXPECT_EQ(body["name"], "Front door");
  EXPECT_EQ(body["mac_address"], "aa:bb");

  // After a refusal the user tries again: the camera was reachable.
  deliver(901, 34, 1, R"({"status":0,"message":"Busy"})");
  PopListView::removeFromScene();
  clearQueue();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  EXPECT_EQ(queuedCmds(), std::vector<int>{34});
}

TEST_F(CameraSettingViewTest, OnlyTheCamerasAnswerToThisSaveDecides) {
  struct Case {
    const char* what;
    int sender;
    const char* body;
    const char* shown;  // "" : nothing shown
    const char* module;
  } cases[] = {
      {"saved", 901, R"({"status":1})", "", "Home"},
      {"camera offline", 901, R"({"status":0,"code":37})", "The camera is offline currently.", "Camera Setting"},
      {"refused", 901, R"({"status":0,"message":"Name taken"})", "Name taken", "Camera Setting"},
      {"another camera", 902, R"({"status":1})", "", "Camera Setting"},
      {"the server", -1, R"({"status":1})", "", "Camera Setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openWithRows();
    saveChecked();
    deliver(c.sender, 34, 1, c.body);
    EXPECT_EQ(module(), c.module);
    if (*c.shown) EXPECT_TRUE(shows(c.shown));
    PopListView::removeFromScene();
  }
}

// The device host sends edits of its own; once this screen's save is
// answered a later reply is not taken as a second success.
TEST_F(CameraSettingViewTest, AStrayEditReplyAfterAnAnsweredSaveIsIgnored) {
  openWithRows();
  saveChecked();
  deliver(901, 34, 1, R"({"status":0,"message":"Busy"})");
  PopListView::removeFromScene();
  deliver(901, 34, 1, R"({"status":1})");
  EXPECT_EQ(module(), "Camera Setting");
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(CameraSettingViewTest, NothingIsSentForAnEmptyNameOrACameraWithoutAddress) {
  struct Case {
    const char* what;
    int addrId;
    const char* name;
    const char* shown;
  } cases[] = {
      {"empty name", 901, "", "Please input CameraName!"},
      {"never connected", 0, "Porch", "The camera is offline currently."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    clearQueue();
    deliver(-1, 35, 1, cameraReply(11, c.addrId));
    row<ItemPopEditBox>("nameRow")->setValue(c.name);
    ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(shows(c.shown));
    PopListView::removeFromScene();
  }
}

TEST_F(CameraSettingViewTest, ChangingPalToNtscOffersTheRebootAfterTheSave) {
  openWithRows();
  row<UIEditCellButton>("ntscRow")->selectOptionByKey("1");
  saveChecked();
  EXPECT_EQ(stringToJson(stringToJson(queued()[1].body)["parameters"].asString())["ntsc_pal"], 1);
  clearQueue();
  deliver(901, 34, 1, R"({"status":1})");
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows("reboot"));
  EXPECT_TRUE(queued().empty());
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{88});
  EXPECT_EQ(queued()[0].target, 901);
  EXPECT_EQ(stringToJson(queued()[0].body)["command"], 3);
  EXPECT_EQ(module(), "Home");
}

// The user confirmed deleting this camera: the hub it is attached to stays.
TEST_F(CameraSettingViewTest, DeletingACameraDeletesThatCameraOnly) {
  openWithRows();
  ASSERT_TRUE(tapLowerRow("deleteButton"));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows("Are you sure to delete this camera?"));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{33});
  EXPECT_EQ(stringToJson(queued()[0].body)["cameraId"], 11);
  EXPECT_FALSE(stringToJson(queued()[0].body).isMember("hubId"));

  clearQueue();
  deliver(-1, 33, 1, R"({"status":0,"message":"Not yours"})");
  EXPECT_TRUE(shows("Not yours"));
  EXPECT_EQ(module(), "Camera Setting");
  PopListView::removeFromScene();

  ASSERT_TRUE(tapLowerRow("deleteButton"));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  deliver(-1, 33, 1, R"({"status":1})");
  EXPECT_EQ(module(), "Home");
  EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(11).id, 0);
  EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(12).id, 12);
  EXPECT_EQ(AccountData::getInstance()->getHubInfoById(3).id, 3);
  // The Z-Wave list is asked for, and no overlay waits on it.
  EXPECT_EQ(queuedCmds(), (std::vector<int>{33, 150}));
  harness.advance(0.2f);
  EXPECT_FALSE(covered());
}

TEST_F(CameraSettingViewTest, BackGoesWhereTheScreenWasOpenedFrom) {
  struct Case {
    const char* what;
    int cameraId;
    int target;
    int hubId;  // the record's hub
    const char* opened;
    const char* module;
  } cases[] = {
      {"video", 11, CameraSettingView::kReturnVideo, 3, "video:11", "Video"},
      {"hub editor", 11, CameraSettingView::kReturnHubEditor, 3, "hub:3", "EditHub"},
      {"hub no longer listed", 11, CameraSettingView::kReturnHubEditor, 77, "", "Home"},
      {"anything else", 11, CameraSettingView::kReturnHome, 3, "", "Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.cameraId, c.target);
    std::string reply = cameraReply(c.cameraId, 901);
    reply.replace(reply.find("\"hub_id\":3"), 10, "\"hub_id\":" + std::to_string(c.hubId));
    deliver(-1, 35, 1, reply);
    opened.clear();
    ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
    EXPECT_EQ(opened, *c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    EXPECT_EQ(module(), c.module);
  }
}

TEST_F(CameraSettingViewTest, TheScheduleRowSaysWhetherTheCameraHasSchedulesAndOpensThem) {
  struct Case {
    const char* what;
    const char* schedules;
    std::string shown;
  } cases[] = {
      {"none", R"({"status":1,"data":[]})", "24/7"},
      {"another camera's only",
       R"({"status":1,"data":[{"id":5,"camera_id":12,"from":"0000","to":"2400","name":"","schedule_mask":1}]})",
       "24/7"},
      {"one of its own",
       R"({"status":1,"data":[{"id":5,"camera_id":11,"from":"0000","to":"2400","name":"","schedule_mask":1}]})",
       getLangString(299)},
  };
  std::vector<int> listed;
  HomeScreens::hooks().schedules = [this, &listed](const cocos2d::Size& size, int cameraId, cocos2d::Node* returnTo) {
    EXPECT_EQ(returnTo, nullptr);
    listed.push_back(cameraId);
    return standIn("schedules", size);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountData::getInstance()->setScheduleList(c.schedules);
    openWithRows();
    auto* value = dynamic_cast<cocos2d::ui::Text*>(harness.findAnywhere("pValueSchedule"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getString(), c.shown);
  }
  listed.clear();
  ASSERT_TRUE(tapLowerRow("scheduleButton"));
  EXPECT_EQ(listed, std::vector<int>{11});
  EXPECT_EQ(module(), "SchedulesList");
  AccountData::getInstance()->setScheduleList(R"({"status":1,"data":[]})");
}

// Camera and hub mode: the list replaces the scene and comes back to this
// very screen.
TEST_F(CameraSettingViewTest, InCameraModeTheScheduleListReturnsToThisScreen) {
  cocos2d::Node* handedBack = nullptr;
  HomeScreens::hooks().schedules = [this, &handedBack](const cocos2d::Size& size, int, cocos2d::Node* returnTo) {
    handedBack = returnTo;
    if (returnTo) returnTo->retain();  // as the list keeps it
    return standIn("schedules", size);
  };
  AccountData::getInstance()->setMode(kModeCamera);
  CameraSettingView* view = CameraSettingView::create(HomeScreens::screenSize(),
                                                      AccountData::getInstance()->getCameraInfoById(11), false, 0);
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(view);
  cocos2d::Director::getInstance()->replaceScene(scene);
  harness.advance(0.05f);
  deliver(-1, 35, 1, cameraReply(11, 901));
  view->openSchedules();
  harness.advance(0.05f);
  EXPECT_EQ(handedBack, view);
  EXPECT_NE(cocos2d::Director::getInstance()->getRunningScene()->getChildByName("standIn:schedules"), nullptr);
  if (handedBack) handedBack->release();
  AccountData::getInstance()->setMode(kModeSignedOut);
}

TEST_F(CameraSettingViewTest, TheWifiPageSendsOnlyANetworkTheCameraCanJoin) {
  CameraSettingView* view = openWithRows();
  ASSERT_TRUE(tapLowerRow("wifiRow"));
  EXPECT_EQ(view->page(), CameraSettingView::kPageWifi);
  EXPECT_FALSE(view->doneButton->isVisible());

  // Back from the page returns to the rows, not out of the screen.
  ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
  EXPECT_EQ(view->page(), CameraSettingView::kPageRows);
  EXPECT_EQ(module(), "Camera Setting");

  ASSERT_TRUE(tapLowerRow("wifiRow"));
  clearQueue();
  row<ItemPopEditBox>("ssidRow")->setValue("home");
  row<ItemPopEditBox>("wifiPasswordRow")->setValue("short");
  view->changeWifi();
  EXPECT_TRUE(queued().empty());
  EXPECT_NE(dialog(), nullptr);
  PopListView::removeFromScene();

  row<ItemPopEditBox>("wifiPasswordRow")->setValue("long enough");
  view->changeWifi();
  ASSERT_EQ(queuedCmds(), std::vector<int>{88});
  EXPECT_EQ(queued()[0].target, 901);
  Json::Value body = stringToJson(queued()[0].body);
  EXPECT_EQ(body["command"], 1);

  // Another camera's answer is not this one's.
  deliver(902, 88, 1, R"({"command":1,"status":1})");
  EXPECT_EQ(module(), "Camera Setting");
  deliver(901, 88, 1, R"({"command":1,"status":1})");
  EXPECT_EQ(module(), "Home");
}

// In camera mode this PC's own camera is edited over its camera screen: the
// saved record becomes this PC's (keeping its address), and the camera
// screen hears whether anything changed before it shows again.
TEST_F(CameraSettingViewTest, SavingThisPcsCameraTellsTheCameraScreenUnderIt) {
  struct Case {
    const char* what;
    const char* newName;  // "" : the name left as it was
    bool changed;
  } cases[] = {
      {"renamed", "Desk", true},
      {"saved as it was", "", false},
  };
  std::vector<bool> heard;
  CameraSettingView::setOwnCameraSavedHook([&heard](bool changed) { heard.push_back(changed); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    AccountData* session = AccountData::getInstance();
    session->setMode(kModeCamera);
    session->setLocalCameraInfo(R"({"id":11,"name":"Porch","addr_id":555,"parameters":"{\"is_live\":1}"})");
    CameraInfo own = session->getLocalCameraInfo();
    cocos2d::ui::Layout* cameraScreen = cocos2d::ui::Layout::create();
    CameraSettingView* view = CameraSettingView::create(HomeScreens::screenSize(), own, true,
                                                        CameraSettingView::kReturnVideo);
    view->setParentLayout(cameraScreen);
    harness.runNode(view);
    harness.advance(0.05f);
    deliver(-1, 35, 1, cameraReply(11, 555));
    // The loaded rows as they are, saved once: what "unchanged" means.
    if (*c.newName) row<ItemPopEditBox>("nameRow")->setValue(c.newName);
    clearQueue();
    ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
    ASSERT_FALSE(queued().empty());
    EXPECT_EQ(queued()[0].cmd, 34);
    deliver(-1, 34, 1, R"({"status":1})");
    harness.step();
    EXPECT_EQ(heard, std::vector<bool>{c.changed});
    CameraInfo kept = session->getLocalCameraInfo();
    EXPECT_EQ(kept.name, *c.newName ? c.newName : "Porch");
    EXPECT_EQ(kept.addr_id, 555);
  }
  CameraSettingView::setOwnCameraSavedHook(nullptr);
}

// This PC's own camera in camera mode, over stand-ins for the other homes
// and the login screen.
class OwnCameraSettingsTest : public CameraSettingViewTest {
 protected:
  void SetUp() override {
    CameraSettingViewTest::SetUp();
    savedScreens = GlobalMethod::installedScreens();
    GlobalMethod::Screens screens = savedScreens;
    auto scene = [](const char* name) {
      cocos2d::Scene* s = cocos2d::Scene::create();
      s->setName(name);
      return s;
    };
    screens.login = [scene] { return scene("login"); };
    screens.cameraHome = [scene] { return scene("cameraHome"); };
    screens.hubHome = [](const cocos2d::Size& size) {
      auto* home = cocos2d::ui::Layout::create();
      home->setName("hubHome");
      home->setContentSize(size);
      return home;
    };
    GlobalMethod::setScreens(screens);
    CameraSettingView::setResetBuffersHook([this] { ++buffersReset; });
  }
  void TearDown() override {
    CameraSettingView::setResetBuffersHook(nullptr);
    GlobalMethod::setScreens(savedScreens);
    CameraSettingViewTest::TearDown();
  }
  CameraSettingView* openOwn(int mode, const char* parameters = "{}", bool withParent = false) {
    AccountData* session = AccountData::getInstance();
    session->setMode(mode);
    session->setLocalCameraInfo(R"({"id":11,"name":"Porch","addr_id":555,"parameters":"{}"})");
    CameraSettingView* view = CameraSettingView::create(HomeScreens::screenSize(), session->getLocalCameraInfo(),
                                                        true, CameraSettingView::kReturnVideo);
    if (withParent) view->setParentLayout(cocos2d::ui::Layout::create());
    harness.runNode(view);
    harness.advance(0.05f);
    deliver(-1, 35, 1, cameraReply(11, 555, parameters));
    clearQueue();
    return view;
  }
  std::string sceneName() const {
    cocos2d::Scene* s = cocos2d::Director::getInstance()->getRunningScene();
    return s ? s->getName() : "";
  }
  GlobalMethod::Screens savedScreens;
  int buffersReset = 0;
};

TEST_F(OwnCameraSettingsTest, ThisPcLeavesCameraModeOnlyWhenTheServerAgrees) {
  openOwn(kModeCamera);
  EXPECT_EQ(harness.findAnywhere("deleteButton"), nullptr) << "this PC is not deleted from here";
  ASSERT_NE(harness.findAnywhere("logoutButton"), nullptr);
  auto* exitRow = row<UIEditCellButton>("Switch App Type");
  ASSERT_NE(exitRow, nullptr);
  exitRow->showCallback(nullptr);
  EXPECT_TRUE(queued().empty()) << "asked first";
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{19});
  EXPECT_EQ(stringToJson(queued()[0].body), stringToJson(R"({"mode":1})"));
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeCamera) << "nothing changes before the answer";

  deliver(901, 19, 1, R"({"status":1,"mode":1})");  // a peer's
  deliver(-1, 19, 1, R"({"status":0})");
  EXPECT_TRUE(shows("Oops! Something went wrong. Try again!"));
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeCamera);
  EXPECT_EQ(buffersReset, 0) << "the camera goes on capturing";
  PopListView::removeFromScene();

  struct Case {
    const char* what;
    std::string modeInfo;
  } cases[] = {{"an object", R"({"cameraList":[{"id":21,"name":"Shed","type":1,"addr_id":930}],"hubList":[]})"},
               {"its text", jsonToString(Json::Value(
                                R"({"cameraList":[{"id":21,"name":"Shed","type":1,"addr_id":930}],"hubList":[]})"))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openOwn(kModeCamera);
    buffersReset = 0;
    row<UIEditCellButton>("Switch App Type")->showCallback(nullptr);
    ASSERT_TRUE(harness.tap(dialog()->okButton));
    deliver(-1, 19, 1, R"({"status":1,"mode":1,"modeInfo":)" + c.modeInfo + "}");
    harness.advance(0.2f);
    EXPECT_EQ(AccountData::getInstance()->getMode(), kModeViewer);
    EXPECT_EQ(buffersReset, 1);
    ASSERT_EQ(AccountData::getInstance()->getCameraList().size(), 1u);
    EXPECT_EQ(AccountData::getInstance()->getCameraList().front().id, 21);
    EXPECT_NE(harness.findAnywhere("Main"), nullptr);
  }
}

TEST_F(OwnCameraSettingsTest, LogoutWritesTheRequestBeforeTheSessionEnds) {
  CameraSettingView* view = openOwn(kModeCamera);
  link.sent.clear();
  view->logout();
  harness.step();
  ASSERT_FALSE(link.of(29).empty());
  EXPECT_EQ(link.of(29)[0].body, "{}");
  EXPECT_EQ(buffersReset, 1);
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeSignedOut);
  EXPECT_EQ(sceneName(), "login");
}

TEST_F(OwnCameraSettingsTest, WithoutAParentBackAndDeleteGoToTheHomeOfTheMode) {
  struct Case {
    int mode;
    const char* home;  // the running scene's name, or the hub home's node
  } cases[] = {{kModeCamera, "cameraHome"}, {kModeHub, "hubHome"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home);
    AccountData::getInstance()->setMode(c.mode);
    CameraInfo camera = AccountData::getInstance()->getCameraInfoById(12);
    CameraSettingView* view =
        CameraSettingView::create(HomeScreens::screenSize(), camera, false, CameraSettingView::kReturnVideo);
    harness.runNode(view);
    harness.advance(0.05f);
    deliver(-1, 35, 1, cameraReply(12, 902));
    view->deleteCamera();
    deliver(-1, 33, 1, R"({"status":1})");
    harness.advance(0.05f);
    EXPECT_TRUE(sceneName() == c.home || harness.findAnywhere(c.home) != nullptr);
    EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(12).id, 0);
    EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(11).id, 11);
  }
}
