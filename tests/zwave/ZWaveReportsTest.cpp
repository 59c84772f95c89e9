// The store's own handler: login replies, hub reports and list replies.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "zwave/ZWaveFixture.h"
#include "zwave/store/ZWaveData.h"

using namespace zwavetest;

namespace {

// Feeds the store hand-made frames and checks its lists, its value trees and the requests it sends
// back. Each test starts from a successful login that fills the store with one hub and two
// devices: device 1 on node 2 with a switch that is off, and device 2 on node 3 with a dimmer at
// 10. Frames go straight into the store's handler rather than over the bus, so a test can check
// the result on the next line without waiting. Requests the store makes end up in the recording
// link.
class ZWaveReports : public ::testing::Test {
 protected:
  void SetUp() override {
    Json::Value login;
    login["status"] = 1;
    login["zwaveControllerList"].append(controllerObject(5, kHub, static_cast<Json::UInt>(kHome), "Hall"));
    login["zwaveDeviceList"].append(deviceObject(1, 2, {1}, 1, {{1, 0x25, 0, false}}));
    login["zwaveDeviceList"].append(deviceObject(2, 3, {2}, 2, {{1, 0x26, 0, 10}}));
    give(kServer, FRAME_CMD_USER_LOGIN, 1, jsonToString(login));
    // The login makes the store ask for icons and models; dropping those requests lets a test
    // count just what its own frames cause.
    scope.link.sent.clear();
  }

  // The frame lives on the stack for the length of the call. Type 1 is used here for replies and
  // type 0 for reports.
  void give(int sender, uint8_t cmd, uint8_t type, const std::string& body) {
    EventCustonServerFrame f = frame(sender, cmd, type, body);
    store.onServerEvent(&f);
  }
  // Instance is fixed at 1, the one the fixture's entries use. A missing entry reads as null,
  // which compares unequal to false and 0.
  Json::Value value(int id, int classId, int index = 0) const {
    return ZWaveData::readClassValue(store.getDevice(id).parameters, 1, classId, index);
  }

  // Declared before the store, so the recording link exists when the store is built and outlives
  // it.
  LinkScope scope;
  ZWaveData store;
};

}  // namespace

TEST_F(ZWaveReports, LoginFillsTheStoreAndAsksIconsAndModels) {
  EXPECT_EQ(store.getControllerList().size(), 1u);
  EXPECT_EQ(store.getControllerList()[0].home_id, kHome);
  EXPECT_EQ(store.getDeviceList().size(), 2u);

  // A failed login, or one relayed by another device, changes nothing.
  give(kServer, FRAME_CMD_USER_LOGIN, 1, R"({"status":0,"zwaveDeviceList":[]})");
  // This body would empty the device list if it were accepted; the hub as sender is the reason it
  // is not.
  give(kHub, FRAME_CMD_USER_RELOGIN, 1, R"({"status":1,"zwaveDeviceList":[]})");
  EXPECT_EQ(store.getDeviceList().size(), 2u);
  EXPECT_TRUE(scope.link.sent.empty());

  // The same body from the server does apply: an empty list in a successful login replaces the old
  // devices, and a fresh round of icon and model requests follows.
  give(kServer, FRAME_CMD_USER_RELOGIN, 1, R"({"status":1,"zwaveDeviceList":[]})");
  EXPECT_TRUE(store.getDeviceList().empty());
  ASSERT_EQ(scope.link.sent.size(), 2u);
  EXPECT_EQ(scope.link.sent[0].cmd, FRAME_CMD_ZWAVE_ICON_LIST);
  EXPECT_EQ(scope.link.sent[1].cmd, FRAME_CMD_ZWAVE_MODEL_LIST);
  EXPECT_EQ(scope.link.sent[0].body, "{}");
  EXPECT_EQ(scope.link.sent[0].target, -1);
  EXPECT_EQ(scope.link.sent[0].mode, 0xFE);
}

