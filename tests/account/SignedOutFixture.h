// One started program against the in-process stand-in gateway: the real
// start-up (link, request queue, event bus, key pair), the fixture account,
// the sign-up handlers and a headless harness whose frames the test drives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "gateway/GatewayPeer.h"
#include "gateway/SessionHandlers.h"
#include "gateway/SignupHandlers.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/MessageBoxText.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"

namespace accounttest {

class SignedOutTest : public ::testing::Test {
 protected:
  // Real time a network exchange may take on a loaded machine; polled, so a
  // passing test never waits for it.
  static constexpr int kNetworkMs = 20000;

  void SetUp() override {
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    writablePath = home.path() + "/";
    webBaseUrl.clear();
    socialSignInCallback.clear();
    pushToken.clear();
    isInBackground = false;
    gatewaypeer::PeerOptions options;
    options.stateDir = state.path();
    options.heartbeatMs = 60000;
    peer = std::make_unique<gatewaypeer::GatewayPeer>(options);
    session = std::make_unique<gatewaypeer::SessionHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount());
    session->install();
    signup = std::make_unique<gatewaypeer::SignupHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount());
    signup->install();
    ASSERT_TRUE(peer->start());
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.defaultServerPort = peer->port();
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->port();
    });
    harness = std::make_unique<testsupport::SceneHarness>();
    app = std::make_unique<AppDelegate>();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    harness->step();
  }

  void TearDown() override {
    cocos2d::Application::setUrlOpenerForTest("xdg-open");
    harness.reset();
    AppDelegate::shutdown();
    app.reset();
    peer->stop();
    isInBackground = false;
    socialSignInCallback.clear();
    pushToken.clear();
    loginMode = 1;
  }

  // Frames of 10 ms with a little real time between them, until the
  // condition holds (true) or the network allowance is spent (false).
  bool pumpUntil(const std::function<bool()>& done, int ms = kNetworkMs) {
    return testsupport::eventually(
        [&] {
          if (done()) return true;
          harness->step(0.01f);
          return false;
        },
        ms, 2);
  }
  // The link has identified itself to the default server: requests leave.
  bool waitForHandshake() {
    return pumpUntil([] {
      return GatewayLinkPort::get()->getConnectState() == 1 &&
             ServerChangeMgr::getInstance()->getState() == kSwitchSendQueue && !webBaseUrl.empty();
    });
  }
  bool waitForFrame(uint8_t cmd, gatewaypeer::PeerFrame* out = nullptr, size_t from = 0) {
    gatewaypeer::PeerFrame got;
    bool seen = pumpUntil([&] {
      return peer->waitForFrame([cmd](const gatewaypeer::PeerFrame& f) { return f.cmd == cmd; }, 0, &got, from);
    });
    if (seen && out) *out = got;
    return seen;
  }

  // The screen of the running scene (its frontmost child not an overlay).
  std::string screenName() const {
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    if (!scene) return "";
    std::string found;
    for (cocos2d::Node* child : scene->getChildren()) {
      const std::string& name = child->getName();
      if (name != PopListView::kNodeName && name != "loading") found = name;
    }
    return found;
  }
  bool overlayShown() const { return harness->find("loading") != nullptr; }
  // The message of the open message box, "" when none.
  std::string messageShown() const {
    return uitest::messageBoxText(harness->findAs<PopListView>(PopListView::kNodeName));
  }
  bool closeMessage() {
    auto* box = harness->findAs<PopListView>(PopListView::kNodeName);
    if (!box || !box->okButton) return false;
    bool tapped = harness->tap(box->okButton);
    harness->step();
    return tapped;
  }
  template <class T>
  T* screen() const {
    return harness->findAs<T>(screenName());
  }
  bool typeInto(cocos2d::Node* box, const std::string& text) {
    if (!box || !harness->tap(box)) return false;
    bool typed = harness->typeText(text);
    harness->pressReturn();
    return typed;
  }
  // Runs a screen's scene and its first frames.
  void show(cocos2d::Scene* scene) {
    harness->run(scene);
    harness->step();
  }

  testsupport::WritableHome home;
  testsupport::TempDir state;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::SessionHandlers> session;
  std::unique_ptr<gatewaypeer::SignupHandlers> signup;
  std::unique_ptr<testsupport::SceneHarness> harness;
  std::unique_ptr<AppDelegate> app;
};

}  // namespace accounttest
