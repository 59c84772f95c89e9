// Device settings: the rows preselect what is stored, the save carries the
// chosen category and alarm type, and a failed node is removed only after
// this screen's own check said so and the user confirmed.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/ItemPopEditBox.h"
#include "ui/lists/ItemSelectListStd.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveDeviceSettings.h"
#include "zwave/screens/ZWaveDeviceView.h"

using namespace zwavetest;

namespace {

// A test shapes the stored device, opens the screen with enter(), then plays server and hub
// through deliver() and progress(). The stored values come first because the rows take their start
// from them.
class ZWaveSettings : public ZWaveViewerTest {
 protected:
  ZWaveDeviceSettings* enter(int id) {
    auto* view = show(ZWaveDeviceSettings::create(cocos2d::Size(640, 853), id), ZWaveDeviceSettings::kViewName);
    // Cleared after the screen is shown, so requests sent while it opens are not counted.
    scope.link.sent.clear();
    return view;
  }
  // Writes through references into the store's list, and sets the icon both in the field and in
  // customConfig so the two copies agree. An id the store does not have changes nothing.
  void setStored(int id, int generic, int icon, int sensorType) {
    for (ZWaveDevice& d : store->getDeviceList()) {
      if (d.id != id) continue;
      d.parameters["generic"] = generic;
      d.icon = icon;
      d.customConfig["icon"] = icon;
      d.sensorType = static_cast<uint8_t>(sensorType);
    }
  }
  // customConfig travels as JSON text inside the JSON body, so it is parsed a second time. With no
  // save sent the result is null, whose numbers read as 0 and so match none of the expected
  // values.
  Json::Value savedConfig() const {
    auto sent = scope.link.of(FRAME_CMD_ZWAVE_SAVE_DEVICE);
    if (sent.empty()) return Json::Value();
    return stringToJson(sent.back().json()["customConfig"].asString());
  }
  // The sender is kHub whatever addrId says, so a report about another hub differs in its body
  // alone. As used here, command 6 is the failed-node check (state 10 failed, 9 working) and
  // command 5 the removal (state 8 could not remove).
  void progress(int command, int state, int addrId = kHub) {
    deliver(kHub, 0x90, 0,
            "{\"type\":3,\"addrId\":" + std::to_string(addrId) + ",\"data\":{\"command\":" + std::to_string(command) +
                ",\"commandStata\":" + std::to_string(state) + ",\"commandError\":0}}");
  }
  bool loading() const { return harness.findAnywhere("loading") != nullptr; }
  // Returns false when there is no box or it has no OK button, so a caller can assert on it. Half
  // a second passes after the tap before the caller looks at the outcome.
  bool tapOk() {
    auto* box = harness.findAs<PopListView>(PopListView::kNodeName);
    if (!box) box = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
    if (!box || !box->okButton) return false;
    bool tapped = harness.tap(box->okButton);
    harness.advance(0.5f);
    return tapped;
  }
};

}  // namespace

// Sensor type 2 is saved when the alarm row is hidden: the first case stores 1 and still saves 2,
// while the interior sensor shows the row and keeps its 1. Icon 5 under generic 0x10 shows as
// Other Device and is saved as 99. In the generic 0x20 and 0x08 cases, 100 is appended to the
// models.
TEST_F(ZWaveSettings, RowsStartAtWhatIsStored) {
  struct Case {
    const char* name;
    int generic, icon, sensorType;
    std::string iconShown;
    bool alarmRow;
    int savedIcon;
    const char* savedModels;
    int savedSensorType;
  } cases[] = {
      {"light among switches", 0x10, 3, 1, "On Off Light", false, 3, "[3]", 2},
      {"an icon of no category", 0x10, 5, 0, "Other Device", false, 99, "[99]", 2},
      {"interior sensor", 0x20, 7, 1, "Contact Sensor", true, 7, "[7,100]", 1},
      {"generic class as text", 0x08, 6, 0, "Thermostat", false, 6, "[6,100]", 2},
  };
  for (const Case& c : cases) {
    setStored(kSwitch, c.generic, c.icon, c.sensorType);
    // Has to follow setStored, which writes a number. The hex text must be understood as 8 for
    // Thermostat to be shown and [6,100] to be saved.
    if (std::string(c.name) == "generic class as text")
      for (ZWaveDevice& d : store->getDeviceList())
        if (d.id == kSwitch) d.parameters["generic"] = "0x08";
    ZWaveDeviceSettings* view = enter(kSwitch);
    const auto& options = view->getIconRow()->getOptions();
    ASSERT_FALSE(options.empty()) << c.name;
    EXPECT_EQ(options[view->getIconRow()->getSelectedIndex()], c.iconShown) << c.name;
    EXPECT_EQ(view->alarmTypeShown(), c.alarmRow) << c.name;
    // The row's index is the stored sensor type itself, and it is read only when the row is shown.
    if (c.alarmRow) {
      EXPECT_EQ(view->getAlarmTypeRow()->getSelectedIndex(), c.sensorType) << c.name;
    }
    EXPECT_EQ(view->getNameRow()->getText(), "Device 1");
    view->save();
    Json::Value config = savedConfig();
    EXPECT_EQ(config["icon"].asInt(), c.savedIcon) << c.name;
    // jsonToString ends its text with a newline, so the expected text needs one too.
    EXPECT_EQ(jsonToString(config["models"]), std::string(c.savedModels) + "\n") << c.name;
    EXPECT_EQ(config["sensor_type"].asInt(), c.savedSensorType) << c.name;
    // No reply to the save is delivered, so the wait is taken down by hand before the next case.
    LoadingLayer::hide();
  }
}

