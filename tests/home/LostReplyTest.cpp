// Buttons that send a request and wait for its reply, against a server that
// never answers: the wait ends with the overlay's time-out (the user hears
// "Oops! Please Try Again.") or with the server's link error, and then the
// same button sends its request again instead of doing nothing until the
// screen is reopened. A screen's first load lost with the link says so and
// asks again; a change of role still in the queue outlives a link error.
#include <functional>

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "account/ChangeMode.h"
#include "core/base/FrameCmd.h"
#include "core/session/HubData.h"
#include "core/session/ServerRequest.h"
#include "home/CameraSettingView.h"
#include "home/EditHubView.h"
#include "home/EditScheduleView.h"
#include "home/HubLayout.h"
#include "home/UpdateCameraInfo.h"
#include "support/FrameSenders.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/UIEditCellButton.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "zwave/ZWaveFixture.h"
#include "zwave/screens/ZWaveControllerSettings.h"
#include "zwave/screens/ZWaveDeviceSettings.h"
#include "zwave/store/ZWaveData.h"

using namespace hometest;

namespace {

constexpr const char* kLostCameraRecord =
    R"({"status":1,"info":{"id":11,"camera_handler_id":0,"name":"Porch","username":"admin","password":"pw",)"
    R"("parameters":"{\"cameraHubId\":3}","addr_id":901,"hub_id":3,"ip_address":"192.168.1.20",)"
    R"("rtsp_port":554,"http_port":80,"type":2}})";
constexpr const char* kOneHubList =
    R"({"status":1,"list":[{"id":3,"addr_id":950,"name":"Hall","type":1,"parameters":"{\"ftpUrl\":\"h:21\"}"}]})";
constexpr const char* kTimedOut = "Oops! Please Try Again.";
constexpr const char* kCannotConnect = "Cannot connect to server.";
// The settings screen's record of the Porch camera (one of the service's
// own, with a video-size list), and of this PC's own camera.
constexpr const char* kSettingsRecord =
    R"({"status":1,"info":{"id":11,"camera_handler_id":5,"name":"Porch","username":"admin","password":"pw",)"
    R"("parameters":"{\"cameraVideoSizes\":[\"1280:720\"]}","mac_address":"aa:bb","addr_id":901,"hub_id":3,)"
    R"("ip_address":"192.168.1.20","rtsp_port":554,"http_port":80}})";
constexpr const char* kOwnRecord =
    R"({"status":1,"info":{"id":11,"camera_handler_id":5,"name":"Porch","username":"admin","password":"pw",)"
    R"("parameters":"{}","mac_address":"aa:bb","addr_id":555,"hub_id":0,"ip_address":"","rtsp_port":0,)"
    R"("http_port":0}})";
constexpr int kZWaveSwitch = 1;

// The hub's verdict on the node it was asked about: it failed.
std::string nodeFailed() {
  return "{\"type\":3,\"addrId\":" + std::to_string(zwavetest::kHub) +
         ",\"data\":{\"command\":6,\"commandStata\":10,\"commandError\":0}}";
}

}  // namespace

