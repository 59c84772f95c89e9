// The device screen: what it asks on entry, the card it builds from the
// server's fresh copy, and devices the server no longer has.
#include <gtest/gtest.h>

#include <functional>

#include "core/base/FrameCmd.h"
#include "ui/dialogs/LoadingLayer.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/models/ZWaveDeviceModel.h"
#include "zwave/screens/ZWaveDeviceView.h"

using namespace zwavetest;

namespace {

class ZWaveDeviceViewTest : public ZWaveScreenTest {
 protected:
  ZWaveDeviceView* enter(int id) {
    // Into the running container, as the viewer shows main content.
    if (!stage) {
      stage = cocos2d::Node::create();
      harness.runNode(stage);
    }
    stage->removeAllChildren();
    ZWaveDeviceView* view = ZWaveDeviceView::create(cocos2d::Size(640, 853), id);
    stage->addChild(view);
    harness.step();
    return view;
  }
  void replyAbout(int id, bool listed, int status = 1) {
    Json::Value r;
    r["status"] = status;
    r["deviceInfoList"] = true;
    r["deviceId"] = id;
    r["deviceList"] = Json::Value(Json::arrayValue);
    if (listed) {
      ZWaveDevice d = store->getDevice(id);
      Json::Value o = deviceObject(id, id + 1, d.models, d.icon, {{1, 0x25, 0, true}, {1, 0x26, 0, 10}});
      r["deviceList"].append(o);
    }
    deliver(-1, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, jsonToString(r));
  }
  bool loading() const { return harness.findAnywhere("loading") != nullptr; }
  cocos2d::Node* card() const { return harness.findAnywhere("card"); }
  cocos2d::Node* stage = nullptr;
};

}  // namespace

TEST_F(ZWaveDeviceViewTest, EntryAsksForTheDeviceAndItsControllerWhenUnnamed) {
  enter(kSwitch);
  auto asked = scope.link.of(FRAME_CMD_ZWAVE_DEVICE_LIST);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].json()["deviceId"].asInt(), kSwitch);
  EXPECT_EQ(asked[0].target, -1);
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_CONTROLLER_LIST).empty());  // "Hall" is known
  EXPECT_TRUE(loading());

  store->parseControllers(Json::Value(Json::arrayValue));
  Json::Value unnamed(Json::arrayValue);
  unnamed.append(controllerObject(5, kHub, static_cast<Json::UInt>(kHome), ""));
  store->getControllerList();
  store->clear();
  store->parseControllers(unnamed);
  add(kSwitch, {1}, 1, {{1, 0x25, 0, false}});
  scope.link.sent.clear();
  enter(kSwitch);
  EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_CONTROLLER_LIST).size(), 1u);
  // The overlay waits for both answers.
  replyAbout(kSwitch, true);
  EXPECT_TRUE(loading());
  deliver(-1, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1, R"({"status":1,"controllerList":[]})");
  EXPECT_FALSE(loading());
}

TEST_F(ZWaveDeviceViewTest, TheFreshCopyBuildsTheCard) {
  ZWaveDeviceView* view = enter(kLock);
  EXPECT_EQ(card(), nullptr);
  replyAbout(kDimmer, true);  // another screen's answer
  EXPECT_EQ(card(), nullptr);
  EXPECT_TRUE(loading());
  replyAbout(kLock, true);
  EXPECT_FALSE(loading());
  ASSERT_NE(card(), nullptr);
  // Lock (200) and battery (50) panels, a 50 margin above and below.
  EXPECT_FLOAT_EQ(card()->getContentSize().height, 350);
  EXPECT_FLOAT_EQ(card()->getContentSize().width, 576);
  ASSERT_NE(harness.findAnywhere("spacer"), nullptr);
  float listHeight = view->list()->getContentSize().height;
  EXPECT_FLOAT_EQ(harness.findAnywhere("spacer")->getContentSize().height, (listHeight - 350) / 2);
}

TEST_F(ZWaveDeviceViewTest, TallCardsGetNoSpacer) {
  add(60, {2, 4, 2, 4}, 2, {{1, 0x26, 0, 10}});
  enter(60);
  replyAbout(60, true);
  ASSERT_NE(card(), nullptr);
  EXPECT_FLOAT_EQ(card()->getContentSize().height, 1100);
  EXPECT_EQ(harness.findAnywhere("spacer"), nullptr);
}

TEST_F(ZWaveDeviceViewTest, AGoneDeviceIsRemovedAndAnnounced) {
  enter(kSwitch);
  // The store applied the same reply first and dropped the device.
  store->parseDevice(kSwitch, Json::Value());
  replyAbout(kSwitch, false);
  EXPECT_FALSE(store->hasDevice(kSwitch));
  EXPECT_TRUE(shows("This device has been removed"));
  EXPECT_EQ(card(), nullptr);
}

TEST_F(ZWaveDeviceViewTest, FailuresAreReportedByTheScreenThatAsked) {
  enter(kSwitch);
  deliver(-1, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, R"({"status":0})");
  EXPECT_TRUE(shows("may be offline"));
  EXPECT_FALSE(loading());
  PopListView::removeFromScene();
  // Once answered, a later failure of someone else's request is not ours.
  deliver(-1, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, R"({"status":0})");
  EXPECT_EQ(boxes(), 0);

  scope.link.accepting = false;
  enter(kSwitch);
  EXPECT_TRUE(shows("Cannot connect to server"));
  EXPECT_FALSE(loading());
}

TEST_F(ZWaveDeviceViewTest, RepliesAreMatchedToTheDeviceThisScreenAskedFor) {
  // Another screen's failed request about another device is not ours: the
  // wait goes on and this device's success builds the card.
  struct Case {
    const char* what;
    std::function<void()> before;  // what arrives before our device's reply
    bool told;                     // text 431 shown
  } cases[] = {
      {"another device failed", [&] { replyAbout(kDimmer, false, 0); }, false},
      {"another device listed", [&] { replyAbout(kDimmer, true); }, false},
      {"the whole list",
       [&] {
         Json::Value all;
         all["status"] = 1;
         all["accountDeviceList"] = true;
         for (const ZWaveDevice& d : store->getDeviceList())
           all["deviceList"].append(deviceObject(d.id, d.node_id, d.models, d.icon, {{1, 0x62, 0, true}}));
         deliver(-1, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, jsonToString(all));
       },
       false},
      // A failure naming no device may be ours: it ends the wait and says
      // so, and our success after it still builds the card.
      {"a failure naming no device", [&] { deliver(-1, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, R"({"status":0})"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PopListView::removeFromScene();
    enter(kLock);
    c.before();
    EXPECT_EQ(shows("may be offline"), c.told);
    EXPECT_EQ(loading(), !c.told);
    EXPECT_EQ(card(), nullptr);
    replyAbout(kLock, true);
    EXPECT_FALSE(loading());
    EXPECT_NE(card(), nullptr);
  }
}

TEST_F(ZWaveDeviceViewTest, WrongTypesInTheReplyNeverThrow) {
  enter(kSwitch);
  const char* bodies[] = {
      R"({"status":1,"deviceInfoList":true,"deviceId":"1","deviceList":{"id":1}})",
      R"({"status":1,"deviceInfoList":true,"deviceId":[],"deviceList":[1]})",
      R"({"status":"x","deviceId":{}})",
      R"([])",
  };
  for (const char* body : bodies) EXPECT_NO_THROW(deliver(-1, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, body)) << body;
}
