// The new-device setup: the configuration it saves (kept members, the
// chosen category, the alarm type), the one completion after the server's
// confirmation, and that only its own reply and its own device's deletion
// act on it.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveAddDeviceSetting.h"
#include "zwave/store/ZWaveJson.h"

using namespace zwavetest;

namespace {

// Fixture that puts the setup screen straight on a bare stage node, with no viewer around it.
// Requests are read back from scope.link and answers are delivered by hand, so each test decides
// which reply arrives, from whom and in what order.
class ZWaveSetup : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    stage = cocos2d::Node::create();
    harness.runNode(stage);
  }
  // Opens a fresh screen for the given device classes and categories. The previous one is removed
  // first, so one test can open several in turn without an earlier screen still on the stage. A
  // stored configuration has to be in place before the save that is meant to keep its members.
  ZWaveAddDeviceSetting* enter(std::vector<int> classes, std::vector<ZWaveCategory> categories, int id = kSwitch) {
    stage->removeAllChildren();
    auto* view = ZWaveAddDeviceSetting::create(cocos2d::Size(640, 853), id, kHub, kHome, classes, categories);
    stage->addChild(view);
    harness.step();
    return view;
  }
  // Changes the records inside the store's own list, hence the reference in the loop. An id
  // without a record changes nothing.
  void setStoredConfig(int id, const std::string& text) {
    for (ZWaveDevice& d : store->getDeviceList())
      if (d.id == id) d.customConfig = stringToJson(text);
  }
  // Reads the configuration of the latest save. It travels as JSON text inside the JSON body, so
  // it is parsed a second time here; with no save sent the result is a null value.
  Json::Value savedConfig() const {
    auto sent = scope.link.of(FRAME_CMD_ZWAVE_SAVE_DEVICE);
    if (sent.empty()) return Json::Value();
    return stringToJson(sent.back().json()["customConfig"].asString());
  }
  // The defaults describe a successful answer from the server; status 0 makes it a refusal, and
  // another sender makes it a relayed one.
  void saveReply(int id, const std::string& name, const std::string& config, int status = 1, int sender = kServer) {
    Json::Value r;
    r["status"] = status;
    r["deviceId"] = id;
    r["name"] = name;
    r["customConfig"] = config;
    deliver(sender, FRAME_CMD_ZWAVE_SAVE_DEVICE, 1, jsonToString(r));
  }
  bool loading() const { return harness.findAnywhere("loading") != nullptr; }
  cocos2d::Node* stage = nullptr;
};

ZWaveCategory category(int icon, std::vector<int> models) {
  ZWaveCategory c;
  c.icon = icon;
  c.models = std::move(models);
  return c;
}

}  // namespace

// A single category replaces the stored icon and models, while other members survive: icon 99 with
// room "hall" and category 3 gives icon 3, models [3], room "hall". With two categories the stored
// icon and models stay. The sensor type is the index picked in the alarm row, or 2 in the cases
// where that row is not shown.
TEST_F(ZWaveSetup, TheSavedConfiguration) {
  struct Case {
    const char* name;
    int generic;
    std::vector<ZWaveCategory> categories;
    const char* stored;  // null: the store has no record of the device
    int pickedAlarmType;  // -1: left as shown
    bool rowShown;
    const char* saved;
  } cases[] = {
      {"switch, one category", 0x10, {category(3, {3})}, R"({"icon":99,"models":[99],"room":"hall"})", -1, false,
       R"({"icon":3,"models":[3],"room":"hall","sensor_type":2})"},
      {"two categories keep the stored ones", 0x10, {category(1, {1}), category(3, {3})},
       R"({"icon":99,"models":[99]})", -1, false, R"({"icon":99,"models":[99],"sensor_type":2})"},
      {"binary sensor at its first type", 0x20, {category(7, {7, 100})}, "{}", -1, true,
       R"({"icon":7,"models":[7,100],"sensor_type":0})"},
      {"binary sensor, interior", 0x20, {category(7, {7, 100})}, "{}", 1, true,
       R"({"icon":7,"models":[7,100],"sensor_type":1})"},
      {"no models stored, none chosen", 0x10, {category(99, {})}, nullptr, -1, false,
       R"({"icon":99,"models":null,"sensor_type":2})"},
      {"an emptied list stays a list", 0x10, {category(99, {})}, R"({"models":[4]})", -1, false,
       R"({"icon":99,"models":[],"sensor_type":2})"},
  };
  for (const Case& c : cases) {
    scope.link.sent.clear();
    // 77 stands for a device the store doesn't know. Its models are saved as null, whereas a
    // stored list that the category empties is saved as [].
    int id = c.stored ? kSwitch : 77;
    if (c.stored) setStoredConfig(kSwitch, c.stored);
    ZWaveAddDeviceSetting* view = enter({c.generic}, c.categories, id);
    EXPECT_EQ(view->alarmTypeShown(), c.rowShown) << c.name;
    if (c.pickedAlarmType >= 0) view->getAlarmTypeRow()->setSelectedIndex(c.pickedAlarmType);
    view->getNameRow()->setValue("Name");
    view->save();
    ASSERT_EQ(scope.link.sent.size(), 1u) << c.name;  // the save only
    EXPECT_EQ(scope.link.sent[0].target, kServer);
    EXPECT_EQ(scope.link.sent[0].json()["deviceId"].asInt(), id);
    // Both sides go through the same parser and writer, so spacing and member order can't fail the
    // comparison, but null and [] still differ.
    EXPECT_EQ(jsonToString(savedConfig()), jsonToString(stringToJson(c.saved))) << c.name;
    // No reply is delivered in this loop, so the loading layer raised by the save has to be taken
    // down before the next case.
    LoadingLayer::hide();
  }
}