// The rows run in order on one store. The first turns the switch on, and the rows to be refused
// carry false, so a report applied by mistake would flip the expected true. Class 0x125 has the
// low byte 0x25, so cutting it to eight bits would hit the switch.
TEST_F(ZWaveReports, ValueReportsPatchTheTree) {
  struct Case {
    const char* name;
    std::string body;
    int device, classId;
    Json::Value expected;
  } cases[] = {
      {"matching switch", valueReport(kHub, kHome, 2, 1, 0x25, 0, true), 1, 0x25, true},
      {"missing class is created", valueReport(kHub, kHome, 2, 1, 0x80, 0, 77), 1, 0x80, 77},
      {"other hub", valueReport(kHub + 1, kHome, 2, 1, 0x25, 0, false), 1, 0x25, true},
      {"other home", valueReport(kHub, kHome + 1, 2, 1, 0x25, 0, false), 1, 0x25, true},
      {"other node", valueReport(kHub, kHome, 9, 1, 0x25, 0, false), 1, 0x25, true},
      {"class out of range", valueReport(kHub, kHome, 2, 1, 0x125, 0, false), 1, 0x25, true},
      {"data not an object", R"({"type":2,"addrId":950,"data":[1]})", 1, 0x25, true},
      {"dimmer level", valueReport(kHub, kHome, 3, 1, 0x26, 0, 55), 2, 0x26, 55},
  };
  for (const Case& c : cases) {
    give(kHub, FRAME_CMD_ZWAVE_REPORT, 0, c.body);
    EXPECT_EQ(value(c.device, c.classId), c.expected) << c.name;
  }
  // The whole entry is replaced: one without "type" reads null afterwards.
  give(kServer, FRAME_CMD_ZWAVE_REPORT, 0,
       R"({"type":2,"addrId":950,"data":{"homeId":3785536452,"nodeId":2,"instance":1,"classId":37,"index":0,"value":false}})");
  // The report matches device 1, since class 37 is 0x25, and carries false. Reading null instead
  // of false shows that the "type" of the earlier entry was not merged in.
  EXPECT_TRUE(value(1, 0x25).isNull());
}

TEST_F(ZWaveReports, ReportsFromOutsideTheAccountAreIgnored) {
  give(777, FRAME_CMD_ZWAVE_REPORT, 0, valueReport(kHub, kHome, 2, 1, 0x25, 0, true));
  EXPECT_EQ(value(1, 0x25), false);
  // A type 1 report from the server triggers a device list request, so silence here means the
  // sender was turned away before the type mattered.
  give(777, FRAME_CMD_ZWAVE_REPORT, 0, R"({"type":1})");
  EXPECT_TRUE(scope.link.sent.empty());
}

TEST_F(ZWaveReports, AHubSpeaksOnlyForItsOwnDevices) {
  // A second hub of the account, with a device of its own.
  Json::Value second(Json::arrayValue);
  second.append(controllerObject(6, kHub + 1, static_cast<Json::UInt>(kHome + 1), "Barn"));
  store.parseControllers(second);
  Json::Value barn = deviceObject(5, 2, {1}, 1, {{1, 0x25, 0, false}});
  // deviceObject puts a device on the fixture's hub, so both addresses are overwritten. Barn then
  // shares node 2 with device 1, and just the hub address and home id tell them apart.
  barn["addr_id"] = kHub + 1;
  barn["home_id"] = static_cast<Json::UInt>(kHome + 1);
  store.parseDevice(5, barn);
  ASSERT_EQ(store.getDevice(5).addr_id, kHub + 1);
  struct Case {
    const char* name;
    int sender, addrId;
    uint32_t home;
    int device;
    bool applied;
  } cases[] = {
      {"the other hub naming this one", kHub + 1, kHub, kHome, 1, false},
      {"this hub naming the other", kHub, kHub + 1, kHome + 1, 5, false},
      {"each hub for itself", kHub, kHub, kHome, 1, true},
      {"", kHub + 1, kHub + 1, kHome + 1, 5, true},
      {"the server for either", kServer, kHub, kHome, 1, true},
      {"", kServer, kHub + 1, kHome + 1, 5, true},
  };
  // Each row sends a new number, so a value left by an earlier row cannot pass for this one.
  // Device 1, for example, holds 3 after the third row and must hold 5 after the fifth.
  int level = 0;
  for (const Case& c : cases) {
    ++level;
    give(c.sender, FRAME_CMD_ZWAVE_REPORT, 0, valueReport(c.addrId, c.home, 2, 1, 0x80, 0, level));
    EXPECT_EQ(value(c.device, 0x80) == Json::Value(level), c.applied) << c.name << " " << c.sender << "/" << c.addrId;
  }
}

