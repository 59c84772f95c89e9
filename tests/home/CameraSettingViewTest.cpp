/*
 * Exercises a camera's settings screen from the outside: a test opens it, delivers frames as if
 * from the server or a camera, taps its rows, and then reads the requests left in
 * ServerChangeMgr's queue and what the scene shows. The rows exist only after the answer to
 * command 35 has arrived, so nearly every test goes through that load first. Sender -1 stands for
 * the server, and another number is the address of the camera that speaks. Mode, camera records,
 * hooks and queue belong to singletons or statics that outlive one screen, which is why the tests
 * clear or put back what they change.
 */
#include "home/CameraSettingView.h"

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "core/base/GlobalValues.h"
#include "core/session/ServerRequest.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopEditBox.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "ui/lists/ItemSwitchButtonStd.h"
#include "ui/lists/UIEditCellButton.h"

using namespace hometest;

namespace {

// The backslashes are part of the text, because a raw string keeps them. cameraReply places this
// between quotes inside another JSON document, so each \" is an escape there, and one parse of the
// reply gives back plain JSON text that has to be parsed a second time.
constexpr const char* kWithSizes = R"({\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC-0001\"})";

// The server's answer to command 35, with the record id and the camera's address as the parts that
// tests vary. The parameters are pasted in as they stand, so a caller must pass them already
// escaped; a bare quote would end the string early and break the whole reply.
std::string cameraReply(int id, int addrId, const char* parameters = kWithSizes) {
  return std::string(R"({"status":1,"info":{"id":)") + std::to_string(id) +
         R"(,"camera_handler_id":5,"name":"Porch","username":"admin","password":"pw","parameters":")" +
         parameters + R"(","mac_address":"aa:bb","addr_id":)" + std::to_string(addrId) +
         R"(,"hub_id":3,"ip_address":"192.168.1.20","rtsp_port":554,"http_port":80}})";
}

}  // namespace

// Fixture for a screen opened as the viewer's main content. Its helpers build on each other:
// openWithRows needs open, pick needs tapRow, and savedParameters needs saveChecked, so a change
// in a lower one reaches nearly every test below.
class CameraSettingViewTest : public HomeTest {
 protected:
  // Leaves the screen waiting for its record: the load request (35) is still queued and there are
  // no rows yet. The camera comes from the account's list by id, so the id must be one that the
  // fixture's list holds for the screen to start from a real record.
  CameraSettingView* open(int cameraId = 11, int returnTarget = CameraSettingView::kReturnVideo) {
    AccountData::getInstance()->setMode(kModeViewer);
    showHome();
    CameraInfo camera = AccountData::getInstance()->getCameraInfoById(cameraId);
    CameraSettingView* view = CameraSettingView::create(HomeScreens::screenSize(), camera, false, returnTarget);
    GlobalMethod::getInstance()->setMainContent(view, "CameraSettingView", "Camera Setting", true);
    harness.advance(0.05f);
    return view;
  }
  // The queue is emptied after opening and before the reply, so the load request is gone but
  // anything the reply itself made the screen send would still show up in a test's count. The
  // camera gets address 901, the sender that later answers must carry.
  CameraSettingView* openWithRows(const char* parameters = kWithSizes) {
    CameraSettingView* view = open();
    clearQueue();
    deliver(-1, 35, 1, cameraReply(11, 901, parameters));
    return view;
  }
  // Returns a copy, so a request that a test holds stays valid after clearQueue or after further
  // taps change the manager's own list.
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
  // The overlay counts only as a direct child of the running scene. Having no running scene reads
  // as not covered.
  bool covered() const {
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    return scene && scene->getChildByName("loading");
  }
  // Null means either that no node has this name or that the node is of another type. A check for
  // null therefore proves only that no row of type T is there, while a check for non-null proves
  // both name and type.
  template <typename T>
  T* row(const char* name) const {
    return dynamic_cast<T*>(harness.findAnywhere(name));
  }
  // The list scrolled until the row shows, then the tap.
  bool tapRow(const char* name) {
    // The name that open() gave the main content is not what is searched for here: the node itself
    // must carry the name "CameraSettingView". Without the screen or the row the helper answers
    // false, so the caller's ASSERT_TRUE stops before it uses a dialog that never opened.
    auto* view = dynamic_cast<CameraSettingView*>(harness.findAnywhere("CameraSettingView"));
    cocos2d::Node* node = harness.findAnywhere(name);
    if (!view || !node) return false;
    cocos2d::ui::ListView* list = view->listView;
    // The list's window in world coordinates is taken once, before the loop, since scrolling moves
    // the rows and not the list. The row's own position has to be read again at every stop.
    cocos2d::Rect shown(list->convertToWorldSpace(cocos2d::Vec2::ZERO), list->getContentSize());
    // Twenty-one stops, 0 to 100 percent in fives. The first one that brings the row's centre into
    // the window gets the tap; a row whose centre is never inside gives false instead of a tap on
    // something scrolled out of sight.
    for (int percent = 0; percent <= 100; percent += 5) {
      list->jumpToPercentVertical(static_cast<float>(percent));
      harness.step();
      cocos2d::Size s = node->getContentSize();
      if (shown.containsPoint(node->convertToWorldSpace(cocos2d::Vec2(s.width / 2, s.height / 2))))
        return harness.tap(node);
    }
    return false;
  }
  // Opens the row's option list and picks the option of that key.
  bool pick(const char* rowName, const std::string& key) {
    if (!tapRow(rowName)) return false;
    // The option list is looked up on the scene and not inside the row, as it opens above the
    // whole screen. The cast also rejects any other node that happens to have the same name.
    auto* dialog = dynamic_cast<PopListView*>(harness.scene()->getChildByName(UIEditCellButton::kListName));
    if (!dialog) return false;
    cocos2d::Node* item = nullptr;
    for (auto* w : dialog->getItems())
      if (w->getName() == key) item = w;
    // A key that the list does not offer makes the pick fail here, so a test cannot go on as if an
    // option had been chosen.
    if (!item || !harness.tap(item)) return false;
    // The list stays for kPickCloseDelay after the choice. Waiting a tenth of a second longer
    // keeps it from covering the next row a test wants to tap.
    harness.advance(PopListView::kPickCloseDelay + 0.1f);
    return true;
  }
  std::string textOf(const char* name) const {
    auto* shown = dynamic_cast<cocos2d::ui::Text*>(harness.findAnywhere(name));
    return shown ? shown->getString() : "<none>";
  }
  // The parameters of the edit the last Done sent to the camera.
  Json::Value savedParameters() {
    // Presses Done and takes the edit apart. The body is JSON whose "parameters" is itself JSON
    // text, hence the two parses.
    saveChecked();
    const std::vector<ServerRequest> sent = queued();
    // An ASSERT that fails in saveChecked returns only from saveChecked, so this code runs on
    // regardless. The null value makes the caller's comparisons fail instead of reading an
    // unrelated request. Taking the last request works both when the device check was queued
    // before the edit and when it was skipped.
    if (sent.empty() || sent.back().cmd != 34) return Json::Value();
    return stringToJson(stringToJson(sent.back().body)["parameters"].asString());
  }
  // Done in viewer mode, past the one device check.
  void saveChecked() {
    // Starting from an empty queue gives the requests fixed places: on a screen's first Done the
    // check (4) is at index 0 and the edit (34) at index 1, which is why tests read queued()[1].
    // On a later Done the edit stands alone at index 0.
    clearQueue();
    ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
    deliver(-1, 4, 1, R"({"status":1,"mode":2})");
  }
};