TEST_F(ZWaveSetup, ANameIsRequired) {
  ZWaveAddDeviceSetting* view = enter({0x10}, {category(1, {1})});
  view->save();
  EXPECT_TRUE(shows("Name can't be empty"));
  EXPECT_TRUE(scope.link.sent.empty());
}

TEST_F(ZWaveSetup, TheServersConfirmationUpdatesTheStoreOnce) {
  store->getDeviceList().push_back(store->getDevice(kSwitch));  // a second record of the same device
  ZWaveAddDeviceSetting* view = enter({0x20}, {category(7, {7, 100})});
  view->getNameRow()->setValue("Back Door");
  view->save();
  ASSERT_TRUE(loading());
  // Neither a hub report, nor another device's answer, nor a relayed one
  // ends the wait: a second tap would save twice.
  report(kSwitch, 0x25, 0, true);
  saveReply(kDimmer, "x", "{}");
  saveReply(kSwitch, "x", "{}", 1, kHub);
  EXPECT_TRUE(loading());
  EXPECT_FALSE(view->isSaveConfirmed());
  // The answer deliberately differs from what was sent: the alarm row was left at its first type,
  // 0, yet the reply says 1. The checks below therefore prove that the store takes the server's
  // values, not the screen's.
  saveReply(kSwitch, "Back Door", R"({"icon":7,"models":[7,100],"sensor_type":1,"room":"hall"})");
  EXPECT_FALSE(loading());
  EXPECT_TRUE(view->isSaveConfirmed());
  EXPECT_TRUE(shows("Saved successfully!"));
  int records = 0;
  for (const ZWaveDevice& d : store->getDeviceList()) {
    if (d.id != kSwitch) continue;
    ++records;
    EXPECT_EQ(d.name, "Back Door");
    EXPECT_EQ(d.icon, 7);
    EXPECT_EQ(d.models, (std::vector<int>{7, 100}));
    EXPECT_EQ(d.sensorType, 1);
    EXPECT_EQ(zwjson::text(d.customConfig, "room"), "hall");
  }
  // Both records must have been visited; without the count, a loop that matched nothing would
  // pass.
  EXPECT_EQ(records, 2);
  // A later value report does not show the completion again.
  PopListView::removeFromScene();
  report(kSwitch, 0x25, 0, false);
  EXPECT_EQ(boxes(), 0);
}

TEST_F(ZWaveSetup, AFailedSaveCanBeRepeated) {
  ZWaveAddDeviceSetting* view = enter({0x10}, {category(1, {1})});
  view->getNameRow()->setValue("Lamp");
  view->save();
  saveReply(kSwitch, "Lamp", "{}", 0);
  EXPECT_TRUE(shows("may be offline"));
  EXPECT_FALSE(view->isSaveConfirmed());
  PopListView::removeFromScene();
  scope.link.accepting = false;
  // The refused link proves that the screen tries to send again after a failure, since the
  // connection message answers this second attempt.
  view->save();
  EXPECT_TRUE(shows("Cannot connect to server"));
}

TEST_F(ZWaveSetup, OnlyItsOwnDeviceIsDeletedHere) {
  enter({0x10}, {category(1, {1})});
  // The same kind of report as the last one below, but for another device: its record stays and no
  // box appears.
  deliver(kHub, 0x90, 0, R"({"type":5,"deviceId":2,"name":"Device 2"})");
  EXPECT_TRUE(store->hasDevice(kDimmer));
  EXPECT_EQ(boxes(), 0);
  // A failed-node verdict: this screen never asked, so nothing is removed.
  deliver(kHub, 0x90, 0, R"({"type":3,"addrId":950,"data":{"command":6,"commandStata":10,"commandError":0}})");
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_REMOVE_FAILED).empty());
  deliver(kHub, 0x90, 0, R"({"type":5,"deviceId":1,"name":"Device 1"})");
  EXPECT_FALSE(store->hasDevice(kSwitch));
  EXPECT_TRUE(shows("The zwave Device(Device 1) has been deleted"));
}
