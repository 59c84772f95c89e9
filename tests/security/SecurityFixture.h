// The security screens headless: a recording gateway link, the viewer's
// container as the running content, the process's security model reset and
// its siren calls counted, and frames handed to the bus as the link's job
// hands them. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cocos2d.h"
#include "core/base/AccountMode.h"
#include "core/link/GatewayLinkPort.h"
#include "core/session/AccountData.h"
#include "security/FixtureDevice.h"
#include "security/SecurityData.h"
#include "support/FrameSenders.h"
#include "support/RecordingLink.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"

namespace securitytest {


struct LinkScope {
  LinkScope() { GatewayLinkPort::install(&link); }
  ~LinkScope() { GatewayLinkPort::install(nullptr); }
  testsupport::RecordingLink link;
};

inline std::string stateText(int level, int status) {
  return "{\"arm_status\":" + std::to_string(status) + ",\"arm_level\":" + std::to_string(level) + "}";
}

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetScreenState();
    harness.runNode(cocos2d::Node::create());  // a scene for the message boxes
    model = SecurityData::getInstance();
    model->reset();
    AccountData::getInstance()->setAlarmShown(false);
    AccountData::getInstance()->setMode(kModeViewer);
    shellHooks = SecurityData::installedHooks();
    SecurityData::Hooks hooks;
    hooks.showSiren = [this] { ++sirensShown; };
    hooks.dismissSiren = [this] { ++sirensDismissed; };
    hooks.sessionError = [this](const std::string& body) { sessionErrors.push_back(body); };
    SecurityData::setHooks(std::move(hooks));
    model->setEnabled(true);
  }
  void TearDown() override {
    model->reset();
    SecurityData::setHooks(shellHooks);
    AccountData::getInstance()->setAlarmShown(false);
    AccountData::getInstance()->setMode(kModeSignedOut);
    LanguageManager::destroyInstance();
  }

  void deliver(int sender, uint8_t cmd, uint8_t type, const std::string& body) {
    testsupport::deliverFrame(harness, sender, cmd, type, body);
  }
  void push(int level, int status, int sender = kServer) { deliver(sender, 48, 0, stateText(level, status)); }
  int boxes() const { return static_cast<int>(harness.findAll(PopListView::kNodeName).size()); }
  bool shows(const std::string& part) const { return testsupport::showsText(harness, part); }
  // Taps a dialog's OK (the confirm's or the message's).
  bool tapOk() {
    auto* box = harness.findAs<PopListView>(PopListView::kNodeName);
    if (!box || !box->okButton) return false;
    bool tapped = harness.tap(box->okButton);
    harness.advance(0.5f);
    return tapped;
  }

  LinkScope scope;
  testsupport::SceneHarness harness;
  SecurityData* model = nullptr;
  int sirensShown = 0;
  int sirensDismissed = 0;
  std::vector<std::string> sessionErrors;
  SecurityData::Hooks shellHooks;  // the program's, put back after the test
};

// The same inside the viewer container, where the panel and the delay
// settings replace each other as main content.
class SecurityViewerTest : public SecurityTest {
 protected:
  void SetUp() override {
    SecurityTest::SetUp();
    BaseSceneControl::setSecuritySwitch([](bool) {});
    viewer = BaseSceneControl::create();
    harness.runNode(viewer);
    GlobalMethod::getInstance()->setCurrentLayout(viewer);
    model->setEnabled(true);
  }
  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    SecurityTest::TearDown();
  }

  BaseSceneControl* viewer = nullptr;
};

}  // namespace securitytest