class LostReplyTest : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // One switch on the hub's Z-Wave controller.
    ZWaveData* store = ZWaveData::getInstance();
    store->clear();
    Json::Value controllers(Json::arrayValue);
    controllers.append(zwavetest::controllerObject(5, zwavetest::kHub, static_cast<Json::UInt>(zwavetest::kHome), "Hall"));
    store->parseControllers(controllers);
    store->parseDevice(kZWaveSwitch,
                       zwavetest::deviceObject(kZWaveSwitch, kZWaveSwitch + 1, {1}, 1, {{1, 0x25, 0, false}}));
  }
  void TearDown() override {
    HubLayout::setHooks({});
    ZWaveData::getInstance()->clear();
    HomeTest::TearDown();
  }
  // Requests of cmd queued for the server, and frames sent straight on the link.
  size_t sent(int cmd) const {
    size_t n = link.of(cmd).size();
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) n += r.cmd == cmd;
    return n;
  }
  void forgetSent() {
    ServerChangeMgr::getInstance()->clearRequests();
    link.sent.clear();
  }
  bool covered() const { return harness.scene() && harness.scene()->getChildByName("loading"); }
  void show(cocos2d::ui::Layout* view, const char* name) {
    GlobalMethod::getInstance()->setMainContent(view, name, "Wait", true);
    harness.advance(0.05f);
  }
  // Confirms the dialog a delete asks first (a screen that is still
  // waiting may not ask).
  void confirm() {
    auto* asked = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
    if (!asked) return;
    EXPECT_TRUE(harness.tap(asked->okButton));
    harness.step();
  }

  // This PC's own camera in camera mode, its rows built.
  void openOwnCameraSettings() {
    AccountData* session = AccountData::getInstance();
    session->setMode(kModeCamera);
    session->setLocalCameraInfo(R"({"id":11,"name":"Porch","addr_id":555,"parameters":"{}"})");
    harness.runNode(CameraSettingView::create(HomeScreens::screenSize(), session->getLocalCameraInfo(), true,
                                              CameraSettingView::kReturnVideo));
    harness.advance(0.05f);
    deliver(-1, 35, 1, kOwnRecord);
  }

  struct Case {
    const char* what;
    int cmd;
    std::function<void(LostReplyTest&)> open;
    std::function<void(LostReplyTest&)> press;
  };
  static std::vector<Case> cases() {
    auto viewerHome = [](LostReplyTest& t) {
      AccountData::getInstance()->setMode(kModeViewer);
      t.showHome();
    };
    auto hubEditor = [viewerHome](LostReplyTest& t) {
      viewerHome(t);
      // The Attic hub has no cameras, so it may be deleted.
      AccountData::getInstance()->setMode(kModeHub);
      t.show(EditHubView::create(HomeScreens::screenSize(), AccountData::getInstance()->getHubInfoById(4)),
             EditHubView::kViewName);
    };
    auto cameraForm = [viewerHome](LostReplyTest& t) {
      viewerHome(t);
      t.show(UpdateCameraInfo::create(HomeScreens::screenSize(), 11, UpdateCameraInfo::kFromVideo),
             UpdateCameraInfo::kViewName);
      t.deliver(-1, 35, 1, kLostCameraRecord);
      t.deliver(-1, 116, 1, kOneHubList);
    };
    auto find = [](LostReplyTest& t, const char* name) {
      return dynamic_cast<cocos2d::ui::Layout*>(t.harness.findAnywhere(name));
    };
    auto cameraSettings = [viewerHome](LostReplyTest& t) {
      viewerHome(t);
      CameraInfo camera = AccountData::getInstance()->getCameraInfoById(11);
      t.show(CameraSettingView::create(HomeScreens::screenSize(), camera, false, CameraSettingView::kReturnVideo),
             "CameraSettingView");
      t.deliver(-1, 35, 1, kSettingsRecord);
    };
    auto settings = [](LostReplyTest& t) {
      return dynamic_cast<CameraSettingView*>(t.harness.findAnywhere("CameraSettingView"));
    };
    return {
        {"camera settings: the reachability check of a save", FRAME_CMD_DEVICE_CHECK, cameraSettings,
         [settings](LostReplyTest& t) { settings(t)->save(); }},
        {"camera settings: delete", 33, cameraSettings,
         [settings](LostReplyTest& t) {
           settings(t)->confirmDelete();
           t.confirm();
         }},
        {"camera settings: leave camera mode", FRAME_CMD_USER_SET_MODE,
         [](LostReplyTest& t) { t.openOwnCameraSettings(); },
         [](LostReplyTest& t) {
           auto* row = dynamic_cast<UIEditCellButton*>(t.harness.findAnywhere("Switch App Type"));
           ASSERT_NE(row, nullptr);
           row->showCallback(nullptr);
           t.confirm();
         }},
        {"role screen: switch the role", FRAME_CMD_USER_SET_MODE,
         [viewerHome](LostReplyTest& t) {
           viewerHome(t);
           t.show(ChangeMode::createWithSize(HomeScreens::screenSize()), "ChangeMode");
         },
         [](LostReplyTest& t) { dynamic_cast<ChangeMode*>(t.harness.findAnywhere("ChangeMode"))->chooseMode(kModeHub); }},
        {"hub home: save the settings", 114,
         [](LostReplyTest& t) {
           AccountData* data = AccountData::getInstance();
           data->setMode(kModeHub);
           data->getHubData()->parseHubInfo(
               R"({"hubInfo":{"id":3,"account_id":42,"type":1,"name":"Hall","parameters":"{}","addr_id":950}})");
           HubLayout* home = HubLayout::create(HomeScreens::screenSize());
           t.harness.runNode(home);
           t.harness.step();
           home->showSettingsPage();
           t.deliver(-1, 115, 1, R"({"status":1,"info":{"id":3,"name":"Hall","addr_id":950,"parameters":"{}"}})");
         },
         [find](LostReplyTest& t) { dynamic_cast<HubLayout*>(find(t, HubLayout::kViewName))->saveHub(); }},
        {"hub editor: save", 114, hubEditor,
         [find](LostReplyTest& t) { dynamic_cast<EditHubView*>(find(t, EditHubView::kViewName))->save(); }},
        {"hub editor: delete", 113, hubEditor,
         [find](LostReplyTest& t) {
           dynamic_cast<EditHubView*>(find(t, EditHubView::kViewName))->deleteHub();
           t.confirm();
         }},
        {"camera form: save", 34, cameraForm,
         [find](LostReplyTest& t) { dynamic_cast<UpdateCameraInfo*>(find(t, UpdateCameraInfo::kViewName))->save(); }},
        {"camera form: delete", 33, cameraForm,
         [find](LostReplyTest& t) {
           dynamic_cast<UpdateCameraInfo*>(find(t, UpdateCameraInfo::kViewName))->confirmDelete();
           t.confirm();
         }},
        {"Z-Wave device: check the node", FRAME_CMD_ZWAVE_CHECK_FAILED,
         [viewerHome](LostReplyTest& t) {
           viewerHome(t);
           t.show(ZWaveDeviceSettings::create(HomeScreens::screenSize(), kZWaveSwitch), ZWaveDeviceSettings::kViewName);
         },
         [find](LostReplyTest& t) {
           dynamic_cast<ZWaveDeviceSettings*>(find(t, ZWaveDeviceSettings::kViewName))->checkFailedNode();
         }},
        {"Z-Wave device: remove the failed node", FRAME_CMD_ZWAVE_REMOVE_FAILED,
         [viewerHome](LostReplyTest& t) {
           viewerHome(t);
           t.show(ZWaveDeviceSettings::create(HomeScreens::screenSize(), kZWaveSwitch), ZWaveDeviceSettings::kViewName);
         },
         // The check finds the node failed and the user confirms the removal.
         [find](LostReplyTest& t) {
           dynamic_cast<ZWaveDeviceSettings*>(find(t, ZWaveDeviceSettings::kViewName))->checkFailedNode();
           t.deliver(zwavetest::kHub, FRAME_CMD_ZWAVE_REPORT, 0, nodeFailed());
           t.confirm();
         }},
        {"Z-Wave controller: the password check of a reset", FRAME_CMD_USER_VERIFY_PASSWORD,
         [viewerHome](LostReplyTest& t) {
           viewerHome(t);
           auto* view = ZWaveControllerSettings::create(HomeScreens::screenSize(), zwavetest::kHub, zwavetest::kHome);
           view->setName("controllerSettings");
           t.show(view, "ZWaveControllerSettings");
           t.deliver(-1, FRAME_CMD_DEVICE_CHECK, 1, R"({"status":1})");
           view->onRowClicked("reset");
           view->passwordField()->setText("correct horse");
         },
         [find](LostReplyTest& t) {
           dynamic_cast<ZWaveControllerSettings*>(find(t, "controllerSettings"))->sendPasswordCheck();
         }},
        {"schedule editor: save", 96,
         [viewerHome](LostReplyTest& t) {
           viewerHome(t);
           ScheduleInfo schedule;
           schedule.from = "0800";
           schedule.to = "1800";
           schedule.schedule_mask = 31;
           auto* view = EditScheduleView::create(HomeScreens::screenSize(), schedule, false, 11);
           view->setName("scheduleEditor");
           t.show(view, "SchedulesList");
         },
         [find](LostReplyTest& t) { dynamic_cast<EditScheduleView*>(find(t, "scheduleEditor"))->save(); }},
    };
  }
};

