// The viewer's home against the stand-in gateway on loopback: the fixture
// account signed in through the real link and request queue, its cameras
// answering device commands at their own addresses, and the stand-in's
// pushes changing the open home.
#include <gtest/gtest.h>

#include "account/AccountScreenFixture.h"
#include "gateway/AutomationHandlers.h"
#include "gateway/HomeHandlers.h"
#include "home/CameraSettingView.h"
#include "home/EditHubView.h"
#include "home/EditScheduleView.h"
#include "home/EventListScene.h"
#include "home/HomeScreens.h"
#include "home/Main.h"
#include "home/UpdateFirmware.h"
#include "ui/dialogs/ExternalLink.h"
#include "ui/dialogs/PopNewsView.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/widgets/SelectItem.h"

using accounttest::AccountScreenTest;

namespace {

constexpr int kPorchAddr = 901;
constexpr int kGardenAddr = 902;

}  // namespace

class HomeRoadTest : public AccountScreenTest {
 protected:
  void SetUp() override {
    AccountScreenTest::SetUp();
    if (HasFatalFailure()) return;
    home = std::make_unique<gatewaypeer::HomeHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount(),
                                                      gatewaypeer::HomeHandlers::defaultStore());
    home->install();
    ExternalLink::setOpener([this](const std::string& url) {
      browsed.push_back(url);
      return true;
    });
    // The versions as the home side lists them. The login asked before it
    // was installed, and the session side answers with each camera's own
    // firmware, MODEL's too: only the home side's newer MODEL says that
    // this request's answer has landed.
    mgr()->addRequest(8, 0, "{}", kAes, -1);
    ASSERT_TRUE(tickUntil([] { return versionInfo.isObject() && versionInfo.get("MODEL", "").asString() == "3.0.0"; }));
    askLatestMessage = false;
  }
  void TearDown() override {
    ExternalLink::setOpener(nullptr);
    askLatestMessage = false;
    AccountScreenTest::TearDown();
    home.reset();
  }

  // The real home, as a mode-1 sign-in lands on it.
  Main* goHome() {
    GlobalMethod::setHomeFactory(nullptr);
    GlobalMethod::getInstance()->goToMainScene();
    EXPECT_TRUE(tickUntil([this] { return !cameraTags().empty(); }));
    return shown<Main>();
  }
  std::vector<int> cameraTags() const {
    std::vector<int> tags;
    for (cocos2d::Node* n : harness.findAll("camera")) tags.push_back(n->getTag());
    return tags;
  }
  cocos2d::Node* cameraTile(int id) const {
    for (cocos2d::Node* n : harness.findAll("camera"))
      if (n->getTag() == id) return n;
    return nullptr;
  }

  bool shows(const std::string& part) const {
    for (const std::string& text : harness.visibleTexts())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<gatewaypeer::HomeHandlers> home;
  std::vector<std::string> browsed;
};

TEST_F(HomeRoadTest, TheOpenHomeFollowsTheServersCameraPushes) {
  ASSERT_NE(goHome(), nullptr);
  EXPECT_EQ(cameraTags(), (std::vector<int>{11, 12, 13}));  // two of the service's cameras, one IP camera
  EXPECT_EQ(harness.findAll("hub").size(), 1u);

  Json::Value added = stringToJson(R"({"id":14,"name":"Gate","addr_id":903,"type":1,"parameters":"{}"})");
  home->pushCameraAdd(added);
  ASSERT_TRUE(tickUntil([this] { return cameraTags() == std::vector<int>{11, 12, 13, 14}; }));

  added["name"] = "Front gate";
  home->pushCameraEdit(added);
  ASSERT_TRUE(tickUntil([this] {
    for (cocos2d::Node* n : harness.findAll("camera"))
      if (n->getTag() == 14) return shows("Front gate");
    return false;
  }));

  home->pushCameraRemove(12);
  ASSERT_TRUE(tickUntil([this] { return cameraTags() == std::vector<int>{11, 13, 14}; }));
}

// Only the updated camera's answer moves the wait on: another camera's
// reply, even a success, changes nothing.
TEST_F(HomeRoadTest, AFirmwareUpdateWaitsForTheUpdatedCameraAlone) {
  home->setCameraSilent(kPorchAddr, true);
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(harness.tap(cameraTile(11)));
  // The offer comes on a frame after the screen has entered.
  ASSERT_TRUE(tickUntil([this] { return messageHas("Latest Firmware: 3.0.0"); }));
  auto* offer = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_TRUE(harness.tap(offer->okButton));
  ASSERT_TRUE(tickUntil([this] { return home->deviceCommands(kPorchAddr).size() == 1; }));
  EXPECT_EQ(jsonToString(home->deviceCommands(kPorchAddr)[0]), "{\"command\":2}\n");
  ASSERT_NE(shown<UpdateFirmware>(), nullptr);

  home->sendUnaskedReply(kGardenAddr, 2, 1);
  home->sendUnaskedReply(kGardenAddr, 3, 0);
  for (int i = 0; i < 20; ++i) tick();
  // Proven by what comes next: the Porch's own answer is the first thing
  // the wait screen acts on.
  ASSERT_NE(shown<UpdateFirmware>(), nullptr);
  EXPECT_EQ(messageShown(), "");
  home->sendUnaskedReply(kPorchAddr, 2, 1);
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  EXPECT_TRUE(messageHas("Update Firmware Success"));
}

