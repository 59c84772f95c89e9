// No reply or hub report can crash a Z-Wave screen or leave it deaf: each
// screen, with the store listening before it as at start-up, gets its
// recorded frames with every value swapped for each other kind of JSON
// value and for edge numbers (inside the devices' parameter texts too);
// the user then uses its panels, and its back button must still answer. A
// screen joins with one row of the table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/FrameCmd.h"
#include "support/TypeSwap.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/icons/ZWaveIconSwitch.h"
#include "zwave/icons/ZWaveMainIcon.h"
#include "zwave/screens/ZWaveAddDevice.h"
#include "zwave/screens/ZWaveAddDeviceSetting.h"
#include "zwave/screens/ZWaveControllerList.h"
#include "zwave/screens/ZWaveControllerSettings.h"
#include "zwave/screens/ZWaveDeviceEventListScene.h"
#include "zwave/screens/ZWaveDeviceSetConfiguration.h"
#include "zwave/screens/ZWaveDeviceSettings.h"
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/screens/ZWaveRemoveDevice.h"

using namespace zwavetest;
using testsupport::RecordedFrame;
using testsupport::TypeSwapRow;

namespace {

// The thermostat's device id. Its node id is one higher, and the value reports below have to use
// that node id to reach it.
constexpr int kSwapThermostat = 20;
const cocos2d::Size kSize(640, 853);

// The parameter is an index into kRows. The rows' lambdas are no members of this class, so the
// helpers they need from the protected fixture (open, scenes, sent and the thermostat's record)
// are public here.
class ZWaveTypeSwap : public ZWaveViewerTest, public ::testing::WithParamInterface<size_t> {
 public:
  // Brings the surroundings back to a known state and then shows the screen. The caller's create
  // runs before this body, because it is an argument; a row whose screen needs extra data at
  // creation must store that data before it calls open, as the configuration editor does.
  template <class Screen>
  Screen* open(Screen* screen, const char* name) {
    testsupport::useStandInHome();
    // A list left open by an earlier pass would otherwise still lie over the new screen.
    PopListView::removeFromScene();
    // The store hears every frame before any screen, as at start-up.
    abm::EventCustonListenerManager::getInstance()->removeListener(store);
    // Removing the store first keeps it registered once however often a row opens its screen.
    abm::EventCustonListenerManager::getInstance()->addListener(store);
    addThermostat();
    return show(screen, name);
  }
  testsupport::SceneHarness& scenes() { return harness; }
  // Number of frames with this command sent over the link so far. Callers compare two readings,
  // since the count also holds what earlier passes sent.
  size_t sent(uint8_t cmd) const { return scope.link.of(cmd).size(); }

 protected:
  // The listener manager and the home factory outlive a single test, so both are cleared before
  // the base fixture takes its own state down.
  void TearDown() override {
    abm::EventCustonListenerManager::getInstance()->removeListener(store);
    GlobalMethod::setHomeFactory(nullptr);
    ZWaveViewerTest::TearDown();
  }
  // A thermostat whose set points carry a range and whose modes are listed.
  void addThermostat() { store->parseDevice(kSwapThermostat, thermostatObject()); }