TEST_F(LostReplyTest, AfterTheWaitEndsTheButtonSendsAgain) {
  enum class End { kTimeOut, kLinkError };
  for (End end : {End::kTimeOut, End::kLinkError}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(c.what) + (end == End::kTimeOut ? ", time-out" : ", link error"));
      c.open(*this);
      forgetSent();
      c.press(*this);
      ASSERT_EQ(sent(c.cmd), 1u);
      EXPECT_TRUE(covered());
      // While the request is in flight the button sends nothing more.
      c.press(*this);
      PopListView::removeFromScene();
      EXPECT_EQ(sent(c.cmd), 1u);

      if (end == End::kTimeOut) {
        harness.advance(AwaitedReply::kWaitSeconds + 1.0f, 0.5f);
        EXPECT_TRUE(shows(kTimedOut));
      } else {
        // The request left the queue before the link failed: its reply is
        // lost with the link.
        ServerChangeMgr::getInstance()->clearRequests();
        deliver(-1, 0, 0, R"({"code":5})");
      }
      EXPECT_FALSE(covered());
      PopListView::removeFromScene();

      forgetSent();
      c.press(*this);
      EXPECT_EQ(sent(c.cmd), 1u) << "the button works again";
      EXPECT_TRUE(covered());
      LoadingLayer::hide();
      PopListView::removeFromScene();
    }
  }
}