// The screen asks for its record once and stays covered until the right answer comes. Both the
// sender and the record's id have to fit.
TEST_F(CameraSettingViewTest, LoadsItsCameraAndTakesOnlyThatRecord) {
  open();
  ASSERT_EQ(queuedCmds(), std::vector<int>{35});
  EXPECT_EQ(stringToJson(queued()[0].body)["cameraId"], 11);
  EXPECT_EQ(queued()[0].mode, 0xFE);
  EXPECT_TRUE(covered());

  // Each frame is wrong in a single respect: the first has the right sender but id 12, the second
  // the right record but a camera as its sender, the third an "info" that is text and not an
  // object. None of them may build the rows.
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
  // The screen must still be waiting after the three ignored frames. Had one of them ended the
  // load, this correct answer would come too late to build the rows.
  deliver(-1, 35, 1, cameraReply(11, 901));
  ASSERT_NE(row<ItemPopEditBox>("nameRow"), nullptr);
  EXPECT_EQ(row<ItemPopEditBox>("nameRow")->getText(), "Porch");
  EXPECT_FALSE(covered());
  // The Wi-Fi row depends on the default parameters, which carry a video-size list.
  EXPECT_NE(harness.findAnywhere("wifiRow"), nullptr);
}

// A refusal has to lift the overlay although no rows follow, or the user could not reach anything
// on the screen.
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
  // The name is changed before Done, so that the edit sent after the failed and then repeated
  // check can be seen to carry what was typed.
  row<ItemPopEditBox>("nameRow")->setValue("Front door");
  ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
  // Only the check goes out at first. The edit is held back until the answer to command 4 says
  // that the camera can be reached.
  ASSERT_EQ(queuedCmds(), std::vector<int>{4});
  EXPECT_EQ(stringToJson(queued()[0].body)["addrId"], 901);

  deliver(-1, 4, 1, R"({"status":0})");
  EXPECT_TRUE(shows("The device is offline currently."));
  // The queue was not cleared after Done, so a list that still holds just the 4 proves that the
  // negative answer released no edit.
  EXPECT_EQ(queuedCmds(), std::vector<int>{4});
  PopListView::removeFromScene();

  saveChecked();
  // A failed check is not remembered: the second Done asks again, and only the positive answer
  // lets the edit follow.
  ASSERT_EQ(queuedCmds(), (std::vector<int>{4, 34}));
  ServerRequest edit = queued()[1];
  // The edit is addressed to the camera itself, with mode 0xFD and the camera's address as target.
  // The load went out with mode 0xFE and was answered by the server.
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
  // There is no 4 this time. The positive check outlives the refused save, so this Done sends the
  // edit directly.
  EXPECT_EQ(queuedCmds(), std::vector<int>{34});
}

// The camera's answer decides, or the server's refusal for a camera it
// cannot reach; the server never says yes for the camera.
TEST_F(CameraSettingViewTest, OnlyTheCamerasAnswerOrTheServersRefusalDecidesThisSave) {
  // Sender 901 is the address in the loaded record and 902 is some other camera. Code 37 picks the
  // fixed offline text even when a message comes with it: the server's "offline" is shown as "The
  // camera is offline currently." Where stillWaiting is true the frame was passed over, so the
  // overlay must remain.
  struct Case {
    const char* what;
    int sender;
    const char* body;
    const char* shown;  // "" : nothing shown
    const char* module;
    bool stillWaiting;
  } cases[] = {
      {"saved", 901, R"({"status":1})", "", "Home", false},
      {"camera offline", 901, R"({"status":0,"code":37})", "The camera is offline currently.", "Camera Setting",
       false},
      {"refused", 901, R"({"status":0,"message":"Name taken"})", "Name taken", "Camera Setting", false},
      {"another camera", 902, R"({"status":1})", "", "Camera Setting", true},
      {"the server says yes", -1, R"({"status":1})", "", "Camera Setting", true},
      {"the server: camera offline", -1, R"({"status":0,"code":37,"message":"offline"})",
       "The camera is offline currently.", "Camera Setting", false},
      {"the server refuses", -1, R"({"status":0,"message":"No such device"})", "No such device", "Camera Setting",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openWithRows();
    saveChecked();
    deliver(c.sender, 34, 1, c.body);
    EXPECT_EQ(module(), c.module);
    if (*c.shown) EXPECT_TRUE(shows(c.shown));
    EXPECT_EQ(covered(), c.stillWaiting);
    // Each round opens a new screen, but a dialog or overlay left by the one before would falsify
    // the next checks. The two cases that stay waiting leave the overlay up on purpose, so it is
    // hidden here by hand.
    PopListView::removeFromScene();
    LoadingLayer::hide();
  }
}

// The device host sends edits of its own; once this screen's save is
// answered a later reply is not taken as a second success.
TEST_F(CameraSettingViewTest, AStrayEditReplyAfterAnAnsweredSaveIsIgnored) {
  openWithRows();
  saveChecked();
  // The refusal ends the wait for this save. The success that follows comes from the right camera
  // with the right command, so only the finished wait can be the reason for ignoring it.
  deliver(901, 34, 1, R"({"status":0,"message":"Busy"})");
  PopListView::removeFromScene();
  deliver(901, 34, 1, R"({"status":1})");
  EXPECT_EQ(module(), "Camera Setting");
  EXPECT_EQ(dialog(), nullptr);
}

TEST_F(CameraSettingViewTest, NothingIsSentForAnEmptyNameOrACameraWithoutAddress) {
  // Both faults are found on the screen itself: not even the reachability check (4) is sent. A
  // record with address 0 has no camera to send to.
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
    // The rows are loaded by hand here, because openWithRows fixes the address at 901 and this
    // test needs 0 as well.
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
  // The option is set on the row directly, without opening its list; the save then has to pick the
  // value up from the row.
  row<UIEditCellButton>("ntscRow")->selectOptionByKey("1");
  saveChecked();
  EXPECT_EQ(stringToJson(stringToJson(queued()[1].body)["parameters"].asString())["ntsc_pal"], 1);
  clearQueue();
  deliver(901, 34, 1, R"({"status":1})");
  // The screen does not go home at once after this save. It first offers the reboot, and the queue
  // stays empty until the user presses OK.
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows("reboot"));
  EXPECT_TRUE(queued().empty());
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{88});
  EXPECT_EQ(queued()[0].target, 901);
  // Command 3 is the same one that the reboot row sends. Home follows only after it is queued.
  EXPECT_EQ(stringToJson(queued()[0].body)["command"], 3);
  EXPECT_EQ(module(), "Home");
}

// The user confirmed deleting this camera: the hub it is attached to stays.
TEST_F(CameraSettingViewTest, DeletingACameraDeletesThatCameraOnly) {
  openWithRows();
  ASSERT_TRUE(tapRow("deleteButton"));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows("Are you sure to delete this camera?"));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{33});
  EXPECT_EQ(stringToJson(queued()[0].body)["cameraId"], 11);
  // The camera's record names hub 3, yet the request must not mention a hub, so that the server
  // has nothing but the camera to delete.
  EXPECT_FALSE(stringToJson(queued()[0].body).isMember("hubId"));

  clearQueue();
  // A refused deletion shows the server's message and keeps the user on the settings, from where
  // the deletion is tried again below.
  deliver(-1, 33, 1, R"({"status":0,"message":"Not yours"})");
  EXPECT_TRUE(shows("Not yours"));
  EXPECT_EQ(module(), "Camera Setting");
  PopListView::removeFromScene();

  ASSERT_TRUE(tapRow("deleteButton"));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  deliver(-1, 33, 1, R"({"status":1})");
  EXPECT_EQ(module(), "Home");
  // Asking for an id that is not in the list gives a record with id 0, so 0 here means that camera
  // 11 is gone. The two checks after it make sure that its neighbour and its hub are still listed.
  EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(11).id, 0);
  EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(12).id, 12);
  EXPECT_EQ(AccountData::getInstance()->getHubInfoById(3).id, 3);
  // The Z-Wave list is asked for, and no overlay waits on it.
  EXPECT_EQ(queuedCmds(), (std::vector<int>{33, 150}));
  harness.advance(0.2f);
  EXPECT_FALSE(covered());
}

