// The signed-in account screens against the stand-in gateway on loopback:
// the real gateway link and request queue, a session logged in as the
// fixture admin (user 7 of account 42) with the account's media key, and the
// viewer container the screens are shown in. The test thread plays the UI
// thread; ticks step the engine and let the link's threads work.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "account/AccountValues.h"
#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustomDelegate.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "gateway/AccountScreenHandlers.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RawGatewayClient.h"
#include "gateway/SessionHandlers.h"
#include "support/QuickLink.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "support/TickUntil.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/lists/UIEditInfoCellLayout.h"
#include "ui/texts/LanguageManager.h"

namespace accounttest {


// What the login road does with its replies, as far as these screens need:
// lookup, switch, login, the session store filled, the media key unwrapped.
class LoginRoad : public abm::EventCustomDelegate {
 public:
  LoginRoad() { abm::EventCustonListenerManager::getInstance()->addListener(this); }
  ~LoginRoad() override { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

  void onEvent(EventCustonServerFrame* frame) override {
    if (frame->getType() != 1) return;
    Json::Value reply = stringToJson(frame->getBody());
    bool ok = reply.isObject() && reply["status"].isInt() && reply["status"].asInt() == 1;
    if (frame->getCmd() == 5 && ok) {
      ServerChangeMgr::getInstance()->switchServer(reply["serverInfo"]["server_ip"].asString(),
                                                   reply["serverInfo"]["server_port"].asInt());
      queueLogin(reply["email"].asString(), reply["password"].asString());
    }
    if (frame->getCmd() == 17 && ok) {
      AccountData::getInstance()->parseLoginResponse(frame->getBody());
      AccountData::getInstance()->setMode(reply["mode"].asInt());
      AccountData::getInstance()->setDeviceKey(hexStringToBytes(kMediaKeyHex));
      loggedIn = true;
    }
  }
  static void queueLogin(const std::string& email, const std::string& password) {
    std::string token = bytesToHexString(makeRandomBytes(16));
    Json::Value body;
    body["publicKey"] = getUserDefaultString("publicKey");
    body["email"] = email;
    body["password"] = password;
    body["timezone"] = "";
    body["mode"] = 1;
    body["token"] = token;
    AccountData::getInstance()->setAESKey(hexStringToBytes(token));
    ServerChangeMgr::getInstance()->addRequest(17, 0, jsonToString(body), kRsa, -1);
  }
  bool loggedIn = false;
};

class AccountScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    designSize = cocos2d::Size(640, 853);
    screenWidth = 640;
    screenHeight = 853;
    leftPartWidth = 320;
    BaseSceneControl::setSecuritySwitch([](bool) {});
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    ASSERT_TRUE(GenerateRSAKeyPair());

    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 100;
    peer = std::make_unique<gatewaypeer::GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    session = std::make_unique<gatewaypeer::SessionHandlers>(*peer, account);
    session->install();
    screens = std::make_unique<gatewaypeer::AccountScreenHandlers>(
        *peer, account, gatewaypeer::AccountScreenHandlers::defaultStore());
    screens->install();