// A change of role still in the queue goes out once the link is back, and
// its answer still comes: a link error meanwhile keeps the screen covered
// and a second tap asks nothing more. Neither a command 0 nor a reply 19
// relayed from another address ends the wait; the server's link error, once
// the request has left, does.
TEST_F(LostReplyTest, ARoleChangeWaitsForTheServerAloneAndOutlivesALinkErrorWhileQueued) {
  for (const Case& c : cases()) {
    if (c.cmd != FRAME_CMD_USER_SET_MODE) continue;
    SCOPED_TRACE(c.what);
    c.open(*this);
    const int modeBefore = AccountData::getInstance()->getMode();
    forgetSent();
    c.press(*this);
    ASSERT_EQ(sent(c.cmd), 1u);
    deliver(-1, 0, 0, R"({"code":9})");
    EXPECT_TRUE(covered()) << "the request is still queued";
    c.press(*this);
    PopListView::removeFromScene();
    EXPECT_EQ(sent(c.cmd), 1u);

    ServerChangeMgr::getInstance()->clearRequests();  // it has left now
    deliver(kPeer, FRAME_CMD_USER_SET_MODE, 1, R"({"status":1,"mode":3,"modeInfo":{"hubInfo":{"id":3}}})");
    deliver(kPeer, 0, 0, R"({"code":9})");
    EXPECT_TRUE(covered()) << "a peer's frames end no wait";
    EXPECT_EQ(AccountData::getInstance()->getMode(), modeBefore);
    EXPECT_FALSE(shows(kCannotConnect));

    deliver(-1, 0, 0, R"({"code":9})");
    EXPECT_FALSE(covered());
    PopListView::removeFromScene();
    forgetSent();
    c.press(*this);
    EXPECT_EQ(sent(c.cmd), 1u) << "the button works again";
    LoadingLayer::hide();
    PopListView::removeFromScene();
  }
}