TEST_F(CameraSettingViewTest, BackGoesWhereTheScreenWasOpenedFrom) {
  // The target chosen on opening decides where back leads, and the hub editor also needs the
  // loaded record's hub. Hub 77 is not in the account, so that case falls back to Home and opens
  // nothing.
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
    // The ten characters replaced are "hub_id":3 with its quotes. For the third case the reply
    // then reads "hub_id":77, and for the others it stays as it was. The text must match what
    // cameraReply writes, or find() gives npos and replace throws.
    reply.replace(reply.find("\"hub_id\":3"), 10, "\"hub_id\":" + std::to_string(c.hubId));
    deliver(-1, 35, 1, reply);
    // Opening the screen goes through the home screen first, so whatever was noted until now is
    // dropped and only what back opens is compared.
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
  // Collects the camera ids that the schedule list is opened for. The hook also checks that in
  // viewer mode no node is handed over to return to.
  std::vector<int> listed;
  HomeScreens::hooks().schedules = [this, &listed](const cocos2d::Size& size, int cameraId, cocos2d::Node* returnTo) {
    EXPECT_EQ(returnTo, nullptr);
    listed.push_back(cameraId);
    return standIn("schedules", size);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is set before the screen is built, since the row's text is read from the fresh
    // screen. A schedule of camera 12 must leave camera 11 at "24/7"; only one with camera_id 11
    // changes the text.
    AccountData::getInstance()->setScheduleList(c.schedules);
    openWithRows();
    auto* value = dynamic_cast<cocos2d::ui::Text*>(harness.findAnywhere("pValueSchedule"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getString(), c.shown);
  }
  listed.clear();
  ASSERT_TRUE(tapRow("scheduleButton"));
  EXPECT_EQ(listed, std::vector<int>{11});
  EXPECT_EQ(module(), "SchedulesList");
  // The account data outlives this test, so the schedule list is emptied again.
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
  // The screen is put in a scene of its own, because in camera mode it is not shown as the
  // viewer's main content.
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(view);
  cocos2d::Director::getInstance()->replaceScene(scene);
  harness.advance(0.05f);
  deliver(-1, 35, 1, cameraReply(11, 901));
  view->openSchedules();
  // The director swaps scenes at the start of a frame, so the new scene is the running one only
  // after time has advanced. The old scene is then released with its children, and the reference
  // taken in the hook is what keeps the settings screen alive for the checks and the release
  // below.
  harness.advance(0.05f);
  EXPECT_EQ(handedBack, view);
  EXPECT_NE(cocos2d::Director::getInstance()->getRunningScene()->getChildByName("standIn:schedules"), nullptr);
  if (handedBack) handedBack->release();
  AccountData::getInstance()->setMode(kModeSignedOut);
}

// Escape with the password's text page open closes that page, as its back
// button does: the Wi-Fi page (whose back rebuilds the rows) stays, and
// what is typed afterwards goes nowhere.
TEST_F(CameraSettingViewTest, EscapeOverTheWifiPasswordPageClosesOnlyThePage) {
  CameraSettingView* view = openWithRows();
  ASSERT_TRUE(tapRow("wifiRow"));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("wifiPasswordRow")));
  // The text page gets a few frames to open before it is looked for.
  harness.steps(3);
  // Finds the page by its type among the scene's direct children, and searches anew at each call,
  // so no pointer to a removed page is kept.
  auto page = [this] {
    for (cocos2d::Node* child : harness.scene()->getChildren())
      if (auto* found = dynamic_cast<PopEditBox*>(child)) return found;
    // The cast is needed for the lambda's return type: a plain nullptr would be deduced as a
    // different type from the pointer returned above, and that does not compile.
    return static_cast<PopEditBox*>(nullptr);
  };
  ASSERT_NE(page(), nullptr);
  clearQueue();
  harness.pressBack();
  harness.step();
  EXPECT_EQ(page(), nullptr);
  // Escape must be used up by the text page. If the screen took it too, it would already be back
  // on its rows here.
  EXPECT_EQ(view->page(), CameraSettingView::kPageWifi);
  harness.typeText("secret99");
  harness.pressReturn();
  // Waiting past the page's removal delay gives a late hand-over of the typed text the chance to
  // show. The row must still be empty then, with nothing queued.
  harness.advance(PopEditBox::kRemoveDelay + 0.1f);
  ASSERT_NE(row<ItemPopEditBox>("wifiPasswordRow"), nullptr);
  EXPECT_EQ(row<ItemPopEditBox>("wifiPasswordRow")->getText(), "");
  EXPECT_TRUE(queued().empty());

  // The next Escape is the screen's own back: the rows again.
  harness.pressBack();
  harness.step();
  EXPECT_EQ(view->page(), CameraSettingView::kPageRows);
}

TEST_F(CameraSettingViewTest, TheWifiPageSendsOnlyANetworkTheCameraCanJoin) {
  CameraSettingView* view = openWithRows();
  ASSERT_TRUE(tapRow("wifiRow"));
  EXPECT_EQ(view->page(), CameraSettingView::kPageWifi);
  // Done saves the rows, so it is hidden while the Wi-Fi page is open.
  EXPECT_FALSE(view->doneButton->isVisible());

  // Back from the page returns to the rows, not out of the screen.
  ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
  EXPECT_EQ(view->page(), CameraSettingView::kPageRows);
  EXPECT_EQ(module(), "Camera Setting");

  ASSERT_TRUE(tapRow("wifiRow"));
  clearQueue();
  row<ItemPopEditBox>("ssidRow")->setValue("home");
  // Five characters are refused with a dialog and nothing is queued; the eleven of "long enough"
  // below are accepted with the same network name, so the password alone makes the difference.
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
  // Command 1 under request 88 carries the new network, and it goes to the camera's address.
  EXPECT_EQ(body["command"], 1);

  // Another camera's answer is not this one's.
  deliver(902, 88, 1, R"({"command":1,"status":1})");
  // The frame from 902 has the right command and status, so only its sender can be the reason that
  // the screen stays. The same frame from 901 then leads home.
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
  // The hook is static and refers to the local vector, so it has to be removed before the test
  // returns, as the last line does.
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
    // The layout stands for the camera screen under the settings. The screen is then run directly,
    // as in camera mode it is not the viewer's main content.
    view->setParentLayout(cameraScreen);
    harness.runNode(view);
    harness.advance(0.05f);
    deliver(-1, 35, 1, cameraReply(11, 555));
    // The loaded rows as they are, saved once: what "unchanged" means.
    if (*c.newName) row<ItemPopEditBox>("nameRow")->setValue(c.newName);
    clearQueue();
    ASSERT_TRUE(harness.tap(harness.findAnywhere("Done")));
    ASSERT_FALSE(queued().empty());
    // The edit is the first request: this PC's own camera in camera mode is saved without the
    // reachability check (4) that viewer mode sends first.
    EXPECT_EQ(queued()[0].cmd, 34);
    // Here the server's yes ends the save, whereas in viewer mode a yes from sender -1 is ignored.
    deliver(-1, 34, 1, R"({"status":1})");
    harness.step();
    // Comparing the whole vector also proves that the hook ran exactly once in this round, as the
    // vector was cleared at its start.
    EXPECT_EQ(heard, std::vector<bool>{c.changed});
    CameraInfo kept = session->getLocalCameraInfo();
    EXPECT_EQ(kept.name, *c.newName ? c.newName : "Porch");
    // The kept record must still have address 555 after it was replaced by the saved one.
    EXPECT_EQ(kept.addr_id, 555);
  }
  CameraSettingView::setOwnCameraSavedHook(nullptr);
}