TEST_F(ZWaveSettings, SavingNeedsANameAndIsConfirmedOnce) {
  ZWaveDeviceSettings* view = enter(kSwitch);
  view->getNameRow()->setValue("");
  view->save();
  EXPECT_TRUE(shows("Name can't be empty"));
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_SAVE_DEVICE).empty());
  PopListView::removeFromScene();
  view->getNameRow()->setValue("Hall");
  view->save();
  report(kSwitch, 0x25, 0, true);  // does not take the wait down
  EXPECT_TRUE(loading());
  deliver(kServer, FRAME_CMD_ZWAVE_SAVE_DEVICE, 1,
          R"({"status":1,"deviceId":1,"name":"Hall","customConfig":"{\"icon\":3,\"models\":[3],\"sensor_type\":2}"})");
  EXPECT_FALSE(loading());
  EXPECT_TRUE(shows("Saved successfully!"));
  EXPECT_EQ(store->getDevice(kSwitch).name, "Hall");
  EXPECT_EQ(store->getDevice(kSwitch).icon, 3);
  // Closing the message leads back to the device screen; a report arriving there must not bring up
  // another box.
  ASSERT_TRUE(closeMessage());
  EXPECT_NE(harness.findAnywhere("ZWaveDeviceView"), nullptr);
  EXPECT_EQ(GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(), ZWaveDeviceView::kSettingsViewName);
  report(kSwitch, 0x25, 0, false);
  EXPECT_EQ(boxes(), 0);
}

TEST_F(ZWaveSettings, AFailedNodeIsRemovedOnlyWhenAskedAndConfirmed) {
  // A verdict nobody here asked for removes nothing.
  enter(kSwitch);
  progress(6, 10);
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_REMOVE_FAILED).empty());
  EXPECT_EQ(boxes(), 0);

  ZWaveDeviceSettings* view = enter(kSwitch);
  view->checkFailedNode();
  auto check = scope.link.of(FRAME_CMD_ZWAVE_CHECK_FAILED);
  ASSERT_EQ(check.size(), 1u);
  EXPECT_EQ(check[0].target, kHub);
  // Hub commands name the node, not the device: device 1 sits on node 2.
  EXPECT_EQ(check[0].json()["nodeId"].asInt(), kSwitch + 1);
  // Status 1 only acknowledges the request; the wait lasts until the type 3 report brings the
  // verdict.
  deliver(kHub, FRAME_CMD_ZWAVE_CHECK_FAILED, 1, R"({"status":1})");
  EXPECT_TRUE(loading());
  progress(6, 10, kHub + 1);  // another hub's verdict
  EXPECT_TRUE(loading());
  EXPECT_EQ(boxes(), 0);
  progress(6, 10);
  EXPECT_FALSE(loading());
  EXPECT_TRUE(shows(ZWaveDeviceSettings::kFailedConfirm));
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_REMOVE_FAILED).empty());
  ASSERT_TRUE(tapOk());
  auto removal = scope.link.of(FRAME_CMD_ZWAVE_REMOVE_FAILED);
  ASSERT_EQ(removal.size(), 1u);
  EXPECT_EQ(removal[0].target, kHub);
  EXPECT_EQ(removal[0].json()["nodeId"].asInt(), kSwitch + 1);
  EXPECT_TRUE(loading());
  // The hub could not remove it: told, and the wait ends.
  progress(5, 8);
  EXPECT_FALSE(loading());
  EXPECT_TRUE(shows("Delete failed, please try again."));
}