TEST_F(HomeRoadTest, TheLatestMessageShowsOnceAndDoneKeepsItAway) {
  askLatestMessage = true;
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(tickUntil([this] { return harness.findAs<PopNewsView>(PopListView::kNodeName) != nullptr; }));
  EXPECT_TRUE(shows("Service maintenance"));
  ASSERT_TRUE(harness.tap(harness.findAs<PopNewsView>(PopListView::kNodeName)->doneButton));
  ASSERT_TRUE(tickUntil([this] { return home->acks().size() == 1; }));
  EXPECT_EQ(jsonToString(home->acks()[0]), "{\"action\":\"done\",\"news_id\":31}\n");
  EXPECT_EQ(home->refusedAcks(), 0);
  EXPECT_FALSE(askLatestMessage);

  // After a sign-out the next home asks again, and the answered message
  // does not come back.
  askLatestMessage = true;
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(tickUntil([this] { return harness.findAs<PopNewsView>(PopListView::kNodeName) != nullptr; }));
  EXPECT_TRUE(shows("New camera firmware"));
}

// A camera's settings, opened as the video screen's settings button opens
// them: the record loads, a changed name goes to the camera after the
// reachability check, and only what the user changed differs.
TEST_F(HomeRoadTest, ACamerasSettingsSaveOnlyWhatTheUserChanged) {
  ASSERT_NE(goHome(), nullptr);
  CameraInfo porch = AccountData::getInstance()->getCameraInfoById(11);
  ASSERT_TRUE(HomeScreens::openCameraSettings(porch));
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("nameRow") != nullptr; }));
  auto* name = dynamic_cast<ItemPopEditBox*>(harness.findAnywhere("nameRow"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->getText(), "Porch");
  name->setValue("Front door");
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  ASSERT_EQ(home->cameraEdits(kPorchAddr).size(), 1u);
  Json::Value edit = home->cameraEdits(kPorchAddr)[0];
  EXPECT_EQ(edit["name"], "Front door");
  Json::Value before = stringToJson(porch.parameters);
  Json::Value after = stringToJson(edit["parameters"].asString());
  for (const char* key : {"serial_number", "firmware", "is_live", "has_audio", "recording_type"})
    EXPECT_EQ(after[key], before[key]) << key;
  EXPECT_FALSE(after.isMember("ntsc_pal"));
  EXPECT_FALSE(after.isMember("video_save_local"));
  EXPECT_EQ(home->cameras()[0]["name"].asString(), "Front door");
}

// The camera passed the check and left before the edit reached it: the
// server's refusal ends the wait at once, the user hears that the camera is
// offline, and Done works again once the camera is back.
TEST_F(HomeRoadTest, TheServersRefusalForAGoneCameraEndsTheSaveAndDoneWorksAgain) {
  ASSERT_NE(goHome(), nullptr);
  home->setCameraGone(kPorchAddr, true);
  ASSERT_TRUE(HomeScreens::openCameraSettings(AccountData::getInstance()->getCameraInfoById(11)));
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("nameRow") != nullptr; }));
  dynamic_cast<ItemPopEditBox*>(harness.findAnywhere("nameRow"))->setValue("Front door");
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  ASSERT_TRUE(tickUntil([this] { return messageHas("The camera is offline currently."); }));
  EXPECT_FALSE(overlayShown());
  EXPECT_NE(shown<CameraSettingView>(), nullptr);
  EXPECT_TRUE(home->cameraEdits(kPorchAddr).empty());

  PopListView::removeFromScene();
  home->setCameraGone(kPorchAddr, false);
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  ASSERT_EQ(home->cameraEdits(kPorchAddr).size(), 1u);
  EXPECT_EQ(home->cameras()[0]["name"].asString(), "Front door");
}