TEST_F(ZWaveReports, ValueTreesOfTheWrongShapeAreLeftAlone) {
  Json::Value odd = deviceObject(3, 4, {1}, 1, {{1, 0x25, 0, true}});
  // Instance "1" holds a string where an object of classes belongs. A report for that node must
  // neither throw nor replace the string with a new object.
  odd["parameters"] = R"({"classes":{"1":"text"},"generic":16})";
  store.parseDevice(3, odd);
  ASSERT_TRUE(store.hasDevice(3));
  give(kHub, FRAME_CMD_ZWAVE_REPORT, 0, valueReport(kHub, kHome, 4, 1, 0x25, 0, false));
  EXPECT_EQ(store.getDevice(3).parameters["classes"]["1"], "text");
  // Two records of one node (two accounts' views of a hub) are both patched.
  Json::Value twin = deviceObject(4, 2, {1}, 1, {{1, 0x25, 0, false}});
  // Device 4 has the same hub, home and node as device 1, so stopping at the first match would
  // leave one of them stale.
  store.parseDevice(4, twin);
  give(kHub, FRAME_CMD_ZWAVE_REPORT, 0, valueReport(kHub, kHome, 2, 1, 0x25, 0, true));
  EXPECT_EQ(value(1, 0x25), true);
  EXPECT_EQ(value(4, 0x25), true);
}

// Type 1 asks for the whole list, while types 5 and 6 ask for the one device named. A numeric
// string such as "2" is sent on as the number 2; "two" gives no request at all, not a request for
// everything.
TEST_F(ZWaveReports, ListChangesAskForAFreshCopy) {
  struct Case {
    std::string body;
    std::string asked;  // body of the 150 sent, "" for none
  } cases[] = {
      {R"({"type":1})", "{}"},
      {R"({"type":5,"deviceId":2})", R"({"deviceId":2})"},
      {R"({"type":6,"deviceId":"2"})", R"({"deviceId":2})"},
      {R"({"type":6,"deviceId":"two"})", ""},
      {R"({"type":3,"addrId":950,"data":{"command":1}})", ""},
      {R"({"type":4,"deviceId":9})", ""},
      {R"({"type":7,"deviceId":9})", ""},
      {"not json", ""},
  };
  for (const Case& c : cases) {
    scope.link.sent.clear();
    give(kServer, FRAME_CMD_ZWAVE_REPORT, 0, c.body);
    auto asked = scope.link.of(FRAME_CMD_ZWAVE_DEVICE_LIST);
    if (c.asked.empty()) {
      EXPECT_TRUE(asked.empty()) << c.body;
    } else {
      ASSERT_EQ(asked.size(), 1u) << c.body;
      // Compared as parsed JSON, so spacing and member order do not matter.
      EXPECT_EQ(asked[0].json(), stringToJson(c.asked)) << c.body;
    }
  }
  EXPECT_EQ(store.getDeviceList().size(), 2u);  // reports 3, 4 and 7 leave the store
}

TEST_F(ZWaveReports, DeviceListReplies) {
  auto reply = [this](const Json::Value& body) { give(kServer, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, jsonToString(body)); };
  Json::Value one;
  one["status"] = 1;
  // Marks a reply about the single device in deviceId; accountDeviceList further down marks one
  // that replaces the whole list.
  one["deviceInfoList"] = true;
  one["deviceId"] = 2;
  Json::Value renamed = deviceObject(2, 3, {2}, 2, {{1, 0x26, 0, 40}}, "Renamed");
  one["deviceList"].append(renamed);
  reply(one);
  EXPECT_EQ(store.getDevice(2).name, "Renamed");
  EXPECT_EQ(store.getDeviceList()[0].id, 2);  // kept its place

  Json::Value adding = one;
  // The parameters travel as a JSON string inside the record, so the flag has to be added by
  // parsing the string and writing it out again.
  Json::Value p = stringToJson(renamed["parameters"].asString());
  p["isAddingNode"] = true;
  adding["deviceList"][0]["parameters"] = jsonToString(p);
  reply(adding);
  // A record still marked as being added takes a device already in the store out of it.
  EXPECT_FALSE(store.hasDevice(2));

  Json::Value gone = one;
  gone["deviceId"] = 1;
  // For a single-device reply an empty list means that the device no longer exists.
  gone["deviceList"] = Json::Value(Json::arrayValue);
  reply(gone);
  EXPECT_FALSE(store.hasDevice(1));

  Json::Value failed = stringToJson(R"({"status":0,"accountDeviceList":true,"deviceList":[]})");
  // Devices 1 and 2 are gone by now. Without a new one, the store would be empty whether or not
  // the failed reply was obeyed.
  store.parseDevice(5, deviceObject(5, 6, {1}, 1, {{1, 0x25, 0, true}}));
  reply(failed);
  EXPECT_TRUE(store.hasDevice(5));
  reply(stringToJson(R"({"status":1,"accountDeviceList":true,"deviceList":[]})"));
  EXPECT_TRUE(store.getDeviceList().empty());
}