// This PC's own camera in camera mode, over stand-ins for the other homes
// and the login screen.
class OwnCameraSettingsTest : public CameraSettingViewTest {
 protected:
  // The installed screens are saved before they are replaced. Working on a copy leaves every
  // screen other than the three set here as it was.
  void SetUp() override {
    CameraSettingViewTest::SetUp();
    savedScreens = GlobalMethod::installedScreens();
    GlobalMethod::Screens screens = savedScreens;
    auto scene = [](const char* name) {
      cocos2d::Scene* s = cocos2d::Scene::create();
      s->setName(name);
      return s;
    };
    // The helper lambda is captured by value, since these functions are called long after SetUp
    // has returned. The hub home differs from the other two: it gives a layout of the requested
    // size and not a scene.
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
  // The reset hook captures this fixture, so it is taken out before the object goes away. The base
  // class is torn down last, the reverse of SetUp.
  void TearDown() override {
    CameraSettingView::setResetBuffersHook(nullptr);
    GlobalMethod::setScreens(savedScreens);
    CameraSettingViewTest::TearDown();
  }
  // Mode and local record are set before the screen is created from that record. The queue is
  // cleared after the reply, unlike in openWithRows, so the test starts with nothing queued even
  // if the reply caused a request.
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

// Leaving camera mode goes through a question, a request and the server's answer. Until a positive
// answer from the server arrives, neither the mode nor the capture may change.
TEST_F(OwnCameraSettingsTest, ThisPcLeavesCameraModeOnlyWhenTheServerAgrees) {
  openOwn(kModeCamera);
  EXPECT_EQ(harness.findAnywhere("deleteButton"), nullptr) << "this PC is not deleted from here";
  ASSERT_NE(harness.findAnywhere("logoutButton"), nullptr);
  auto* exitRow = row<UIEditCellButton>("Switch App Type");
  ASSERT_NE(exitRow, nullptr);
  // Runs the row's action directly, without scrolling to it or tapping it.
  exitRow->showCallback(nullptr);
  EXPECT_TRUE(queued().empty()) << "asked first";
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{19});
  // Both sides are compared as parsed JSON, so spacing and key order do not matter, while an extra
  // key would still fail.
  EXPECT_EQ(stringToJson(queued()[0].body), stringToJson(R"({"mode":1})"));
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeCamera) << "nothing changes before the answer";

  deliver(901, 19, 1, R"({"status":1,"mode":1})");  // a peer's
  // The peer's frame just before said yes and this one from the server says no. The error text and
  // the unchanged mode show that the first was ignored and the second was taken.
  deliver(-1, 19, 1, R"({"status":0})");
  EXPECT_TRUE(shows("Oops! Something went wrong. Try again!"));
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeCamera);
  EXPECT_EQ(buffersReset, 0) << "the camera goes on capturing";
  PopListView::removeFromScene();

  // The same records arrive once as an object and once as JSON text inside a string. Wrapping the
  // text in a Json::Value before printing adds the quotes and escapes that make it valid when it
  // is pasted into the reply.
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
    // An assertion and not an expectation, because front() on an empty list is undefined.
    ASSERT_EQ(AccountData::getInstance()->getCameraList().size(), 1u);
    EXPECT_EQ(AccountData::getInstance()->getCameraList().front().id, 21);
    EXPECT_NE(harness.findAnywhere("Main"), nullptr);
  }
}

// The answer's "modeInfo" holds this PC's records as inner objects, the
// same for every screen that takes it: an answer without a camera record
// (or one for another role) keeps the camera record this PC has.
TEST_F(OwnCameraSettingsTest, TheRoleAnswerKeepsOnlyTheRecordsItCarries) {
  // An inner record is taken only when it is an object. In the last case "cameraInfo" is the text
  // "none", so the name stays "Porch", while the "hubInfo" object beside it is stored.
  struct Case {
    const char* what;
    std::string modeInfo;
    int mode;
    const char* cameraName;  // this PC's camera record afterwards
    std::string hubJson;     // this PC's hub record afterwards
  } cases[] = {
      {"camera mode with its records", R"({"cameraInfo":{"id":11,"name":"Desk","addr_id":555},"hubInfo":{"id":3}})",
       kModeCamera, "Desk", R"({"id":3})"},
      {"the same as text", jsonToString(Json::Value(R"({"cameraInfo":{"id":11,"name":"Desk","addr_id":555}})")),
       kModeCamera, "Desk", ""},
      {"camera mode without a camera record", R"({"hubInfo":{"id":3}})", kModeCamera, "Porch", R"({"id":3})"},
      {"hub mode", R"({"hubInfo":{"id":3},"cameraInfo":"none"})", kModeHub, "Porch", R"({"id":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openOwn(kModeCamera);
    AccountData* session = AccountData::getInstance();
    // The hub record is cleared in each round, so that {"id":3} from the first one cannot pass for
    // a record that a later answer brought.
    session->setLocalHubInfo("");
    row<UIEditCellButton>("Switch App Type")->showCallback(nullptr);
    ASSERT_TRUE(harness.tap(dialog()->okButton));
    deliver(-1, 19, 1, R"({"status":1,"mode":)" + std::to_string(c.mode) + R"(,"modeInfo":)" + c.modeInfo + "}");
    harness.advance(0.2f);
    EXPECT_EQ(session->getMode(), c.mode);
    EXPECT_EQ(session->getLocalCameraInfo().id, 11);
    EXPECT_EQ(session->getLocalCameraInfo().name, c.cameraName);
    EXPECT_EQ(stringToJson(session->getHubInfoJson()), stringToJson(c.hubJson));
  }
}

TEST_F(OwnCameraSettingsTest, LogoutWritesTheRequestBeforeTheSessionEnds) {
  CameraSettingView* view = openOwn(kModeCamera);
  // What matters is what was written to the link, not what was queued, so the frames sent while
  // the screen loaded are dropped first.
  link.sent.clear();
  view->logout();
  harness.step();
  // Command 29 must be on the link although the session has ended by now. A request that was
  // merely queued would not show up here.
  ASSERT_FALSE(link.of(29).empty());
  EXPECT_EQ(link.of(29)[0].body, "{}");
  EXPECT_EQ(buffersReset, 1);
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeSignedOut);
  EXPECT_EQ(sceneName(), "login");
}

TEST_F(OwnCameraSettingsTest, WithoutAParentBackAndDeleteGoToTheHomeOfTheMode) {
  // The two homes are found in different ways: the camera home is a scene with that name, the hub
  // home a node inside a scene. The check after the deletion accepts either.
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
    // No parent layout was set on this view, so after the deletion the screen has to find the way
    // by the session's mode.
    view->deleteCamera();
    deliver(-1, 33, 1, R"({"status":1})");
    harness.advance(0.05f);
    EXPECT_TRUE(sceneName() == c.home || harness.findAnywhere(c.home) != nullptr);
    EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(12).id, 0);
    EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(11).id, 11);
  }
}