// A record lost with the link leaves nothing to show or save: the screen
// says so and, once read, asks again; the answer then fills it and Done
// works. With no answer at all the wait ends with the overlay, and the
// screen asks again when it next enters.
TEST_F(LostReplyTest, AFirstLoadLostWithTheLinkSaysSoAndAsksAgain) {
  struct LoadCase {
    const char* what;
    std::function<cocos2d::ui::Layout*()> open;
    std::function<void()> answer;
    std::function<void(cocos2d::ui::Layout*)> done;
    int doneCmd;
  };
  const LoadCase cases[] = {
      {"IP camera form",
       [this] {
         auto* form = UpdateCameraInfo::create(HomeScreens::screenSize(), 11, UpdateCameraInfo::kFromVideo);
         show(form, UpdateCameraInfo::kViewName);
         return form;
       },
       [this] {
         deliver(-1, 35, 1, kLostCameraRecord);
         deliver(-1, 116, 1, kOneHubList);
       },
       [](cocos2d::ui::Layout* view) { dynamic_cast<UpdateCameraInfo*>(view)->save(); }, 34},
      {"camera settings",
       [this] {
         CameraInfo camera = AccountData::getInstance()->getCameraInfoById(11);
         auto* view = CameraSettingView::create(HomeScreens::screenSize(), camera, false, CameraSettingView::kReturnVideo);
         show(view, "CameraSettingView");
         return view;
       },
       [this] { deliver(-1, 35, 1, kSettingsRecord); },
       [](cocos2d::ui::Layout* view) { dynamic_cast<CameraSettingView*>(view)->save(); }, FRAME_CMD_DEVICE_CHECK},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    AccountData::getInstance()->setMode(kModeViewer);
    showHome();
    forgetSent();
    cocos2d::ui::Layout* view = c.open();
    ASSERT_EQ(sent(35), 1u);
    EXPECT_TRUE(covered());
    forgetSent();
    deliver(kPeer, 0, 0, R"({"code":9})");
    EXPECT_TRUE(covered()) << "a peer's command 0 is no link error";
    deliver(-1, 0, 0, R"({"code":9})");
    EXPECT_FALSE(covered());
    ASSERT_TRUE(shows(kCannotConnect));
    EXPECT_EQ(sent(35), 0u);
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(harness.tap(dialog()->okButton));
    harness.step();
    EXPECT_EQ(sent(35), 1u) << "asked again";
    EXPECT_TRUE(covered());
    c.answer();
    EXPECT_FALSE(covered());
    forgetSent();
    c.done(view);
    EXPECT_EQ(sent(c.doneCmd), 1u) << "Done works";
    LoadingLayer::hide();
    PopListView::removeFromScene();

    // No answer: the overlay's time-out, then a new entry asks again.
    forgetSent();
    view = c.open();
    ASSERT_EQ(sent(35), 1u);
    harness.advance(AwaitedReply::kWaitSeconds + 1.0f, 0.5f);
    EXPECT_TRUE(shows(kTimedOut));
    EXPECT_FALSE(covered());
    PopListView::removeFromScene();
    forgetSent();
    cocos2d::Node* parent = view->getParent();
    ASSERT_NE(parent, nullptr);
    view->retain();
    view->removeFromParent();
    harness.step();
    parent->addChild(view);
    view->release();
    harness.advance(0.05f);
    EXPECT_EQ(sent(35), 1u) << "entered again, it asks again";
    LoadingLayer::hide();
  }
}