    startClient();
    logIn();
    GlobalMethod::setHomeFactory([](const cocos2d::Size& size) {
      auto* home = cocos2d::ui::Layout::create();
      home->setContentSize(size);
      home->setName("Home");
      return home;
    });
    GlobalMethod::getInstance()->goToMainScene();
    tick();
  }

  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
    road.reset();
    GatewayLinkPort::install(nullptr);
    linkPort.reset();
    netMgr.reset();
    // The stand-in's thread stops before the handlers it calls go.
    if (peer) peer->stop();
    screens.reset();
    session.reset();
    peer.reset();
    ServerChangeMgr::setHooks(shellHooks);
    LanguageManager::destroyInstance();
  }

  void startClient() {
    SessionState::getInstance()->reset();
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.defaultServerPort = peer->port();
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->port();
      s.devicePublicKey = getUserDefaultString("publicKey");
    });
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    versionInfo = Json::Value("");
    AccountData::resetInstanceForTest();
    LinuxNetMgr::Options options = testsupport::quickLinkOptions();
    netMgr = std::make_unique<LinuxNetMgr>(options);
    linkPort = std::make_unique<LinuxNetLinkPort>(netMgr.get());
    GatewayLinkPort::install(linkPort.get());
    ServerChangeMgr::resetInstanceForTest();
    road = std::make_unique<LoginRoad>();
    netMgr->Start();
  }

  void logIn() {
    ASSERT_TRUE(tickUntil([&] { return mgr()->getState() == kSwitchSendQueue; }));
    Json::Value lookup;
    lookup["publicKey"] = getUserDefaultString("publicKey");
    lookup["email"] = "ada@example.org";
    lookup["password"] = "correct horse";
    mgr()->addRequest(5, 0, jsonToString(lookup), kRsa, -1);
    ASSERT_TRUE(tickUntil([&] { return road->loggedIn; }));
    ASSERT_TRUE(tickUntil([&] { return mgr()->getState() == kSwitchSendQueueAfterSwitch; }));
  }

  // One pass of the UI thread: the engine's jobs (queue, session store,
  // link) and the bus delivery, then a moment for the link's threads.
  void tick() {
    harness.step(0.05f);
    abm::EventCustonListenerManager::getInstance()->updateData(0.05f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool tickUntil(const std::function<bool()>& done, int maxTicks = 1500) {
    return testsupport::tickUntil(done, [this] { tick(); }, maxTicks);
  }
  // Until the stand-in saw n requests of cmd and the overlay is gone.
  bool waitForRequests(uint8_t cmd, size_t n) {
    return tickUntil([&] { return screens->requests(cmd).size() >= n && !overlayShown(); });
  }
  // The reply to the last request is handled once the overlay is gone.
  bool settle() {
    bool done = tickUntil([&] { return !overlayShown(); });
    tick();
    tick();
    return done;
  }

  static ServerChangeMgr* mgr() { return ServerChangeMgr::getInstance(); }
  static AccountData* data() { return AccountData::getInstance(); }
  static BaseSceneControl* container() { return GlobalMethod::getInstance()->getCurrentLayout(); }
  bool overlayShown() const { return harness.scene() && harness.scene()->getChildByName("loading"); }

  // The screen shown as the container's main content, when it is a T.
  template <class T>
  T* shown() const {
    BaseSceneControl* c = container();
    if (!c || !c->getPart(BaseSceneControl::kContent)) return nullptr;
    for (cocos2d::Node* child : c->getPart(BaseSceneControl::kContent)->getChildren())
      if (auto* screen = dynamic_cast<T*>(child)) return screen;
    return nullptr;
  }
  std::string shownViewName() const {
    BaseSceneControl* c = container();
    return c ? c->getPart(BaseSceneControl::kContent)->getViewName() : "";
  }

  // The text of the message box on the running scene ("" when none).
  std::string messageShown() const {
    if (!harness.scene()) return "";
    auto* box = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
    if (!box) return "";
    std::string all;
    std::vector<cocos2d::ui::Text*> texts;
    collect(box, texts);
    for (auto* t : texts) all += t->getString() + "\n";
    return all;
  }
  bool messageHas(const std::string& text) const { return messageShown().find(text) != std::string::npos; }
  void closeMessage() {
    if (!harness.scene()) return;
    if (auto* box = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName))) {
      harness.tap(box->okButton);
      tick();
    }
  }
  static void collect(cocos2d::Node* node, std::vector<cocos2d::ui::Text*>& out) {
    if (auto* t = dynamic_cast<cocos2d::ui::Text*>(node)) out.push_back(t);
    for (cocos2d::Node* child : node->getChildren()) collect(child, out);
  }

  // Scrolls the list so the node's row sits in the middle of it.
  static void bringIntoView(cocos2d::Node* node) {
    cocos2d::ui::ListView* list = nullptr;
    cocos2d::Node* row = node;
    for (; row && row->getParent(); row = row->getParent()) {
      if (row->getParent()->getParent() &&
          (list = dynamic_cast<cocos2d::ui::ListView*>(row->getParent()->getParent())))
        break;
    }
    if (!list || !row) return;
    float viewH = list->getContentSize().height;
    float innerH = list->getInnerContainerSize().height;
    float y = viewH / 2 - row->getPositionY() - row->getContentSize().height / 2;
    y = std::max(std::min(y, 0.0f), std::min(0.0f, viewH - innerH));
    list->setInnerContainerPosition(cocos2d::Vec2(0, y));
  }
  bool tapNode(cocos2d::Node* node) {
    if (!node) return false;
    bringIntoView(node);
    tick();
    bool tapped = harness.tap(node);
    tick();
    return tapped;
  }
  // Taps the field's box and types as a person does.
  bool type(UIEditInfoCellLayout* field, const std::string& text) {
    if (!field || !tapNode(field->editBox)) return false;
    bool typed = harness.typeText(text) && harness.pressReturn();
    tick();
    return typed;
  }
  // Another client of the account on its own connection, bound to the
  // fixture user under that session token.
  void signInSecondClient(gatewaypeer::RawGatewayClient& client, int addrId, const std::string& token) {
    ASSERT_TRUE(client.connect(peer->port()));
    ASSERT_TRUE(client.send(addrId, -1, 4, 0, "{}"));
    int id = 0;
    ASSERT_TRUE(tickUntil([&] {
      for (const auto& c : peer->connections())
        if (c.addrId == addrId && !c.dataChannel) id = c.id;
      return id != 0;
    }));
    peer->bindSession(id, kAdminId, token);
    client.setKey(hexStringToBytes(token));
  }
  // Taps the side menu's row of that name.
  bool tapMenuRow(const std::string& key) {
    auto* list = dynamic_cast<cocos2d::ui::ListView*>(harness.findAnywhere("MenuList"));
    if (!list) return false;
    for (cocos2d::ui::Widget* item : list->getItems())
      if (item->getName() == key) return harness.tap(item);
    return false;
  }

  // The shell's hooks, which the test program installs once for every
  // test: put back, not cleared, so the next test sees the program as it runs.
  ServerChangeMgr::Hooks shellHooks = ServerChangeMgr::currentHooks();
  testsupport::WritableHome home;
  testsupport::TempDir state;
  testsupport::SceneHarness harness;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::SessionHandlers> session;
  std::unique_ptr<gatewaypeer::AccountScreenHandlers> screens;
  std::unique_ptr<LinuxNetMgr> netMgr;
  std::unique_ptr<LinuxNetLinkPort> linkPort;
  std::unique_ptr<LoginRoad> road;
};

}  // namespace accounttest
