// Z-Wave screens headless: the store (on the bus, as start-up makes it)
// filled with one device of each kind on hub kHub, a recording gateway
// link, and frames delivered through the bus as the UI thread's job does.
#pragma once

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "core/bus/EventCustonListenerManager.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "zwave/ZWaveFixture.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/store/ZWaveReport.h"

namespace zwavetest {

// Device ids of the fixture, node = id + 1.
enum : int {
  kSwitch = 1,
  kDimmer = 2,
  kLight = 3,
  kMultiLight = 4,
  kLock = 5,
  kGarage = 6,
  kBasic = 7,
  kBare = 8,  // a switch whose store has no value for its slot
  kBareLock = 9,
};

class ZWaveScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetScreenState();
    ZWaveReport::resetReadLimit();
    ZWaveReport::setClock([this] { return clockSeconds; });
    store = ZWaveData::getInstance();
    store->clear();
    Json::Value controllers(Json::arrayValue);
    controllers.append(controllerObject(5, kHub, static_cast<Json::UInt>(kHome), "Hall"));
    store->parseControllers(controllers);
    add(kSwitch, {1}, 1, {{1, 0x25, 0, false}});
    add(kDimmer, {2}, 2, {{1, 0x26, 0, 30}});
    add(kLight, {3}, 3, {{1, 0x25, 0, true}});
    add(kMultiLight, {4}, 4, {{1, 0x26, 0, 255}});
    add(kLock, {5, 100}, 5, {{1, 0x62, 0, true}, {1, 0x71, 9, 0}});
    add(kGarage, {9}, 9, {{1, 0x25, 0, true}});
    add(kBasic, {99}, 99, {{1, 0x20, 0, 99}});
    add(kBare, {1}, 1, {{1, 0x80, 0, 50}});
    add(kBareLock, {5}, 5, {{1, 0x80, 0, 50}});
  }
  void TearDown() override {
    ZWaveReport::setClock(nullptr);
    store->clear();
    LanguageManager::destroyInstance();
  }

  void add(int id, std::vector<int> models, int icon, const std::vector<Entry>& entries) {
    store->parseDevice(id, deviceObject(id, id + 1, std::move(models), icon, entries, "Device " + std::to_string(id)));
  }

  // A device the configuration files describe (a multisensor by its
  // manufacturer, type and product), so its configuration screen has
  // named parameters and pick lists.
  void addConfigurable(int id, const std::vector<Entry>& entries) {
    Json::Value d = deviceObject(id, id + 1, {8}, 8, entries);
    Json::Value params = stringToJson(d["parameters"].asString());
    params["manufacturerId"] = "0x0086";
    params["productType"] = "0x0002";
    params["productId"] = "0x0064";
    d["parameters"] = jsonToString(params);
    store->parseDevice(id, d);
  }

  void deliver(int sender, uint8_t cmd, uint8_t type, const std::string& body) {
    testsupport::deliverFrame(harness, sender, cmd, type, body);
  }
  // A value report from the hub about node (id + 1).
  void report(int id, int classId, int index, const Json::Value& value, int addrId = kHub, int sender = kHub) {
    deliver(sender, 0x90, 0, valueReport(addrId, kHome, id + 1, 1, classId, index, value));
  }

  int boxes() const { return static_cast<int>(harness.findAll(PopListView::kNodeName).size()); }
  // Taps the message box's OK, as the user closes it.
  bool closeMessage() {
    auto* box = harness.findAs<PopListView>(PopListView::kNodeName);
    if (!box || !box->okButton) return false;
    bool tapped = harness.tap(box->okButton);
    harness.advance(0.5f);
    return tapped;
  }
  bool shows(const std::string& part) const { return testsupport::showsText(harness, part); }

  LinkScope scope;
  testsupport::SceneHarness harness;
  ZWaveData* store = nullptr;
  double clockSeconds = 1000;
};

// The same inside the viewer container, where screens replace each other
// as main content the way the program shows them.
class ZWaveViewerTest : public ZWaveScreenTest {
 protected:
  void SetUp() override {
    ZWaveScreenTest::SetUp();
    BaseSceneControl::setSecuritySwitch([](bool) {});
    viewer = BaseSceneControl::create();
    harness.runNode(viewer);
    GlobalMethod::getInstance()->setCurrentLayout(viewer);
  }
  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    ZWaveScreenTest::TearDown();
  }
  // Shows the screen as main content, runs a frame and forgets what its
  // entry sent.
  template <class Screen>
  Screen* show(Screen* view, const char* name) {
    viewer->setMainContent(view, name, name, false);
    harness.step();
    return view;
  }

  BaseSceneControl* viewer = nullptr;
};

}  // namespace zwavetest