TEST_F(ZWaveSettings, AWorkingNodeStays) {
  ZWaveDeviceSettings* view = enter(kSwitch);
  view->checkFailedNode();
  // The verdict is taken even though the hub's reply to the request has not come.
  progress(6, 9);
  EXPECT_FALSE(loading());
  EXPECT_TRUE(shows("The device is working properly and cannot be deleted"));
  EXPECT_TRUE(scope.link.of(FRAME_CMD_ZWAVE_REMOVE_FAILED).empty());
  // Takes away the first answer's box, so the text found below comes from the second check.
  PopListView::removeFromScene();
  view->checkFailedNode();
  deliver(kHub, FRAME_CMD_ZWAVE_CHECK_FAILED, 1, R"({"status":0})");
  EXPECT_FALSE(loading());
  EXPECT_TRUE(shows("Cannot connect to server"));
}

// A discovery started in the controller menu and answered while this screen
// shows: its overlay goes and the answer is told.
TEST_F(ZWaveSettings, ADiscoveryAnsweredHereEndsItsOverlay) {
  struct Case {
    const char* reply;
    const char* told;
  };
  const Case cases[] = {{R"({"status":1})", "Operation is successful!"},
                        {R"({"status":0})", "Your Camera/Z-Wave controller may be offline!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    enter(kSwitch);
    // Plays the overlay the controller menu left up; nothing on this screen opened it.
    LoadingLayer::show(false, true, 120);
    ASSERT_TRUE(loading());
    deliver(kHub, FRAME_CMD_ZWAVE_DISCOVERY, 1, c.reply);
    EXPECT_FALSE(loading());
    EXPECT_TRUE(shows(c.told));
    PopListView::removeFromScene();
  }
}

TEST_F(ZWaveSettings, TheDeviceScreenOpensTheSettingsAndTakesALateSave) {
  auto* view = ZWaveDeviceView::create(cocos2d::Size(640, 853), kSwitch);
  viewer->setMainContent(view, "ZWaveDevice", "ZWaveDevice", false);
  harness.step();
  // Neither save answer is what this screen waits for: the late name is stored, but no box opens
  // and the overlay stays.
  deliver(kServer, FRAME_CMD_ZWAVE_SAVE_DEVICE, 1,
          R"({"status":1,"deviceId":2,"name":"Other","customConfig":"{\"icon\":4,\"models\":[4]}"})");
  deliver(kServer, FRAME_CMD_ZWAVE_SAVE_DEVICE, 1,
          R"({"status":1,"deviceId":1,"name":"Late","customConfig":"{\"icon\":3,\"models\":[3]}"})");
  EXPECT_EQ(store->getDevice(kSwitch).name, "Late");
  EXPECT_EQ(boxes(), 0);
  EXPECT_TRUE(loading());  // still waiting for its own answer
  Json::Value fresh;
  fresh["status"] = 1;
  fresh["deviceInfoList"] = true;
  fresh["deviceId"] = kSwitch;
  // Carries the late name as well, so the fresh copy does not put an older one back before the
  // settings open.
  fresh["deviceList"].append(deviceObject(kSwitch, kSwitch + 1, {3}, 3, {{1, 0x25, 0, true}}, "Late"));
  deliver(kServer, FRAME_CMD_ZWAVE_DEVICE_LIST, 1, jsonToString(fresh));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("settings")));
  harness.step();
  auto* settings = dynamic_cast<ZWaveDeviceSettings*>(harness.findAnywhere(ZWaveDeviceSettings::kViewName));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->getNameRow()->getText(), "Late");
  settings->onBack(nullptr);
  harness.step();
  EXPECT_NE(harness.findAnywhere("ZWaveDeviceView"), nullptr);
  EXPECT_EQ(GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(), ZWaveDeviceView::kSettingsViewName);
}

TEST_F(ZWaveSettings, OnlyItsOwnDeviceIsDeletedHere) {
  enter(kSwitch);
  // The report about device 2 leaves that device in the store and opens no box; the same report
  // about device 1 removes it and tells the user.
  deliver(kHub, 0x90, 0, R"({"type":5,"deviceId":2,"name":"Device 2"})");
  EXPECT_TRUE(store->hasDevice(kDimmer));
  EXPECT_EQ(boxes(), 0);
  deliver(kHub, 0x90, 0, R"({"type":5,"deviceId":1,"name":"Device 1"})");
  EXPECT_FALSE(store->hasDevice(kSwitch));
  EXPECT_TRUE(shows("The zwave Device(Device 1) has been deleted"));
}

TEST_F(ZWaveSettings, TheConfigurationRowOpensTheEditor) {
  enter(kSwitch);
  cocos2d::Node* row = harness.findAnywhere("m_Configuration");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(harness.tap(row->getChildByName("open")));
  harness.step();
  EXPECT_NE(harness.findAnywhere("ZWaveDeviceSetConfiguration"), nullptr);
  // A device without a known product: told, and back to its settings.
  EXPECT_TRUE(shows("This configuration cannot be set."));
  ASSERT_TRUE(closeMessage());
  EXPECT_NE(harness.findAnywhere(ZWaveDeviceSettings::kViewName), nullptr);
}