// A camera that lists its video sizes: its settings reach the camera
// itself for the SD card and the firmware, and ask the server for the
// account's Google Drive access.
TEST_F(HomeRoadTest, ACamerasDeviceRowsReachTheCamera) {
  ASSERT_NE(goHome(), nullptr);
  Json::Value porch;
  for (const Json::Value& c : home->cameras())
    if (c["id"].asInt() == 11) porch = c;
  Json::Value parameters = stringToJson(porch["parameters"].asString());
  parameters["cameraVideoSizes"] = stringToJson(R"(["1280:720","640:360"])");
  parameters["e2ee_storage"] = true;
  porch["parameters"] = jsonToString(parameters);
  home->pushCameraEdit(porch);
  ASSERT_TRUE(tickUntil([] {
    return AccountData::getInstance()->getCameraInfoById(11).parameters.find("cameraVideoSizes") != std::string::npos;
  }));
  ASSERT_TRUE(HomeScreens::openCameraSettings(AccountData::getInstance()->getCameraInfoById(11)));
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("nameRow") != nullptr; }));
  auto* view = shown<CameraSettingView>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->storageChoice(), CameraSettingsForm::kEncryptedStorage);

  view->checkSdCard();
  ASSERT_TRUE(tickUntil([this] { return messageHas("SD card size:29.7G, used:1.2G."); }));
  std::vector<int> commands;
  for (const Json::Value& c : home->deviceCommands(kPorchAddr)) commands.push_back(c["command"].asInt());
  EXPECT_EQ(commands, (std::vector<int>{4, 6}));
  PopListView::removeFromScene();

  view->requestDriveToken();
  ASSERT_TRUE(tickUntil([this] { return home->driveRequests() == 1 && !harness.scene()->getChildByName("loading"); }));
  EXPECT_EQ(messageShown(), "");
  EXPECT_TRUE(browsed.empty());
  // Not linked: the stand-in's web address is plain http, so nothing opens
  // and the server's words show.
  home->setDriveLinked(false);
  view->requestDriveToken();
  ASSERT_TRUE(tickUntil([this] { return messageHas("Google Drive is not linked."); }));
  EXPECT_TRUE(browsed.empty());
  PopListView::removeFromScene();

  view->checkFirmwareVersions();
  ASSERT_TRUE(tickUntil([this] { return messageHas("Latest Firmware: 3.0.0"); }));
  auto* offer = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_TRUE(harness.tap(offer->okButton));
  EXPECT_EQ(view->page(), CameraSettingView::kPageFirmware);
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  EXPECT_TRUE(messageHas("Update Firmware Success"));
  Json::Value update = home->deviceCommands(kPorchAddr).back();
  EXPECT_EQ(update["command"], 2);
  EXPECT_EQ(update["url"], "https://firmware.example.org/MODEL/3.0.0.bin");
  EXPECT_EQ(update["version_number"], "3.0.0");
}

TEST_F(HomeRoadTest, DeletingACameraFromItsSettingsLeavesTheOthers) {
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(HomeScreens::openCameraSettings(AccountData::getInstance()->getCameraInfoById(12)));
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("nameRow") != nullptr; }));
  auto* view = shown<CameraSettingView>();
  ASSERT_NE(view, nullptr);
  view->deleteCamera();
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  ASSERT_TRUE(tickUntil([this] { return cameraTags() == std::vector<int>{11, 13}; }));
  EXPECT_EQ(home->cameras().size(), 2u);
  EXPECT_EQ(AccountData::getInstance()->getHubInfoById(3).id, 3);
}

TEST_F(HomeRoadTest, TheEventsRowListsTheAccountsEventsDayByDay) {
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(HomeScreens::open(HomeScreens::kEvents, "EventListScene", "Events"));
  ASSERT_TRUE(tickUntil([this] { return harness.findAll("label").size() == 3; }));
  EXPECT_TRUE(shows("Porch motion detected"));
  EXPECT_FALSE(shows("Garden camera offline"));
  auto* events = shown<EventListScene>();
  ASSERT_NE(events, nullptr);
  events->showPreviousDay();
  ASSERT_TRUE(tickUntil([this] { return harness.findAll("label").size() == 2; }));
  EXPECT_TRUE(shows("Garden camera offline"));
  EXPECT_FALSE(shows("Porch motion detected"));
  EXPECT_EQ(home->eventRequests().size(), 2u);
}

