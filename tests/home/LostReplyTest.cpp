// Buttons that send a request and wait for its reply, against a server that
// never answers: the wait ends with the overlay's time-out (the user hears
// "Oops! Please Try Again.") or with a link error, and then the same button
// sends its request again instead of doing nothing until the screen is
// reopened.
#include <functional>

#include <gtest/gtest.h>

#include "HomeFixture.h"
#include "core/base/FrameCmd.h"
#include "core/session/HubData.h"
#include "core/session/ServerRequest.h"
#include "home/EditHubView.h"
#include "home/EditScheduleView.h"
#include "home/HubLayout.h"
#include "home/UpdateCameraInfo.h"
#include "ui/AwaitedReply.h"
#include "ui/ItemPopEditBox.h"
#include "ui/LoadingLayer.h"
#include "ui/UIEditInfoCellLayout.h"
#include "zwave/ZWaveControllerSettings.h"
#include "zwave/ZWaveData.h"
#include "zwave/ZWaveDeviceSettings.h"
#include "zwave/ZWaveFixture.h"

using namespace hometest;

namespace {

constexpr const char* kCameraRecord =
    R"({"status":1,"info":{"id":11,"camera_handler_id":0,"name":"Porch","username":"admin","password":"pw",)"
    R"("parameters":"{\"cameraHubId\":3}","addr_id":901,"hub_id":3,"ip_address":"192.168.1.20",)"
    R"("rtsp_port":554,"http_port":80,"type":2}})";
constexpr const char* kHubList =
    R"({"status":1,"list":[{"id":3,"addr_id":950,"name":"Hall","type":1,"parameters":"{\"ftpUrl\":\"h:21\"}"}]})";
constexpr const char* kTimedOut = "Oops! Please Try Again.";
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
      t.deliver(-1, 35, 1, kCameraRecord);
      t.deliver(-1, 116, 1, kHubList);
    };
    auto find = [](LostReplyTest& t, const char* name) {
      return dynamic_cast<cocos2d::ui::Layout*>(t.harness.findAnywhere(name));
    };
    return {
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
