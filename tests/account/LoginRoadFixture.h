// One client process against the stand-in gateway on loopback: the real
// link, request queue, session store and event bus, the headless engine
// driven frame by frame, the stand-in's login scenarios, and waits that step
// frames while the link's and the stand-in's threads work in real time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/AccountValues.h"
#include "account/AutoLogin.h"
#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/GlobalValues.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "gateway/GatewayPeer.h"
#include "gateway/LoginScenarios.h"
#include "gateway/SessionHandlers.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "support/TickUntil.h"
#include "ui/MessageBoxText.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"

namespace logintest {

constexpr const char* kEmail = "ada@example.org";
constexpr const char* kPassword = "correct horse";

using Scenarios = gatewaypeer::LoginScenarios;

class LoginRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GenerateRSAKeyPair());
    startPeer(0, 0);
    options.reconnectPauseMs = 20;
    options.sendIdleSleepMs = 5;
    options.dataChannel.idleSleepMs = 20;
    options.dataChannel.receiveTimeoutMs = 100;
    options.dataChannel.sendLoopMs = 5;
    defaultPort = peer->port();
    // The screens lay out on the window the harness opened.
    designSize = cocos2d::Director::getInstance()->getWinSize();
    screenWidth = designSize.width;
    screenHeight = designSize.height;
    heightScale = screenHeight / 1136;
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    AutoLogin::setClock([this] { return static_cast<int64_t>(harness.clock()); });
    loginMode = 1;
    pushToken.clear();
  }
  void TearDown() override {
    stopClient();
    stopPeer();
    AutoLogin::setClock({});
    ServerChangeMgr::setClock({});
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    ServerChangeMgr::setHooks(shellHooks);
  }

  void startPeer(uint16_t port, uint16_t accountPort) {
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.port = port;
    po.accountPort = accountPort;
    po.heartbeatMs = 100;  // frames run faster than real time: keep the link fed
    peer = std::make_unique<gatewaypeer::GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    handlers = std::make_unique<gatewaypeer::SessionHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount());
    handlers->install();
    scenarios = std::make_unique<gatewaypeer::LoginScenarios>(*peer, *handlers);
  }
  // The peer's thread runs the handlers: it ends before they go.
  void stopPeer() {
    if (peer) peer->stop();
    scenarios.reset();
    handlers.reset();
    peer.reset();
  }

  // A process start: session values, store, queue and link are new; the
  // settings store (one file) is what survives.
  void startClient() {
    SessionState::getInstance()->reset();
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.defaultServerPort = defaultPort;
      s.serverHost = "127.0.0.1";
      s.serverPort = defaultPort;
      s.ownAddrId = cocos2d::UserDefault::getInstance()->getIntegerForKey("SRC");
      s.devicePublicKey = getUserDefaultString("publicKey");
      s.devicePrivateKey = getUserDefaultString("privateKey");
    });
    abm::EventCustonListenerManager* bus = abm::EventCustonListenerManager::getInstance();
    bus->resetForTest();
    // The harness's start dropped every job; the bus schedules itself once.
    cocos2d::Director::getInstance()->getScheduler()->schedule(
        [bus](float dt) { bus->updateData(dt); }, bus, 0.1f, false, "EventCustonListenerManager::updateData");
    AccountData::resetInstanceForTest();
    netMgr = std::make_unique<LinuxNetMgr>(options);
    linkPort = std::make_unique<LinuxNetLinkPort>(netMgr.get());
    GatewayLinkPort::install(linkPort.get());
    netMgr->setSessionEndHook([] {
      AccountData::getInstance()->setToken("");
      AccountData::getInstance()->setMode(0);
      ServerChangeMgr::getInstance()->resetToDefaultServer();
    });
    ServerChangeMgr::resetInstanceForTest();
    ServerChangeMgr::Hooks hooks;
    hooks.restartSession = [] { GlobalMethod::getInstance()->restartSession(); };
    hooks.goToLogin = [] { GlobalMethod::getInstance()->goToLogin(); };
    ServerChangeMgr::setHooks(hooks);
    netMgr->Start();
  }
  void stopClient() {
    GatewayLinkPort::install(nullptr);
    linkPort.reset();
    netMgr.reset();
  }

  // Frames of 1/60 s with a short real pause each, until done or the budget
  // of frames is spent.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 6000) {
    return testsupport::tickUntil(
        done,
        [this] {
          harness.step();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        maxFrames);
  }

  std::string screen() const {
    cocos2d::Scene* scene = harness.scene();
    if (!scene) return "";
    std::string last;
    for (cocos2d::Node* child : scene->getChildren()) {
      const std::string& name = child->getName();
      if (name != "loading" && name != PopListView::kNodeName) last = name;
    }
    return last;
  }
  bool landedOn(const std::string& name) const {
    if (name == "Main") return harness.findAnywhere("Main") != nullptr;
    return screen() == name;
  }
  bool overlayShown() const { return harness.scene() && harness.scene()->getChildByName("loading"); }
  PopListView* messageBox() const {
    return harness.scene() ? dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName))
                           : nullptr;
  }
  std::string messageText() const { return uitest::messageBoxText(messageBox()); }
  std::vector<std::string> messageLines() const { return uitest::messageBoxLines(messageBox()); }
  void closeMessage() {
    PopListView* box = messageBox();
    if (box && box->okButton) harness.tap(box->okButton);
    harness.step();
  }

  std::vector<gatewaypeer::PeerFrame> framesOf(uint8_t cmd, size_t from = 0) const {
    std::vector<gatewaypeer::PeerFrame> out;
    auto all = peer->received();
    for (size_t i = from; i < all.size(); ++i) {
      if (all[i].cmd == cmd) out.push_back(all[i]);
    }
    return out;
  }
  bool sawFrame(uint8_t cmd, size_t from = 0) const { return !framesOf(cmd, from).empty(); }

  static cocos2d::UserDefault* settings() { return cocos2d::UserDefault::getInstance(); }
  static AccountData* session() { return AccountData::getInstance(); }

  // Types into the login screen's boxes and taps Login, as a person does.
  void typeCredentials(const std::string& email, const std::string& password) {
    ASSERT_TRUE(harness.tap("LoginScene/email"));
    ASSERT_TRUE(harness.typeText(email));
    ASSERT_TRUE(harness.tap("LoginScene/password"));
    ASSERT_TRUE(harness.typeText(password));
  }

  // The shell's hooks, which the test program installs once for every
  // test: put back, not cleared, so the next test sees the program as it runs.
  ServerChangeMgr::Hooks shellHooks = ServerChangeMgr::currentHooks();
  testsupport::WritableHome home;
  testsupport::TempDir state;
  testsupport::SceneHarness harness;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::SessionHandlers> handlers;
  std::unique_ptr<gatewaypeer::LoginScenarios> scenarios;
  uint16_t defaultPort = 0;
  LinuxNetMgr::Options options;
  std::unique_ptr<LinuxNetMgr> netMgr;
  std::unique_ptr<LinuxNetLinkPort> linkPort;
};

}  // namespace logintest