 public:
  // The record of the thermostat, used both to fill the store and as the body of a device list
  // reply. The entries give the set points only values; ranges and mode lists are added afterwards
  // by editing the parameters.
  static Json::Value thermostatObject() {
    Json::Value d = deviceObject(kSwapThermostat, kSwapThermostat + 1, {6, 100}, 6,
                                 {{1, 0x31, 1, 21.5}, {1, 0x43, 1, 20}, {1, 0x43, 2, 76}, {1, 0x80, 0, 90}});
    // The parameters travel as JSON text inside the record, so they are parsed into a separate
    // value, changed there and written back at the end.
    Json::Value p = stringToJson(d["parameters"].asString());
    // The path below "classes" is instance, class, index, with the class in decimal: the entry {1,
    // 0x43, 1, 20} is found at "1", "67", "1".
    Json::Value& c = p["classes"]["1"];
    // The range surrounds the set point of 20 and the 22 that the row's report brings.
    c["67"]["1"]["min"] = 10;
    c["67"]["1"]["max"] = 30;
    c["67"]["1"]["units"] = "C";
    // Classes 64 and 68 are not among the entries above; the assignments create them. Their
    // "items" are the choices the mode and fan mode lists offer.
    c["64"]["0"]["type"] = 4;
    c["64"]["0"]["value"] = "Heat";
    for (const char* mode : {"Off", "Heat", "Cool"}) c["64"]["0"]["items"].append(mode);
    c["68"]["0"]["type"] = 4;
    c["68"]["0"]["value"] = "Auto Low";
    for (const char* mode : {"Auto Low", "On Low"}) c["68"]["0"]["items"].append(mode);
    // Without this the record would keep the old text and lose every change made to p.
    d["parameters"] = jsonToString(p);
    return d;
  }
};

// Shorthands for the frames a screen receives. Those from the server have type 1 throughout; for
// the hub the rows pass 0 with a report and 1 with the reply to a command.
RecordedFrame server(uint8_t cmd, const std::string& body) { return {kServer, cmd, 1, body}; }
RecordedFrame hub(uint8_t cmd, uint8_t type, const std::string& body) { return {kHub, cmd, type, body}; }

// A device list reply that holds a single device, as the device screens and the inclusion expect
// it.
std::string deviceReply(const Json::Value& device, int id) {
  Json::Value r;
  r["status"] = 1;
  r["deviceInfoList"] = true;
  r["deviceId"] = id;
  r["deviceList"].append(device);
  return jsonToString(r);
}

// The reply to saving a device. customConfig is JSON text within JSON, and the raw string keeps
// the backslashes so that the inner quotes stay escaped in the body.
const char* const kLockSaved =
    R"({"status":1,"deviceId":5,"name":"Front","customConfig":"{\"icon\":5,\"models\":[5,100],\"sensor_type\":2}"})";

// One screen under test. The name becomes part of the test's name, so it must be unique and made
// of letters and digits. make runs inside the test, because its lambdas hold a reference to the
// fixture.
struct Row {
  const char* name;
  std::function<TypeSwapRow(ZWaveTypeSwap&)> make;
};