// The screen it was opened from may still sit in the old scene: back, and
// a delete, show that very layout in the new scene rather than an empty one.
TEST_F(OwnCameraSettingsTest, TheParentLayoutMovesFromItsOldSceneToTheNewOne) {
  struct Case {
    const char* what;
    bool byDelete;
  } cases[] = {{"back", false}, {"delete", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountData::getInstance()->setMode(kModeHub);
    CameraInfo camera = AccountData::getInstance()->getCameraInfoById(12);
    CameraSettingView* view =
        CameraSettingView::create(HomeScreens::screenSize(), camera, false, CameraSettingView::kReturnVideo);
    // The scene is kept for comparison, since the hub screen is added to it and the test is about
    // getting it out again.
    cocos2d::Scene* old = harness.runNode(view);
    auto* hubScreen = cocos2d::ui::Layout::create();
    hubScreen->setName("hubScreen");
    old->addChild(hubScreen);
    view->setParentLayout(hubScreen);
    harness.advance(0.05f);
    deliver(-1, 35, 1, cameraReply(12, 902));
    if (c.byDelete) {
      view->deleteCamera();
      deliver(-1, 33, 1, R"({"status":1})");
    } else {
      ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
    }
    harness.advance(0.05f);
    cocos2d::Scene* now = cocos2d::Director::getInstance()->getRunningScene();
    ASSERT_NE(now, old);
    // A cocos2d node has one parent at a time, and addChild refuses a node that still has one. The
    // layout must therefore have been taken out of the old scene before it was added to the new
    // one.
    EXPECT_EQ(hubScreen->getParent(), now);
    // The list is put back after each round, since the deleting round takes camera 12 out of it.
    AccountData::getInstance()->setCameraList(stringToJson(kCameras));
  }
}

// Reboot asks first, in the words of the text tables, and only OK sends the
// command to the camera.
TEST_F(CameraSettingViewTest, RebootAsksBeforeItSendsTheCommand) {
  openWithRows(kWithSizes);
  ASSERT_TRUE(tapRow("rebootRow"));
  // The tap alone sends nothing; the request appears only after OK below.
  EXPECT_TRUE(queued().empty());
  ASSERT_NE(dialog(), nullptr);
  EXPECT_TRUE(shows("Are you sure to reboot your camera?"));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{88});
  EXPECT_EQ(queued()[0].target, 901);
  EXPECT_EQ(stringToJson(queued()[0].body), stringToJson(R"({"command":3})"));
}

