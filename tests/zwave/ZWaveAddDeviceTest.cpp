// Device inclusion: the hub's progress moves the page, only this hub's
// report about the node it added counts, the category is chosen from the
// hub's suggestions or the category table, every wait has an end, and the
// hub leaves inclusion mode however the screen is left.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemPopEditBox.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveAddDevice.h"
#include "zwave/screens/ZWaveAddDeviceSetting.h"
#include "zwave/screens/ZWaveControllerSettings.h"

using namespace zwavetest;

namespace {

constexpr int kNew = 70;

class ZWaveInclusion : public ZWaveViewerTest {
 protected:
  ZWaveAddDevice* enter(bool started = true) {
    auto* view = show(ZWaveAddDevice::create(cocos2d::Size(640, 853), kHub, kHome), ZWaveAddDevice::kViewName);
    if (started) deliver(kHub, FRAME_CMD_ZWAVE_ADD_NODE, 1, R"({"status":1})");
    scope.link.sent.clear();
    return view;
  }
  void progress(int state, int addrId = kHub, int sender = kHub, int command = 1) {
    deliver(sender, 0x90, 0,
            "{\"type\":3,\"addrId\":" + std::to_string(addrId) + ",\"data\":{\"command\":" + std::to_string(command) +
                ",\"commandStata\":" + std::to_string(state) + ",\"commandError\":0}}");
  }
  void nodeAdded(int deviceId, int addrId = kHub, uint32_t home = kHome) {
    Json::Value r;
    r["type"] = 4;
    if (deviceId) r["deviceId"] = deviceId;
    r["accountId"] = 42;
    r["addrId"] = addrId;
    r["hubId"] = 3;
    r["controllerId"] = 5;
    r["data"]["homeId"] = static_cast<Json::UInt>(home);
    r["data"]["nodeId"] = 12;
    deliver(kHub, 0x90, 0, jsonToString(r));
  }
  void ready(int deviceId, const Json::Value& ui = Json::Value(Json::objectValue)) {
    Json::Value r;
    r["type"] = 7;
    r["deviceId"] = deviceId;
    r["ui"] = ui;
    deliver(kHub, 0x90, 0, jsonToString(r));
  }
  // The server's record of the device: generic class, interview over or not.
  void record(int deviceId, int generic, bool listed = true) {
    Json::Value r;
    r["status"] = 1;
    r["deviceInfoList"] = true;
    r["deviceId"] = deviceId;
    r["deviceList"] = Json::Value(Json::arrayValue);
    if (listed) {
      Json::Value d = deviceObject(deviceId, 12, {99}, 99, {{1, 0x25, 0, false}}, "Zwave Device");
      Json::Value params = stringToJson(d["parameters"].asString());
      params["generic"] = generic;
      params["isAddingNode"] = true;  // the server has not caught up yet
      d["parameters"] = jsonToString(params);
      r["deviceList"].append(d);
    }
    deliver(kServer, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, jsonToString(r));
  }
  ZWaveAddDeviceSetting* setup() const {
    return dynamic_cast<ZWaveAddDeviceSetting*>(harness.findAnywhere(ZWaveAddDeviceSetting::kViewName));
  }
  size_t stops() const { return scope.link.of(FRAME_CMD_ZWAVE_STOP_COMMAND).size(); }
};

Json::Value categories(std::initializer_list<std::pair<const char*, int>> list) {
  Json::Value out(Json::arrayValue);
  for (const auto& [name, icon] : list) {
    Json::Value c;
    c["name"] = name;
    c["icon"] = icon;
    c["models"].append(icon);
    out.append(c);
  }
  return out;
}

}  // namespace

TEST_F(ZWaveInclusion, ProgressMovesThePage) {
  auto* view = ZWaveAddDevice::create(cocos2d::Size(640, 853), kHub, kHome);
  viewer->setMainContent(view, ZWaveAddDevice::kViewName, ZWaveAddDevice::kViewName, false);
  harness.step();
  auto start = scope.link.of(FRAME_CMD_ZWAVE_ADD_NODE);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].target, kHub);
  EXPECT_EQ(start[0].body, "{}");
  deliver(kHub, FRAME_CMD_ZWAVE_ADD_NODE, 1, R"({"status":1})");
  EXPECT_EQ(view->getStep(), 2);
  EXPECT_EQ(view->statusText(), "May need some time, please wait for the loading patiently.");
  progress(7);  // done before waiting: ignored
  EXPECT_EQ(view->getStep(), 2);
  progress(4, kHub + 1);  // another controller's progress
  progress(4, kHub, 777);  // relayed by a device that is not the hub
  progress(4, kHub, kHub, 4);  // an exclusion's progress
  EXPECT_EQ(view->getStep(), 2);
  progress(4);
  EXPECT_EQ(view->getStep(), 3);
  EXPECT_EQ(view->statusText(), "Press the bind button to learn in device.");
  progress(7);
  EXPECT_EQ(view->getStep(), 5);
  EXPECT_TRUE(view->isSpinning());
  // A failure after the spinner: the old page's time-out goes with it.
  progress(8);
  EXPECT_EQ(view->getStep(), 4);
  EXPECT_EQ(view->statusText(), "The device failed to add, please add it again.");
  EXPECT_FALSE(view->isScheduled(ZWaveAddDevice::kTimeoutKey));
  harness.advance(ZWaveAddDevice::kWaitTimeout + 1);
  EXPECT_EQ(boxes(), 0);
}

