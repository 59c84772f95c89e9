// Scene and trigger screens headless: the Z-Wave store filled from the
// stand-in gateway's fixture (through the program's own store hooks), the
// viewer container as the running content, the request queue read back as
// the requests the screens queued, and replies handed to the bus as the
// link's job hands them. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cocos2d.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/ServerChangeMgr.h"
#include "gateway/PeerJson.h"
#include "gateway/ZWaveHandlers.h"
#include "security/FixtureDevice.h"
#include "support/FrameSenders.h"
#include "support/RecordingLink.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "zwave/store/ZWaveData.h"

namespace automationtest {

// The scene and trigger requests of the automation screens.
constexpr uint8_t kSceneGet = 98;
constexpr uint8_t kSceneAdd = 101;
constexpr uint8_t kSceneChange = 103;
constexpr uint8_t kSceneDelete = 104;
constexpr uint8_t kTriggerAdd = 105;
constexpr uint8_t kTriggerGet = 106;
constexpr uint8_t kTriggerChange = 107;
constexpr uint8_t kTriggerDelete = 108;

inline Json::Value status(int s) {
  Json::Value v;
  v["status"] = s;
  return v;
}

// Fixture devices and their models.
constexpr int kHallSwitch = 101;    // model 1: on/off list
constexpr int kDeskDimmer = 102;    // model 2: level 0..99
constexpr int kPorchLight = 103;    // model 3: on/off list
constexpr int kBackDoor = 107;      // model 7: open/closed list trigger
constexpr int kThermostat = 113;    // model 6: temperature range trigger
constexpr int kMultisensor = 115;   // models 98, 100: no scene values
constexpr int kGoneDevice = 190;    // in no store

// Queued request bodies of one command, in order.
inline std::vector<Json::Value> queued(uint8_t cmd) {
  std::vector<Json::Value> out;
  for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests())
    if (r.cmd == cmd) out.push_back(stringToJson(r.body));
  return out;
}

inline Json::Value object(const std::string& text) { return gatewaypeer::parse(text); }

class AutomationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetScreenState();
    GatewayLinkPort::install(&link);
    ServerChangeMgr::getInstance()->clearRequests();
    Json::Value store = gatewaypeer::ZWaveHandlers::defaultStore();
    Json::Value controllers, devices;
    gatewaypeer::ZWaveHandlers::loginListsOf(store, controllers, devices);
    zwave = ZWaveData::getInstance();
    zwave->clear();
    zwave->parseControllers(controllers);
    zwave->parseDevices(devices);
    zwave->parseModelDefs(store["models"]);
    BaseSceneControl::setSecuritySwitch([](bool) {});
    viewer = BaseSceneControl::create();
    harness.runNode(viewer);
    GlobalMethod::getInstance()->setCurrentLayout(viewer);
  }
  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    ServerChangeMgr::getInstance()->clearRequests();
    zwave->clear();
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }

  // Shows the screen as the viewer's main content and runs a frame.
  template <class Screen>
  Screen* show(Screen* screen, const char* name) {
    viewer->setMainContent(screen, name, name, false);
    harness.step();
    return screen;
  }
  // The screen shown as the container's main content, when it is a Screen.
  template <class Screen>
  Screen* shown() const {
    for (cocos2d::Node* child : viewer->getPart(BaseSceneControl::kContent)->getChildren())
      if (auto* screen = dynamic_cast<Screen*>(child)) return screen;
    return nullptr;
  }
  void reply(uint8_t cmd, const Json::Value& body, int sender = kServer) {
    testsupport::deliverFrame(harness, sender, cmd, 1, jsonToString(body));
  }
  void reply(uint8_t cmd, const std::string& body, int sender = kServer) {
    testsupport::deliverFrame(harness, sender, cmd, 1, body);
  }
  bool shows(const std::string& part) const { return testsupport::showsText(harness, part); }
  int boxes() const { return static_cast<int>(harness.findAll(PopListView::kNodeName).size()); }
  // Taps the dialog's OK (a confirm's or a message's).
  bool tapOk() {
    auto* box = harness.findAs<PopListView>(PopListView::kNodeName);
    if (!box || !box->okButton) return false;
    bool tapped = harness.tap(box->okButton);
    harness.advance(0.5f);
    return tapped;
  }
  bool tapCancel() {
    auto* box = harness.findAs<PopListView>(PopListView::kNodeName);
    if (!box || !box->cancelButton) return false;
    bool tapped = harness.tap(box->cancelButton);
    harness.advance(0.5f);
    return tapped;
  }
  // Picks the row of that name in the open pick list of that node name.
  bool pick(const std::string& listName, const std::string& rowName) {
    auto* list = harness.findAs<PopListView>(listName);
    if (!list) return false;
    for (cocos2d::ui::Widget* item : list->getItems()) {
      if (item->getName() != rowName) continue;
      bool tapped = harness.tap(item);
      harness.advance(0.5f);
      return tapped;
    }
    return false;
  }
  std::vector<std::string> pickNames(const std::string& listName) const {
    std::vector<std::string> out;
    auto* list = harness.findAs<PopListView>(listName);
    if (list)
      for (cocos2d::ui::Widget* item : list->getItems()) out.push_back(item->getName());
    return out;
  }
  // The node of that name below the node, depth first.
  static cocos2d::Node* below(cocos2d::Node* node, const std::string& name) {
    return testsupport::SceneHarness::findBelow(node, name);
  }

  testsupport::RecordingLink link;
  testsupport::SceneHarness harness;
  ZWaveData* zwave = nullptr;
  BaseSceneControl* viewer = nullptr;
};

}  // namespace automationtest