// Which rows a camera gets depends on its kind: a video-size list brings
// the device rows and local storage, a back camera with a light the torch,
// and this PC's own camera leaves its role instead of being deleted.
TEST_F(CameraSettingViewTest, TheRowsFollowTheKindOfCamera) {
  // Keys in storageKeys are compared in order. Of the four storage entries, -10002 and -10001
  // appear only with a video-size list, while -10003 and 0 are offered to every kind tested here.
  struct Case {
    const char* what;
    const char* parameters;
    std::vector<const char*> present, absent;
    std::vector<std::string> storageKeys;
  } cases[] = {
      {"video-size list", kWithSizes,
       {"wifiRow", "firmwareRow", "ntscRow", "sdCardRow", "rebootRow", "deleteButton"},
       {"torchRow"},
       {"-10002", "-10001", "-10003", "0"}},
      {"back camera with a light", R"({\"use_back_camera\":1,\"flash_light\":true})",
       {"torchRow", "deleteButton"},
       {"wifiRow", "firmwareRow", "ntscRow", "sdCardRow", "rebootRow"},
       {"-10003", "0"}},
      {"back camera without a light", R"({\"use_back_camera\":1,\"flash_light\":false})", {"deleteButton"},
       {"torchRow", "wifiRow"}, {"-10003", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openWithRows(c.parameters);
    for (const char* name : c.present) EXPECT_NE(harness.findAnywhere(name), nullptr) << name;
    for (const char* name : c.absent) EXPECT_EQ(harness.findAnywhere(name), nullptr) << name;
    // These are there for every kind of camera. The strings are node names and are matched
    // exactly, so their spelling here has to follow the code that sets them.
    for (const char* name : {"detectionPanel", "Motion", "Sound", "SelectCloundStorage", "m_pRecordingType",
                             "videoColumn", "bandwidthRow", "levelRow", "sensorRow", "pValueSchedule"})
      EXPECT_NE(harness.findAnywhere(name), nullptr) << name;
    std::vector<std::string> keys;
    for (const EditCellOption& o : row<UIEditCellButton>("SelectCloundStorage")->getOptions()) keys.push_back(o.key);
    EXPECT_EQ(keys, c.storageKeys);
  }
}

// The sliders show the stored sensitivities (brought into 0..10), their
// figures follow a drag, and Done saves where they stand.
TEST_F(CameraSettingViewTest, TheSensitivitySlidersShowAndSaveTheirValues) {
  // The motion value 3 is in range and stays. The sound value 40 lies above it and is shown as 10,
  // and it is also saved as 10 at the end although nobody touched that slider.
  openWithRows(R"({\"motion_sensitivity\":3,\"sound_sensitivity\":40})");
  auto* motion = row<cocos2d::ui::Slider>("Motion");
  auto* sound = row<cocos2d::ui::Slider>("Sound");
  ASSERT_TRUE(motion && sound);
  EXPECT_EQ(motion->getMaxPercent(), 10);
  EXPECT_EQ(motion->getPercent(), 3);
  EXPECT_EQ(textOf("MotionValue"), "3");
  EXPECT_EQ(sound->getPercent(), 10);
  EXPECT_EQ(textOf("SoundValue"), "10");

  // The tap is there to scroll the panel into view; the drag below works on world positions and
  // would otherwise miss the sliders.
  ASSERT_TRUE(tapRow("detectionPanel"));
  cocos2d::Size s = motion->getContentSize();
  // With a value of 3 out of 10 the knob stands at about 0.3 of the width, so the drag starts on
  // it and ends at 0.7. The exact stop is left open: the test asks for more than 3 and then holds
  // label and saved value to wherever the slider ended.
  harness.drag(motion->convertToWorldSpace(cocos2d::Vec2(s.width * 0.3f, s.height / 2)),
               motion->convertToWorldSpace(cocos2d::Vec2(s.width * 0.7f, s.height / 2)));
  int moved = motion->getPercent();
  EXPECT_GT(moved, 3);
  EXPECT_EQ(textOf("MotionValue"), std::to_string(moved));
  Json::Value saved = savedParameters();
  EXPECT_EQ(saved["motion_sensitivity"], moved);
  EXPECT_EQ(saved["sound_sensitivity"], 10);
}

// Auto shows the level and its monthly figure; Manual the resolution, bit
// rate and frame rate of the camera's kind, starting again from a new
// size's defaults, with the figure of the chosen bit rate.
TEST_F(CameraSettingViewTest, TheVideoColumnSwitchesBetweenLevelAndManualRows) {
  openWithRows(R"({\"cameraVideoSizes\":[\"1280:720\",\"640:360\"],\"video_quality\":0,)"
               R"(\"video_size\":\"1280:720\",\"video_bitrate\":2,\"video_level\":1})");
  // Level 1 shows text 344, and picking level 2 changes it to 345 without a save in between.
  EXPECT_EQ(textOf("usageText"), getLangString(344));
  ASSERT_TRUE(pick("levelRow", "2"));
  EXPECT_EQ(textOf("usageText"), getLangString(345));

  ASSERT_TRUE(pick("bandwidthRow", "1"));
  EXPECT_EQ(harness.findAnywhere("levelRow"), nullptr);
  auto* column = harness.findAnywhere("videoColumn");
  ASSERT_NE(column, nullptr);
  // Switching to Manual changes the rows of the column, and the row that does the switching must
  // remain the first of them.
  EXPECT_EQ(column->getChildren().front()->getName(), "bandwidthRow");
  ASSERT_NE(row<UIEditCellButton>("resolutionRow"), nullptr);
  EXPECT_EQ(row<UIEditCellButton>("resolutionRow")->getValueText(), "1280:720");
  EXPECT_EQ(row<ItemSelectListStd>("bitrateRow")->getSelectedIndex(), 2);
  EXPECT_EQ(row<ItemSelectListStd>("frameRateRow")->getOptions().size(), 25u);
  // The figure fits 30 days at 512 x 1024 bits a second, in units of 2^30 bytes: 65,536 x
  // 2,592,000 = 169,869,312,000 bytes, or 158.2. For 384k below it is 118.65 and 118 is expected,
  // so the fraction is dropped. The leading space keeps a longer number such as 1158 from
  // matching.
  EXPECT_NE(textOf("usageText").find(" 158 GB"), std::string::npos) << textOf("usageText");  // 512k

  ASSERT_TRUE(pick("resolutionRow", "1"));
  // The bit rate stood at index 2 for the first size. The new size does not keep that index but
  // starts at its own default, 3, and the frame rate at 9.
  EXPECT_EQ(row<ItemSelectListStd>("bitrateRow")->getSelectedIndex(), 3);
  EXPECT_EQ(row<ItemSelectListStd>("frameRateRow")->getSelectedIndex(), 9);
  EXPECT_NE(textOf("usageText").find(" 118 GB"), std::string::npos) << textOf("usageText");  // 384k
  // An index means a different rate for each size: 512k was index 2 at 1280:720 and is index 4 at
  // 640:360. The usage figure is therefore the same 158 GB as before.
  ASSERT_TRUE(pick("bitrateRow", "4"));
  EXPECT_NE(textOf("usageText").find(" 158 GB"), std::string::npos) << textOf("usageText");  // 512k
  ASSERT_TRUE(pick("frameRateRow", "4"));

  Json::Value saved = savedParameters();
  EXPECT_EQ(saved["video_bandwidth"], 1);
  EXPECT_EQ(saved["video_size"], "640:360");
  // The picked resolution is stored both as text and as its place in the list, so the quality
  // follows from 0 to 1 with "640:360".
  EXPECT_EQ(saved["video_quality"], 1);
  EXPECT_EQ(saved["video_bitrate"], 4);
  EXPECT_EQ(saved["video_framerate"], 4);
  EXPECT_EQ(saved["video_level"], 1) << "the level is left as stored in Manual";
}

TEST_F(CameraSettingViewTest, ASizeWithoutBitratesClosesTheBitRateRow) {
  // Without a video-size list the values are kept under the "front_" keys. The size "wide" has no
  // bit rates to offer, so the row shows a single "-" and takes no touches.
  openWithRows(R"({\"video_bandwidth\":1,\"front_video_size\":\"wide\",\"front_video_bitrate\":9})");
  auto* bitrate = row<ItemSelectListStd>("bitrateRow");
  ASSERT_NE(bitrate, nullptr);
  EXPECT_EQ(bitrate->getOptions(), std::vector<std::string>{"-"});
  EXPECT_FALSE(bitrate->isTouchEnabled());
  EXPECT_EQ(textOf("usageText"), "");
  Json::Value saved = savedParameters();
  EXPECT_EQ(saved["front_video_size"], "wide");
  // The stored 9 has to survive the save. The closed row has only one entry, and writing its index
  // would replace the camera's setting by something the user never chose.
  EXPECT_EQ(saved["front_video_bitrate"], 9);
}

// The recording target: the stored one shows and saves as it is; local
// storage opens the type row on "Continuous"; "More cloud storage" shows
// "None" again and leaves the stored target alone.
TEST_F(CameraSettingViewTest, TheStorageRowKeepsWhatItShows) {
  openWithRows(R"({\"cameraVideoSizes\":[\"1280:720\"],\"e2ee_storage\":true,\"recording_type\":1})");
  auto* storage = row<UIEditCellButton>("SelectCloundStorage");
  auto* type = row<UIEditCellButton>("m_pRecordingType");
  ASSERT_TRUE(storage && type);
  EXPECT_EQ(storage->getValueText(), getLangString(337));
  // The record has recording_type 1, but with encrypted storage the type row shows "N/A" and
  // cannot be edited.
  EXPECT_EQ(type->getValueText(), "N/A");
  EXPECT_FALSE(type->isEditable());

  ASSERT_TRUE(pick("SelectCloundStorage", "-10001"));
  EXPECT_EQ(type->getValueText(), getLangString(294));
  EXPECT_TRUE(type->isEditable());
  ASSERT_TRUE(pick("m_pRecordingType", "0"));
  Json::Value local = savedParameters();
  // One choice sets both storage keys: local storage goes on and encrypted storage goes off, so
  // the camera is not left with two targets.
  EXPECT_EQ(local["video_save_local"], 1);
  EXPECT_EQ(local["e2ee_storage"], false);
  EXPECT_EQ(local["recording_type"], 0);
  // The refusal ends this save and keeps the screen open, so that the same unsaved choice can be
  // looked at again below.
  deliver(901, 34, 1, R"({"status":0,"message":"Busy"})");
  PopListView::removeFromScene();

  // "More cloud storage" shows "None" and leaves the unsaved choice as it
  // was: the next save still writes local storage.
  ASSERT_TRUE(pick("SelectCloundStorage", "0"));
  EXPECT_EQ(storage->getValueText(), getLangString(13));
  EXPECT_EQ(type->getValueText(), "N/A");
  EXPECT_FALSE(type->isEditable());
  // The row's text and the choice behind it differ on purpose here: the row says "None" while the
  // choice is still local storage, and the save that follows writes the choice.
  EXPECT_EQ(row<CameraSettingView>("CameraSettingView")->storageChoice(), CameraSettingsForm::kLocalStorage);
  Json::Value unsaved = savedParameters();
  EXPECT_EQ(unsaved["video_save_local"], 1);
  EXPECT_EQ(unsaved["e2ee_storage"], false);
  deliver(901, 34, 1, R"({"status":0,"message":"Busy"})");
  PopListView::removeFromScene();
}

// With nothing chosen since the rows were built, "More cloud storage"
// leaves the stored target: the save writes no storage key at all.
TEST_F(CameraSettingViewTest, MoreCloudStorageLeavesTheStoredTargetAlone) {
  HomeScreens::hooks().screens[HomeScreens::kCloudStorage] = [this](const cocos2d::Size& size) {
    return standIn("cloud", size);
  };
  AccountData::getInstance()->setMode(kModeHub);
  HomeScreens::hooks().cloudStorage = [this](const cocos2d::Size& size, cocos2d::Node*) {
    return standIn("cloud:own scene", size);
  };
  CameraInfo camera = AccountData::getInstance()->getCameraInfoById(11);
  CameraSettingView* view =
      CameraSettingView::create(HomeScreens::screenSize(), camera, false, CameraSettingView::kReturnVideo);
  // Picking "More cloud storage" in hub mode brings up another scene, and the old one would take
  // this view with it. The extra reference keeps the view usable afterwards and is given back at
  // the end.
  view->retain();
  harness.runNode(view);
  harness.advance(0.05f);
  deliver(-1, 35, 1,
          cameraReply(11, 901, R"({\"cameraVideoSizes\":[\"1280:720\"],\"e2ee_storage\":true,\"recording_type\":1})"));
  ASSERT_TRUE(pick("SelectCloundStorage", "0"));
  EXPECT_EQ(view->storageChoice(), CameraSettingsForm::kEncryptedStorage);
  // The body is built straight from the rows and not by Done, as the settings screen is no longer
  // the one showing.
  Json::Value body = view->formFromRows().body(view->camera(), "aa:bb", nullptr);
  Json::Value kept = stringToJson(body["parameters"].asString());
  EXPECT_EQ(kept["e2ee_storage"], true);
  // A missing key is what is wanted: writing even a 0 here would mean that a storage choice had
  // been made. The stored encryption flag and recording type pass through unchanged.
  EXPECT_FALSE(kept.isMember("video_save_local"));
  EXPECT_EQ(kept["recording_type"], 1);
  view->release();
}

// "More cloud storage" opens the account's cloud-storage screen: the
// viewer's main content, or in camera and hub mode a scene of its own that
// goes back to these settings.
TEST_F(CameraSettingViewTest, MoreCloudStorageOpensTheCloudStorageScreenInEachMode) {
  cocos2d::Node* returnTo = nullptr;
  HomeScreens::hooks().screens[HomeScreens::kCloudStorage] = [this](const cocos2d::Size& size) {
    return standIn("cloud", size);
  };
  HomeScreens::hooks().cloudStorage = [this, &returnTo](const cocos2d::Size& size, cocos2d::Node* from) {
    returnTo = from;
    return standIn("cloud:own scene", size);
  };
  openWithRows();
  ASSERT_TRUE(pick("SelectCloundStorage", "0"));
  EXPECT_EQ(opened, std::vector<std::string>{"cloud"});
  // In viewer mode the cloud storage becomes the main content. In hub mode below it comes through
  // the other hook, which also receives the view to go back to.
  EXPECT_EQ(module(), "Cloud Storage");

  opened.clear();
  AccountData::getInstance()->setMode(kModeHub);
  CameraSettingView* view = CameraSettingView::create(
      HomeScreens::screenSize(), AccountData::getInstance()->getCameraInfoById(11), false,
      CameraSettingView::kReturnVideo);
  harness.runNode(view);
  harness.advance(0.05f);
  deliver(-1, 35, 1, cameraReply(11, 901));
  ASSERT_TRUE(pick("SelectCloundStorage", "0"));
  EXPECT_EQ(opened, std::vector<std::string>{"cloud:own scene"});
  EXPECT_EQ(returnTo, view);
  cocos2d::Scene* now = cocos2d::Director::getInstance()->getRunningScene();
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now->getChildByName("standIn:cloud:own scene"), nullptr);
}

// Choosing Google Drive asks the server whether it holds Drive access for
// the account. Only its plain "no" offers the Drive page, over https and
// after the user agreed; every other answer opens nothing.
TEST_F(CameraSettingViewTest, TheDriveEntryOpensTheDrivePageOnlyForTheServersNo) {
  // Status 0 is the only answer that brings the question, and only with an https base. With an
  // http base the same answer ends in the general error text. Other statuses, or none at all,
  // never lead to the browser.
  struct Case {
    const char* what;
    const char* base;
    int sender;
    const char* reply;
    bool asked;      // the browser question shows
    const char* shown;  // "" : no message
  } cases[] = {
      {"linked", "https://web.example", -1, R"({"status":1})", false, ""},
      {"not linked", "https://web.example", -1, R"({"status":0})", true, ""},
      {"not linked, plain http base", "http://web.example", -1, R"({"status":0})", false, "Oops! Please Try Again."},
      {"server error", "https://web.example", -1, R"({"status":5,"message":"Try later"})", false, "Try later"},
      {"no status", "https://web.example", -1, R"({})", false, "Oops! Please Try Again."},
  };
  // The base address is a global, so it is saved here and restored after the loop.
  std::string savedBase = webBaseUrl;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    webBaseUrl = c.base;
    browsed.clear();
    openWithRows();
    ASSERT_TRUE(pick("SelectCloundStorage", "-10003"));
    ASSERT_EQ(queuedCmds(), std::vector<int>{136});
    EXPECT_EQ(queued()[0].body, "{}");
    EXPECT_EQ(queued()[0].mode, 0xFE);
    EXPECT_TRUE(covered());
    // This frame would be the decisive "no" if it were taken, so the overlay that remains shows
    // that the sender is checked before the status.
    deliver(901, 136, 1, R"({"status":0})");  // a peer's: not the server's answer
    EXPECT_TRUE(covered());
    deliver(c.sender, 136, 1, c.reply);
    EXPECT_FALSE(covered());
    if (c.asked) {
      ASSERT_NE(dialog(), nullptr);
      EXPECT_TRUE(shows("web.example"));
      // The question names the host first; the address goes to the browser only after OK.
      EXPECT_TRUE(browsed.empty()) << "asked first";
      ASSERT_TRUE(harness.tap(dialog()->okButton));
      EXPECT_EQ(browsed, std::vector<std::string>{"https://web.example/token/google?state=42"});
    } else {
      EXPECT_TRUE(browsed.empty());
      if (*c.shown) EXPECT_TRUE(shows(c.shown));
      else EXPECT_EQ(dialog(), nullptr);
    }
    PopListView::removeFromScene();
    // The target chosen is saved as cloud recording.
    Json::Value saved = savedParameters();
    // The choice is saved as cloud recording in every case, also where linking failed or was not
    // offered: the row's choice does not depend on the server's answer.
    EXPECT_EQ(saved["video_save_local"], 0);
    EXPECT_EQ(saved["e2ee_storage"], false);
  }
  webBaseUrl = savedBase;
}