TEST_F(ZWaveReports, ControllerIconAndModelReplies) {
  // A success without a controllerList member is not taken as an empty list, so the hub from the
  // login stays.
  give(kServer, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1, R"({"status":1})");
  EXPECT_EQ(store.getControllerList().size(), 1u);
  give(kServer, FRAME_CMD_ZWAVE_CONTROLLER_LIST, 1,
       R"({"status":1,"controllerList":[{"id":6,"addr_id":951,"home_id":"7","hub_name":"Attic"},{"id":7}]})");
  ASSERT_EQ(store.getControllerList().size(), 2u);
  EXPECT_EQ(store.getController(6).hub_name, "Attic");
  // The home id arrived as the string "7" and is found by the number 7. The entry with nothing but
  // an id counts as a controller too.
  EXPECT_EQ(store.getControllerByHome(7, 951).id, 6);
  give(kServer, FRAME_CMD_ZWAVE_ICON_LIST, 1, R"({"status":1,"icons":[{"id":1,"name":"Switch"},"x"]})");
  EXPECT_EQ(store.getIcon(1).name, "Switch");
  // The bare string "x" in the list is skipped without spoiling the valid icon before it.
  EXPECT_EQ(store.getIconList().size(), 1u);
  give(kServer, FRAME_CMD_ZWAVE_MODEL_LIST, 1, R"({"status":1,"models":[{"id":1,"name":"Switch"}]})");
  EXPECT_EQ(store.getModelDef(1).name, "Switch");
  give(kServer, FRAME_CMD_ZWAVE_ICON_LIST, 1, R"({"status":0,"icons":[]})");
  EXPECT_EQ(store.getIconList().size(), 1u);
}

// Every member of every frame the store reads, given as the wrong JSON type.
TEST_F(ZWaveReports, WrongTypesNeverThrow) {
  // JsonCpp throws when an object is read as a number or a string is indexed by member name, so
  // the store has to check types before each such read.
  const char* bodies[] = {
      R"({"status":"1","zwaveControllerList":{"a":1},"zwaveDeviceList":"x"})",
      R"({"status":1,"zwaveControllerList":[1,"x",[],{"id":{}}],"zwaveDeviceList":[1,{"id":[],"parameters":5}]})",
      R"({"type":"2","addrId":"950","data":{"homeId":{},"nodeId":[],"instance":"x"}})",
      R"({"type":2,"addrId":950,"data":{"homeId":3785536452,"nodeId":2,"instance":-1,"classId":37,"index":0}})",
      R"({"type":[],"deviceId":{}})",
      R"([1,2,3])",
      R"("text")",
  };
  for (const char* body : bodies) {
    EXPECT_NO_THROW(give(kServer, FRAME_CMD_USER_LOGIN, 1, body)) << body;
    EXPECT_NO_THROW(give(kServer, FRAME_CMD_ZWAVE_REPORT, 0, body)) << body;
    for (uint8_t cmd : {FRAME_CMD_ZWAVE_DEVICE_LIST, FRAME_CMD_ZWAVE_CONTROLLER_LIST, FRAME_CMD_ZWAVE_ICON_LIST,
                        FRAME_CMD_ZWAVE_MODEL_LIST})
      EXPECT_NO_THROW(give(kServer, cmd, 1, body)) << body;
  }
}