// Each row gives a label, how to open the screen, the frames it receives in order and what the
// user then does with it; an empty last part means that no panel is used. A new row needs no
// further registration, since the tests are generated from the size of this array.
const Row kRows[] = {
    {"DeviceViewLock",
     [](ZWaveTypeSwap& t) {
       // The record starts with alarm value 22 and the report that follows brings 23, so the
       // unswapped frames change the state too.
       Json::Value lock = deviceObject(kLock, kLock + 1, {5, 100}, 5, {{1, 0x62, 0, true}, {1, 0x71, 9, 22}, {1, 0x80, 0, 90}});
       return TypeSwapRow{
           "device screen (lock)",
           [&t] { return t.open(ZWaveDeviceView::create(kSize, kLock), "ZWaveDevice"); },
           {server(FRAME_CMD_ZWAVE_DEVICE_LIST, deviceReply(lock, kLock)),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, valueReport(kHub, kHome, kLock + 1, 1, 0x71, 9, 23)),
            hub(FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":1})"), server(FRAME_CMD_ZWAVE_SAVE_DEVICE, kLockSaved)},
           [&t](cocos2d::Node* s) { testsupport::tapEach(t.scenes(), s, {"lock", "unlock"}); }};
     }},
    {"DeviceViewThermostat",
     [](ZWaveTypeSwap& t) {
       return TypeSwapRow{
           "device screen (thermostat)",
           [&t] { return t.open(ZWaveDeviceView::create(kSize, kSwapThermostat), "ZWaveDevice"); },
           {server(FRAME_CMD_ZWAVE_DEVICE_LIST, deviceReply(ZWaveTypeSwap::thermostatObject(), kSwapThermostat)),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, valueReport(kHub, kHome, kSwapThermostat + 1, 1, 0x43, 1, 22))},
           [&t](cocos2d::Node* s) {
             // Plus and minus work on the set point, so they also meet a swapped value, minimum or
             // maximum.
             testsupport::tapEach(t.scenes(), s, {"plus", "minus"});
             // These buttons open lists, so an entry has to be picked as well; the list names must
             // match those the panels give their lists.
             testsupport::tapEachAndPick(t.scenes(), s, "mode", "ThermostatModeList");
             testsupport::tapEachAndPick(t.scenes(), s, "fanMode", "ThermostatFanModeList");
           }};
     }},
    {"ControllerList",
     [](ZWaveTypeSwap& t) {
       Json::Value reply;
       reply["status"] = 1;
       // The cast stores the home id as an unsigned number.
       reply["controllerList"].append(controllerObject(5, kHub, static_cast<Json::UInt>(kHome), "Hall"));
       return TypeSwapRow{"controller list",
                          [&t] { return t.open(ZWaveControllerList::create(kSize), ZWaveControllerList::kViewName); },
                          {server(FRAME_CMD_ZWAVE_CONTROLLER_LIST, jsonToString(reply))},
                          {}};
     }},
    {"ControllerSettings",
     [](ZWaveTypeSwap& t) {
       return TypeSwapRow{"controller menu",
                          [&t] {
                            // The hub and home ids alone identify the controller here; this row
                            // puts no controller record into the store.
                            return t.open(ZWaveControllerSettings::create(kSize, kHub, kHome),
                                          ZWaveControllerSettings::kViewName);
                          },
                          {server(FRAME_CMD_DEVICE_CHECK, R"({"status":1})"),
                           server(FRAME_CMD_USER_VERIFY_PASSWORD, R"({"status":1,"isVerified":true})")},
                          {}};
     }},
    {"Inclusion",
     [](ZWaveTypeSwap& t) {
       // The report that announces the new device. Its device id 70 and node id 12 have to agree
       // with the record below, or the later device list reply would describe another device.
       Json::Value added;
       added["type"] = 4;
       added["deviceId"] = 70;
       added["accountId"] = 42;
       added["addrId"] = kHub;
       added["hubId"] = 3;
       added["controllerId"] = 5;
       added["data"]["homeId"] = static_cast<Json::UInt>(kHome);
       added["data"]["nodeId"] = 12;
       Json::Value record = deviceObject(70, 12, {99}, 99, {{1, 0x25, 0, false}}, "Zwave Device");
       // As with the thermostat, the parameters are text and have to be parsed, extended and
       // written back.
       Json::Value params = stringToJson(record["parameters"].asString());
       params["generic"] = 0x10;
       params["isAddingNode"] = true;
       record["parameters"] = jsonToString(params);
       const std::string progress = R"({"type":3,"addrId":950,"data":{"command":1,"commandStata":%d,"commandError":0}})";
       // Puts a state number in place of the "%d" by plain text replacement, so state(4) yields
       // "commandStata":4. The copy in text leaves the template whole for the next call.
       auto state = [progress](int s) {
         std::string text = progress;
         text.replace(text.find("%d"), 2, std::to_string(s));
         return text;
       };
       // The frames follow the course of an inclusion: the reply to the command, two progress
       // states, the new device, its possible categories and finally its record. The order
       // matters, as the later ones refer to device 70, which the fourth frame introduces.
       return TypeSwapRow{
           "inclusion",
           [&t] { return t.open(ZWaveAddDevice::create(kSize, kHub, kHome), ZWaveAddDevice::kViewName); },
           {hub(FRAME_CMD_ZWAVE_ADD_NODE, 1, R"({"status":1})"), hub(FRAME_CMD_ZWAVE_REPORT, 0, state(4)),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, state(7)), hub(FRAME_CMD_ZWAVE_REPORT, 0, jsonToString(added)),
            hub(FRAME_CMD_ZWAVE_REPORT, 0,
                R"({"type":7,"deviceId":70,"ui":{"product":[],"specific":[],"generic":[{"name":"On Off Switch","icon":1,"models":[1]}]}})"),
            server(FRAME_CMD_ZWAVE_DEVICE_LIST, deviceReply(record, 70))},
           [&t](cocos2d::Node* s) { testsupport::tapEach(t.scenes(), s, {"category0"}); }};
     }},
    {"Exclusion",
     [](ZWaveTypeSwap& t) {
       // The progress report has the same shape as in the inclusion but carries command 4 instead
       // of 1, and the run ends with a report that names the device.
       return TypeSwapRow{
           "exclusion",
           [&t] { return t.open(ZWaveRemoveDevice::create(kSize, kHub, kHome), ZWaveRemoveDevice::kViewName); },
           {hub(FRAME_CMD_ZWAVE_REMOVE_NODE, 1, R"({"status":1})"),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, R"({"type":3,"addrId":950,"data":{"command":4,"commandStata":4,"commandError":0}})"),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, R"({"type":5,"deviceId":1,"name":"Device 1"})")},
           {}};
     }},
    {"DeviceSettings",
     [](ZWaveTypeSwap& t) {
       // Two courses share this row: saving the settings, and checking for a failed node, which
       // goes on with a progress report for command 6 and ends with a type 5 report.
       return TypeSwapRow{
           "device settings",
           [&t] { return t.open(ZWaveDeviceSettings::create(kSize, kLock), ZWaveDeviceSettings::kViewName); },
           {server(FRAME_CMD_ZWAVE_SAVE_DEVICE, kLockSaved), hub(FRAME_CMD_ZWAVE_CHECK_FAILED, 1, R"({"status":1})"),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, R"({"type":3,"addrId":950,"data":{"command":6,"commandStata":9,"commandError":0}})"),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, R"({"type":5,"deviceId":5,"name":"Device 5"})")},
           {}};
     }},
    {"NewDeviceSetup",
     [](ZWaveTypeSwap& t) {
       return TypeSwapRow{
           "new-device setup",
           [&t] {
             ZWaveCategory lock;
             // The same icon and models as in the saved reply above, so an unswapped reply fits
             // the category offered here.
             lock.icon = 5;
             lock.models = {5, 100};
             return t.open(ZWaveAddDeviceSetting::create(kSize, kLock, kHub, kHome, {0x40}, {lock}),
                           ZWaveAddDeviceSetting::kViewName);
           },
           {server(FRAME_CMD_ZWAVE_SAVE_DEVICE, kLockSaved),
            hub(FRAME_CMD_ZWAVE_REPORT, 0, R"({"type":5,"deviceId":5,"name":"Device 5"})")},
           {},
           125,
           // The setup has no way back: Done must still save (or say why not).
           [&t](cocos2d::Node* s) {
             // Read before the tap, because earlier passes may already have sent a save; only a
             // higher count afterwards proves that this tap did.
             size_t before = t.sent(FRAME_CMD_ZWAVE_SAVE_DEVICE);
             testsupport::tapEach(t.scenes(), s, {"done"});
             // Either result counts as an answer: a save frame went out, or a pop-up list is on
             // show.
             return t.sent(FRAME_CMD_ZWAVE_SAVE_DEVICE) > before ||
                    t.scenes().findAnywhere(PopListView::kNodeName) != nullptr;
           }};
     }},
    {"DeviceEvents",
     [](ZWaveTypeSwap& t) {
       Json::Value page;
       page["date"] = testsupport::dayText(0);
       Json::Value e;
       e["id"] = 9;
       e["object_id"] = 11;
       e["name"] = "Front Door unlocked";
       e["type"] = "zwave";
       // This time is in seconds while expired_time below is in milliseconds. In the same unit the
       // file expires 100000 seconds after the event.
       e["unixTimeStamp"] = Json::Int64(1704400000);
       // Again JSON text inside JSON, so it has an inner layer of values of its own.
       e["extra"] = R"({"files":[{"expired_time":1704500000000}]})";
       page["eventList"].append(e);
       return TypeSwapRow{"device events",
                          [&t] {
                            return t.open(ZWaveDeviceEventListScene::create(kSize, kLock),
                                          ZWaveDeviceEventListScene::kViewName);
                          },
                          {server(FRAME_CMD_EVENT_GET_LIST, jsonToString(page))},
                          {}};
     }},
    {"ConfigurationEditor",
     [](ZWaveTypeSwap& t) {
       // A multisensor whose product file the configuration data has.
       return TypeSwapRow{
           "configuration editor",
           [&t] {
             // Class 112 is 0x70, and the three entries are configuration parameters 2, 3 and 5:
             // two with texts as values and one with a number.
             Json::Value d = deviceObject(40, 41, {8}, 8,
                                          {{1, 112, 2, "Disable", 4}, {1, 112, 3, 240, 2}, {1, 112, 5, "Sensor Report", 4}});
             Json::Value params = stringToJson(d["parameters"].asString());
             // The three ids are hexadecimal texts, not numbers, and together they select the
             // product file.
             params["manufacturerId"] = "0x0086";
             params["productType"] = "0x0002";
             params["productId"] = "0x0064";
             d["parameters"] = jsonToString(params);
             // Has to come before create in the next statement, so that the screen finds device 40
             // in the store when it is built.
             ZWaveData::getInstance()->parseDevice(40, d);
             return t.open(ZWaveDeviceSetConfiguration::create(kSize, 40), ZWaveDeviceSetConfiguration::kViewName);
           },
           {hub(FRAME_CMD_ZWAVE_REPORT, 0, valueReport(kHub, kHome, 41, 1, 112, 3, 300)),
            hub(FRAME_CMD_ZWAVE_SET_VALUE, 1, R"({"status":1})")},
           {}};
     }},
};