// The firmware row asks the server for the model's versions; the offer
// updates the camera and the wait page stays until the camera answers,
// the user goes back, or a long silence.
TEST_F(CameraSettingViewTest, TheFirmwareRowOffersTheUpdateAndWaitsForTheCamera) {
  const std::string offer =
      R"({"status":1,"type":"ABC","versions":[{"type":"ABC","url":"https://fw.example/abc.bin",)"
      R"("md5":"0123456789abcdef0123456789abcdef","version_number":"002.003.001"}]})";
  constexpr const char* kCurrent = R"({\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC-0001\",)"
                                   R"(\"firmware\":\"002.003.001\"})";
  constexpr const char* kOlder = R"({\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC-0001\",)"
                                 R"(\"firmware\":\"002.002.026\"})";
  // No model in the serial number: said at once, nothing sent.
  openWithRows(R"({\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC\"})");
  // The model is the part of the serial number before the dash: "ABC-0001" asks for type "ABC"
  // further down, while "ABC" without a dash gives no model and so no request.
  ASSERT_TRUE(tapRow("firmwareRow"));
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(shows("no firmware information"));
  PopListView::removeFromScene();

  // Already the latest, the same written differently, or older than the
  // camera's: OK only.
  const char* const notNewer[] = {
      kCurrent,
      R"({\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC-0001\",\"firmware\":\"2.3.1\"})",
      R"({\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC-0001\",\"firmware\":\"002.004.000\"})"};
  // Versions are compared as numbers, part by part: "2.3.1" equals "002.003.001", and
  // "002.004.000" is newer than the offer. In all three cases the dialog informs and offers no
  // update.
  for (const char* parameters : notNewer) {
    SCOPED_TRACE(parameters);
    openWithRows(parameters);
    ASSERT_TRUE(tapRow("firmwareRow"));
    ASSERT_EQ(queuedCmds(), std::vector<int>{8});
    EXPECT_EQ(stringToJson(queued()[0].body), stringToJson(R"({"type":"ABC"})"));
    deliver(901, 8, 1, offer);  // a peer's
    EXPECT_TRUE(covered());
    deliver(-1, 8, 1, offer);
    EXPECT_FALSE(covered());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(shows("Latest Firmware: 002.003.001"));
    // Both forms of having no Cancel are accepted: no button at all, or one that is hidden.
    EXPECT_FALSE(dialog()->cancelButton && dialog()->cancelButton->isVisible());
    clearQueue();
    ASSERT_TRUE(harness.tap(dialog()->okButton));
    EXPECT_TRUE(queued().empty());
  }

  // A newer one: Cancel leaves the camera alone; Update Now sends it to the
  // camera and shows the wait page.
  openWithRows(kOlder);
  ASSERT_TRUE(tapRow("firmwareRow"));
  deliver(-1, 8, 1, offer);
  clearQueue();
  ASSERT_NE(dialog(), nullptr);
  ASSERT_NE(dialog()->cancelButton, nullptr);
  ASSERT_TRUE(harness.tap(dialog()->cancelButton));
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(module(), "Camera Setting");
  CameraSettingView* view = openWithRows(kOlder);
  ASSERT_TRUE(tapRow("firmwareRow"));
  deliver(-1, 8, 1, offer);
  EXPECT_TRUE(shows("Current Firmware: 002.002.026"));
  clearQueue();
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  ASSERT_EQ(queuedCmds(), std::vector<int>{88});
  EXPECT_EQ(queued()[0].target, 901);
  // The camera receives the url and version as the server sent them, and the checksum under the
  // name "downMd5" in place of "md5".
  EXPECT_EQ(stringToJson(queued()[0].body),
            stringToJson(R"({"command":2,"url":"https://fw.example/abc.bin",)"
                         R"("downMd5":"0123456789abcdef0123456789abcdef","version_number":"002.003.001"})"));
  EXPECT_EQ(view->page(), CameraSettingView::kPageFirmware);
  EXPECT_FALSE(view->doneButton->isVisible());
  EXPECT_NE(harness.findAnywhere("camera_loading"), nullptr);
  EXPECT_EQ(harness.findAnywhere("nameRow"), nullptr);

  // Another camera's answer, or this one's to another command, is not it.
  deliver(902, 88, 1, R"({"command":2,"status":1})");
  // This one comes from the right camera with a success, but for command 3. An answer must match
  // both the sender and the command to end the wait.
  deliver(901, 88, 1, R"({"command":3,"status":1})");
  EXPECT_EQ(module(), "Camera Setting");
  deliver(901, 88, 1, R"({"command":2,"status":1})");
  EXPECT_TRUE(shows("Update Firmware Success"));
  EXPECT_EQ(module(), "Home");
  PopListView::removeFromScene();

  // A failure reported by the camera ends the wait at once and leads home. Silence ends it one
  // second after the limit has passed, with a message, and the user stays on the settings.
  struct Case {
    const char* what;
    const char* reply;  // "" : none
    float wait;
    const char* shown;
    const char* module;
  } ends[] = {
      {"failed", R"({"command":2,"status":0})", 0, "Update Firmware Failed", "Home"},
      {"no answer", "", CameraSettingView::kFirmwareAnswerSeconds + 1, "No answer from the camera", "Camera Setting"},
  };
  for (const Case& c : ends) {
    SCOPED_TRACE(c.what);
    view = openWithRows(kOlder);
    // Called directly, past the row and its question, since only the end of the wait is of
    // interest here.
    view->upgradeFirmware(FirmwareOffer{"https://fw.example/abc.bin", "0123456789abcdef0123456789abcdef", "002.003.001"});
    if (*c.reply) deliver(901, 88, 1, c.reply);
    harness.advance(c.wait);
    EXPECT_TRUE(shows(c.shown));
    EXPECT_EQ(module(), c.module);
    PopListView::removeFromScene();
  }
  // Back from the wait page goes home.
  view = openWithRows(kOlder);
  view->showFirmwareWaitPage();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("back")));
  EXPECT_EQ(module(), "Home");
}