TEST_F(ZWaveInclusion, OneCategoryOpensTheSetupWithoutAsking) {
  ZWaveAddDevice* view = enter();
  progress(4);
  progress(7);
  nodeAdded(kNew + 1, kHub + 1);            // another hub's node
  nodeAdded(kNew + 2, kHub, kHome + 1);     // another network's node
  EXPECT_FALSE(store->hasDevice(kNew + 1));
  EXPECT_FALSE(store->hasDevice(kNew + 2));
  nodeAdded(kNew);
  nodeAdded(kNew);  // the hub repeats itself: still one record
  size_t count = 0;
  for (const ZWaveDevice& d : store->getDeviceList()) count += d.id == kNew;
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(store->getDevice(kNew).name, "Zwave Device");
  EXPECT_EQ(store->getDevice(kNew).home_id, kHome);
  EXPECT_EQ(view->statusText(), " The device is being bound. ");
  ready(kNew + 1);  // not the node this screen added
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_DEVICE_LIST).empty());
  ready(kNew);
  auto asked = scope.link.of(FRAME_CMD_ZWAVE_DEVICE_LIST);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, kServer);
  EXPECT_EQ(asked[0].json()["deviceId"].asInt(), kNew);
  record(kNew + 1, 0x08);  // another device's record
  EXPECT_EQ(setup(), nullptr);
  record(kNew, 0x08);  // thermostat: one category
  ASSERT_NE(setup(), nullptr);
  EXPECT_FALSE(setup()->isAlarmSensor());
  // The store keeps the device though the server still marked it as being added.
  EXPECT_TRUE(store->hasDevice(kNew));
  EXPECT_FALSE(store->getDevice(kNew).isAddingNode);
  EXPECT_EQ(stops(), 0u);  // the inclusion completed: nothing to stop
}

TEST_F(ZWaveInclusion, SeveralCategoriesAreOfferedByName) {
  ZWaveAddDevice* view = enter();
  progress(4);
  progress(7);
  nodeAdded(kNew);
  ready(kNew);
  record(kNew, 0x10);
  ASSERT_TRUE(view->onRecommendPage());
  EXPECT_TRUE(shows("RECOMMEND"));
  EXPECT_TRUE(shows("On Off Switch"));
  EXPECT_TRUE(shows("On Off Light"));
  EXPECT_EQ(harness.findAnywhere("back"), nullptr);
  EXPECT_FALSE(view->isScheduled(ZWaveAddDevice::kTimeoutKey));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("category1")));
  harness.step();
  ASSERT_NE(setup(), nullptr);
  // Light: the setup saves icon 3, models [3].
  setup()->getNameRow()->setValue("Lamp");
  setup()->save();
  auto saved = scope.link.of(FRAME_CMD_ZWAVE_SAVE_DEVICE);
  ASSERT_EQ(saved.size(), 1u);
  Json::Value config = stringToJson(saved[0].json()["customConfig"].asString());
  EXPECT_EQ(config["icon"].asInt(), 3);
  EXPECT_EQ(jsonToString(config["models"]), "[3]\n");
}

TEST_F(ZWaveInclusion, TheHubsSuggestionsWinOverTheTable) {
  enter();
  progress(4);
  progress(7);
  nodeAdded(kNew);
  Json::Value ui;
  ui["product"] = categories({{"Garage Door", 9}});
  ui["generic"] = categories({{"A", 1}, {"B", 3}});
  ready(kNew, ui);
  record(kNew, 0x10);
  EXPECT_FALSE(shows("RECOMMEND"));
  ASSERT_NE(setup(), nullptr);
}