// From a camera's settings to its schedule list, a new weekend schedule
// saved there, and the list showing it once the server has it.
TEST_F(HomeRoadTest, ACameraGetsANewRecordingScheduleFromItsSettings) {
  gatewaypeer::AutomationHandlers automation(*peer, gatewaypeer::SessionHandlers::defaultAccount(),
                                             gatewaypeer::AutomationHandlers::defaultStore());
  automation.install();
  ASSERT_NE(goHome(), nullptr);
  ASSERT_TRUE(tickUntil([] { return AccountData::getInstance()->getScheduleList().size() == 2; }));
  ASSERT_TRUE(HomeScreens::openCameraSettings(AccountData::getInstance()->getCameraInfoById(11)));
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("scheduleButton") != nullptr; }));
  auto* settings = shown<CameraSettingView>();
  ASSERT_NE(settings, nullptr);
  auto* value = dynamic_cast<cocos2d::ui::Text*>(harness.findAnywhere("pValueSchedule"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->getString(), getLangString(299));
  settings->listView->jumpToPercentVertical(50);
  tick();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("scheduleButton")));
  ASSERT_TRUE(tickUntil([this] { return harness.findAnywhere("schedule21") != nullptr; }));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("add")));
  ASSERT_TRUE(tickUntil([this] { return shown<EditScheduleView>() != nullptr; }));
  auto* editor = shown<EditScheduleView>();
  auto* list = dynamic_cast<cocos2d::ui::ListView*>(editor->getChildByName("List"));
  ASSERT_NE(list, nullptr);
  list->jumpToBottom();
  tick();
  for (const char* day : {"dayMON", "dayTUE", "dayWEB", "dayTHU", "dayFRI", "daySAT", "daySUN"})
    ASSERT_TRUE(harness.tap(harness.findAnywhere(day))) << day;
  ASSERT_TRUE(harness.tap(harness.findAnywhere("NextButton")));
  ASSERT_TRUE(tickUntil([&] { return automation.schedules().size() == 3; }));
  Json::Value stored = automation.schedules();
  std::string row = "schedule" + std::to_string(stored[2]["id"].asInt());
  ASSERT_TRUE(tickUntil([&] { return harness.findAnywhere(row) != nullptr; }));
  EXPECT_EQ(stored[2]["camera_id"], 11);
  EXPECT_EQ(stored[2]["name"], "00:00 - 24:00\nSAT,SUN");
  EXPECT_EQ(stored[2]["schedule_mask"], 0x8000 | 32 | 64);
}

// The hub's tile opens its editor; a save goes to the hub itself, which
// keeps the new name and every other parameter, and a hub with a camera
// behind it is not deleted.
TEST_F(HomeRoadTest, TheHubTakesItsOwnSettingsFromItsEditor) {
  ASSERT_NE(goHome(), nullptr);
  cocos2d::Node* tile = harness.findAll("hub").empty() ? nullptr : harness.findAll("hub")[0];
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(harness.tap(tile));
  ASSERT_TRUE(tickUntil([this] { return shown<EditHubView>() != nullptr; }));
  EditHubView* editor = shown<EditHubView>();
  editor->deleteHub();
  EXPECT_TRUE(shows("Please delete the associated camera"));
  PopListView::removeFromScene();
  dynamic_cast<ItemPopEditBox*>(harness.findAnywhere("nameRow"))->setValue("Front hall");
  editor->save();
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  ASSERT_EQ(home->hubUpdates(950).size(), 1u);
  Json::Value hub = home->hubs()[0];
  EXPECT_EQ(hub["name"].asString(), "Front hall");
  EXPECT_EQ(stringToJson(hub["parameters"].asString()), stringToJson(R"({"siren":0})"));
  EXPECT_EQ(AccountData::getInstance()->getHubInfoById(3).name, "Front hall");
}

// The hub went off the network: the server refuses the update for it, the
// wait ends at once with the hub's offline text, and Save works again once
// the hub is back.
TEST_F(HomeRoadTest, TheServersRefusalForAGoneHubEndsTheSaveAndSaveWorksAgain) {
  ASSERT_NE(goHome(), nullptr);
  home->setCameraGone(950, true);
  cocos2d::Node* tile = harness.findAll("hub").empty() ? nullptr : harness.findAll("hub")[0];
  ASSERT_NE(tile, nullptr);
  ASSERT_TRUE(harness.tap(tile));
  ASSERT_TRUE(tickUntil([this] { return shown<EditHubView>() != nullptr; }));
  dynamic_cast<ItemPopEditBox*>(harness.findAnywhere("nameRow"))->setValue("Front hall");
  shown<EditHubView>()->save();
  ASSERT_TRUE(tickUntil([this] { return messageHas("You can not update the hub settings because the hub is offline!"); }));
  EXPECT_FALSE(overlayShown());
  EXPECT_NE(shown<EditHubView>(), nullptr);
  EXPECT_TRUE(home->hubUpdates(950).empty());

  PopListView::removeFromScene();
  home->setCameraGone(950, false);
  shown<EditHubView>()->save();
  ASSERT_TRUE(tickUntil([this] { return shown<Main>() != nullptr; }));
  ASSERT_EQ(home->hubUpdates(950).size(), 1u);
  EXPECT_EQ(AccountData::getInstance()->getHubInfoById(3).name, "Front hall");
}