// The SD-card row: firmware new enough, then the check, the figures and a
// Format that asks first.
TEST_F(CameraSettingViewTest, TheSdCardRowChecksReportsAndFormats) {
  // The two versions mark the limit: 002.002.025 is refused before anything is sent, and 2.2.26 is
  // accepted although it is written without leading zeros.
  openWithRows(R"({\"cameraVideoSizes\":[\"1280:720\"],\"firmware\":\"002.002.025\"})");
  ASSERT_TRUE(tapRow("sdCardRow"));
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(shows("Please upgrade your camera's firmware"));
  PopListView::removeFromScene();

  openWithRows(R"({\"cameraVideoSizes\":[\"1280:720\"],\"firmware\":\"2.2.26\"})");
  // Only the command numbers sent to this camera under request 88 are listed. The queue is never
  // cleared in this part, so the list grows and shows the whole order of the exchange.
  auto commands = [this] {
    std::vector<int> out;
    for (const ServerRequest& r : queued())
      if (r.cmd == 88 && r.target == 901) out.push_back(stringToJson(r.body)["command"].asInt());
    return out;
  };
  ASSERT_TRUE(tapRow("sdCardRow"));
  EXPECT_EQ(commands(), std::vector<int>{4});
  deliver(901, 88, 1, R"({"command":4,"status":1})");
  // A positive check (4) makes the screen ask for the figures (6) by itself, and the overlay stays
  // up across both requests.
  EXPECT_EQ(commands(), (std::vector<int>{4, 6}));
  EXPECT_TRUE(covered()) << "the figures are still coming";
  deliver(901, 88, 1, R"({"command":6,"status":1,"message":"xxxxxxxxxxxxxxxxxxxxxxxxx29.7Gxxxxxxxxxxxxxxxxxxxxx1.2G"})");
  EXPECT_FALSE(covered());
  // The camera sends both figures within one line of text; the first is taken as the size and the
  // second as the space used.
  EXPECT_TRUE(shows("SD card size:29.7G, used:1.2G."));
  ASSERT_TRUE(harness.tap(dialog()->okButton));  // Format
  EXPECT_TRUE(shows("Are you sure to format your SD card?"));
  // The first OK only brings the second question. Formatting erases the card, so command 7 must
  // not be queued before that is confirmed too.
  EXPECT_EQ(commands(), (std::vector<int>{4, 6}));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  EXPECT_EQ(commands(), (std::vector<int>{4, 6, 7}));
  deliver(901, 88, 1, R"({"command":7,"status":1})");
  EXPECT_TRUE(shows("The SD card format is finished!"));
  ASSERT_TRUE(harness.tap(dialog()->okButton));
  // Closing the message about the finished format asks for the figures again, since the old ones
  // no longer hold.
  EXPECT_EQ(commands(), (std::vector<int>{4, 6, 7, 6}));
  deliver(901, 88, 1, R"({"command":6,"status":2})");
  EXPECT_TRUE(shows(getLangString(649)));
}

// Nothing here asks for 89 or 137: such a frame does not send the user home.
TEST_F(CameraSettingViewTest, UnaskedAnswersLeaveTheScreenAlone) {
  openWithRows();
  // Both a success and a failure are tried for each command, as either could have been wired to
  // leave the screen or show a dialog.
  for (int cmd : {89, 137}) {
    deliver(-1, static_cast<uint8_t>(cmd), 1, R"({"status":1})");
    deliver(-1, static_cast<uint8_t>(cmd), 1, R"({"status":0})");
  }
  deliver(-1, 8, 1, R"({"status":1,"type":"ABC","versions":[]})");
  // This screen does send 8 and 136, but not in this test. Without a pending request, the empty
  // version list must show no dialog and the "no" must not bring up the Drive question.
  deliver(-1, 136, 1, R"({"status":0})");
  EXPECT_EQ(module(), "Camera Setting");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(browsed.empty());
}