TEST_F(ZWaveInclusion, ADeviceChangedReportArmsTheChoiceForTheNewNodeOnly) {
  enter();
  progress(4);
  progress(7);
  nodeAdded(kNew);
  deliver(kServer, 0x90, 0, R"({"type":6,"deviceId":3})");  // another device changed
  record(3, 0x08);
  EXPECT_EQ(setup(), nullptr);
  record(kNew, 0x08);  // the store's refresh of the new node without a ready report
  EXPECT_EQ(setup(), nullptr);
  deliver(kServer, 0x90, 0, R"({"type":6,"deviceId":70})");
  record(kNew, 0x08);
  EXPECT_NE(setup(), nullptr);
}

TEST_F(ZWaveInclusion, AServerWithoutTheRecordIsAFailure) {
  ZWaveAddDevice* view = enter();
  progress(4);
  progress(7);
  nodeAdded(kNew);
  ready(kNew);
  record(kNew, 0, false);
  EXPECT_EQ(setup(), nullptr);
  EXPECT_EQ(view->getStep(), 4);
  EXPECT_FALSE(view->onRecommendPage());
}

TEST_F(ZWaveInclusion, EveryWaitEnds) {
  struct Case {
    const char* name;
    std::vector<int> states;
    bool added;
    float seconds;
  } cases[] = {{"started", {}, false, ZWaveAddDevice::kWaitTimeout},
               {"press", {4}, false, ZWaveAddDevice::kWaitTimeout},
               {"adding", {4, 7}, false, ZWaveAddDevice::kAddTimeout},
               {"added without done", {4}, true, ZWaveAddDevice::kAddTimeout}};
  for (const Case& c : cases) {
    PopListView::removeFromScene();
    enter();
    for (int s : c.states) progress(s);
    if (c.added) nodeAdded(kNew);
    harness.advance(c.seconds - 1);
    EXPECT_EQ(boxes(), 0) << c.name;
    harness.advance(2);
    EXPECT_TRUE(shows("Add device timeout, please try again!")) << c.name;
    EXPECT_EQ(stops(), 1u) << c.name;
    // Closing the box goes back to the controller menu.
    ASSERT_TRUE(closeMessage()) << c.name;
    EXPECT_NE(harness.findAnywhere(ZWaveControllerSettings::kViewName), nullptr) << c.name;
  }
}

TEST_F(ZWaveInclusion, AfterTheTimeOutALateRecordOpensNothing) {
  // The record and the ready report come after 519 showed: the page stays,
  // and closing the box leads to the controller menu with the box's word.
  for (bool readyFirst : {true, false}) {
    SCOPED_TRACE(readyFirst ? "ready before the time-out" : "ready after it");
    PopListView::removeFromScene();
    enter();
    progress(4);
    progress(7);
    nodeAdded(kNew);
    if (readyFirst) ready(kNew);
    harness.advance(ZWaveAddDevice::kAddTimeout + 1);
    ASSERT_TRUE(shows("Add device timeout, please try again!"));
    if (!readyFirst) ready(kNew);
    record(kNew, 0x08);  // one category: would open the setup at once
    EXPECT_EQ(setup(), nullptr);
    ASSERT_TRUE(closeMessage());
    EXPECT_NE(harness.findAnywhere(ZWaveControllerSettings::kViewName), nullptr);
    EXPECT_EQ(setup(), nullptr);
  }
}

TEST_F(ZWaveInclusion, LeavingAnyWayStopsTheHub) {
  struct Case {
    const char* name;
    bool started;
    std::vector<int> states;
  } cases[] = {{"before the answer", false, {}}, {"waiting", true, {}}, {"press", true, {4}},
               {"adding", true, {4, 7}}, {"failed", true, {8}}};
  for (const Case& c : cases) {
    enter(c.started);
    for (int s : c.states) progress(s);
    viewer->setMainContent(cocos2d::ui::Layout::create(), "other", "other", false);  // the side menu
    ASSERT_EQ(stops(), 1u) << c.name;
    EXPECT_EQ(scope.link.of(FRAME_CMD_ZWAVE_STOP_COMMAND)[0].target, kHub);
  }
  ZWaveAddDevice* view = enter(false);
  view->onBack(nullptr);
  harness.step();
  EXPECT_EQ(stops(), 1u);
  EXPECT_NE(harness.findAnywhere(ZWaveControllerSettings::kViewName), nullptr);
}

TEST_F(ZWaveInclusion, RefusedStart) {
  ZWaveAddDevice* view = enter(false);
  deliver(kServer, FRAME_CMD_ZWAVE_ADD_NODE, 1, R"({"status":0})");
  EXPECT_TRUE(shows("may be offline"));
  EXPECT_EQ(view->getStep(), 0);
  PopListView::removeFromScene();
  scope.link.accepting = false;
  enter(false);
  EXPECT_TRUE(shows("Cannot connect to server"));
}