TEST_P(ZWaveTypeSwap, NoFrameCrashesTheScreenOrLeavesItDeaf) {
  // make is called only here, with the live fixture, so the frames and lambdas are built anew for
  // each test.
  testsupport::runTypeSwaps(harness, kRows[GetParam()].make(*this));
}

// The range follows the array's size, and the last argument names each test after its row instead
// of its index.
INSTANTIATE_TEST_SUITE_P(Screens, ZWaveTypeSwap, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kRows[info.param].name); });

}  // namespace

namespace {

// The home's Z-Wave buttons, one of each kind, read the hub's value reports
// themselves.
class ZWaveHomeButtons : public ZWaveScreenTest {};

}  // namespace

// Every kind of home button takes each report of its class with every value
// swapped (the root, "data" and its members), and afterwards the buttons
// still follow a well-formed report.
TEST_F(ZWaveHomeButtons, NoReportCrashesAButtonOrLeavesItDeaf) {
  // Devices 20 to 23 add kinds of button to those of the devices the fixture brings. They must be
  // stored before the icons are created below.
  add(20, {6}, 6, {{1, 0x31, 1, 21.5}, {1, 0x43, 1, 20}});
  add(21, {7}, 7, {{1, 0x71, 6, 22}});
  add(22, {8}, 8, {{1, 0x30, 0, false}});
  add(23, {98}, 98, {{1, 0x25, 0, true}});
  cocos2d::Node* stage = cocos2d::Node::create();
  harness.runNode(stage);
  for (cocos2d::ui::Widget* icon : ZWaveMainIcon::createAllDeviceIcons()) stage->addChild(icon);
  // A second button for the same switch, kept by pointer so that its picture can be read. The cast
  // fails if the store yields another kind of button for this device.
  auto* probe = dynamic_cast<ZWaveIconSwitch*>(ZWaveMainIcon::createDeviceIcon(kSwitch));
  ASSERT_NE(probe, nullptr);
  stage->addChild(probe);
  harness.step();
  // The state flips on each call, so the expected picture always differs from the one the previous
  // check demanded. A button that no longer listens therefore cannot pass by keeping its old
  // picture.
  bool on = false;
  auto answers = [&] {
    on = !on;
    report(kSwitch, 0x25, 0, on);
    return probe->shownImage() == (on ? "main_icon_switch_on.png" : "main_icon_switch_off.png");
  };
  // The value is a Json::Value so that one table can hold booleans, whole numbers and fractions.
  struct Report {
    int id, classId, index;
    Json::Value value;
  };
  const Report reports[] = {
      {kSwitch, 0x25, 0, true},  {kDimmer, 0x26, 0, 50}, {kLock, 0x62, 0, false}, {kLock, 0x71, 9, 22},
      {20, 0x31, 1, 18.5},       {20, 0x43, 1, 22},     {21, 0x71, 6, 23},        {22, 0x30, 0, true},
      {kGarage, 0x25, 0, false}, {kLock, 0x80, 0, 10},
  };
  // Each report is swapped on its own. The node id is the device id plus one, and the text with
  // class, index and device tells which report a failure belongs to.
  for (const Report& r : reports) {
    testsupport::runBodySwaps(
        "report " + std::to_string(r.classId) + "/" + std::to_string(r.index) + " of device " + std::to_string(r.id),
        valueReport(kHub, kHome, r.id + 1, 1, r.classId, r.index, r.value),
        [&](const std::string& body) {
          deliver(kHub, FRAME_CMD_ZWAVE_REPORT, 0, body);
          // Lets a second of scene time pass after each body, so that work a button puts off to
          // later frames also runs before the check.
          harness.advance(1.0f);
        },
        answers);
  }
}
