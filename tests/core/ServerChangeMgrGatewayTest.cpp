// The request queue, the server switch and the login reply against the
// stand-in gateway on loopback: a cold start through both handshakes, the
// switch to the account server, a login that fills the session store from
// the fixture account, the next start on the stored server and a relogin
// after a dropped connection. The test thread plays the UI thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/RequestSeals.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "gateway/GatewayPeer.h"
#include "gateway/SessionHandlers.h"
#include "support/TempDir.h"
#include "support/TickUntil.h"

using gatewaypeer::GatewayPeer;
using gatewaypeer::PeerFrame;
using gatewaypeer::SessionHandlers;

namespace {

// What the login screens do with the replies they wait for.
class LoginScreen : public abm::EventCustomDelegate {
 public:
  LoginScreen() { abm::EventCustonListenerManager::getInstance()->addListener(this); }
  ~LoginScreen() override { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

  void onEvent(EventCustonServerFrame* frame) override {
    if (frame->getType() != 1) return;
    Json::Value reply = stringToJson(frame->getBody());
    bool ok = reply.isObject() && reply["status"].isInt() && reply["status"].asInt() == 1;
    if (frame->getCmd() == 5 && ok) {
      ++lookups;
      ServerChangeMgr::getInstance()->switchServer(reply["serverInfo"]["server_ip"].asString(),
                                                   reply["serverInfo"]["server_port"].asInt());
      queueLogin(reply["email"].asString(), reply["password"].asString());
    }
    if ((frame->getCmd() == 17 || (frame->getCmd() == 18 && handleRelogin)) && ok) {
      ++logins;
      AccountData::getInstance()->parseLoginResponse(frame->getBody());
      AccountData::getInstance()->setMode(reply["mode"].asInt());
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
    // The session key is the token from the moment the login is queued.
    AccountData::getInstance()->setAESKey(hexStringToBytes(token));
    ServerChangeMgr::getInstance()->addRequest(17, 0, jsonToString(body), kRsa, -1);
  }

  int lookups = 0;
  int logins = 0;
  bool handleRelogin = false;  // the automatic-login screen's part at start-up
};

class ServerChangeMgrGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GenerateRSAKeyPair());
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 100;  // the hand-driven clock runs fast: keep the link fed
    peer = std::make_unique<GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    handlers = std::make_unique<SessionHandlers>(*peer, SessionHandlers::defaultAccount());
    handlers->install();
    options.reconnectPauseMs = 20;
    options.sendIdleSleepMs = 5;
    options.dataChannel.idleSleepMs = 20;
    options.dataChannel.receiveTimeoutMs = 100;
    options.dataChannel.sendLoopMs = 5;
  }
  void TearDown() override {
    stopClient();
    if (peer) peer->stop();  // its thread runs the handlers
    handlers.reset();
    peer.reset();
    ServerChangeMgr::setHooks(shellHooks);
  }

  // A process start: fresh session values, store and queue; the settings
  // store (the same file) is what survives.
  void startClient() {
    SessionState::getInstance()->reset();
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.defaultServerPort = peer->port();
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->port();
      s.ownAddrId = cocos2d::UserDefault::getInstance()->getIntegerForKey("SRC");
      s.devicePublicKey = getUserDefaultString("publicKey");
    });
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    versionInfo = Json::Value("");
    AccountData::resetInstanceForTest();
    netMgr = std::make_unique<LinuxNetMgr>(options);
    // What start-up wires: the port, and the server's code 3 ending the
    // session and sending the queue back to the default server before any
    // screen sees it.
    AppDelegate::installGatewayLink(netMgr.get());
    ServerChangeMgr::resetInstanceForTest();
    ServerChangeMgr::Hooks hooks;
    hooks.refreshView = [this](const std::string& view) { refreshed.push_back(view); };
    ServerChangeMgr::setHooks(hooks);
    screen = std::make_unique<LoginScreen>();
    netMgr->Start();
  }
  void stopClient() {
    screen.reset();
    GatewayLinkPort::install(nullptr);
    netMgr.reset();
  }

  // One pass of the UI thread's jobs.
  void tick() {
    abm::EventCustonListenerManager::getInstance()->updateData(0.1f);
    ServerChangeMgr::getInstance()->update(0.1f);
    AccountData::getInstance()->updateData(0.1f);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  bool tickUntil(const std::function<bool()>& done, int maxTicks = 2000) {
    return testsupport::tickUntil(done, [this] { tick(); }, maxTicks);
  }
  // The gateway connection of the session, once its data channel has
  // joined (before that a fresh channel cannot be told from the link).
  int gatewayConnection() {
    bool joined = peer->waitForConnections(
        [](const std::vector<gatewaypeer::ConnInfo>& conns) {
          for (const auto& c : conns) {
            if (c.dataChannel && c.dataLoggedIn) return true;
          }
          return false;
        },
        20000);
    EXPECT_TRUE(joined);
    for (const auto& c : peer->connections()) {
      if (!c.dataChannel) return c.id;
    }
    return 0;
  }
  ServerChangeMgr* mgr() { return ServerChangeMgr::getInstance(); }
  AccountData* data() { return AccountData::getInstance(); }
  bool sawFrame(uint8_t cmd, size_t from = 0) {
    auto frames = peer->received();
    for (size_t i = from; i < frames.size(); ++i) {
      if (frames[i].cmd == cmd) return true;
    }
    return false;
  }

  // The shell's hooks, which the test program installs once for every
  // test: put back, not cleared, so the next test sees the program as it runs.
  ServerChangeMgr::Hooks shellHooks = ServerChangeMgr::currentHooks();
  testsupport::WritableHome home;
  testsupport::TempDir state;
  std::unique_ptr<GatewayPeer> peer;
  std::unique_ptr<SessionHandlers> handlers;
  LinuxNetMgr::Options options;
  std::unique_ptr<LinuxNetMgr> netMgr;
  std::unique_ptr<LoginScreen> screen;
  std::vector<std::string> refreshed;
};

TEST_F(ServerChangeMgrGatewayTest, ColdStartSwitchLoginNextStartAndRelogin) {
  startClient();
  // Queued before any handshake: they leave after it, in order. (Before a
  // login there is no session key: only plain and RSA requests can go.)
  mgr()->addRequest(160, 0, "{}", kPlain, -1);
  mgr()->addRequest(161, 0, "{}", kPlain, -1);
  ASSERT_TRUE(tickUntil([&] { return mgr()->getState() == kSwitchSendQueue; }));
  EXPECT_NE(SessionState::getInstance()->get().ownAddrId, 0);
  EXPECT_EQ(SessionState::getInstance()->get().serverPublicKey, peer->publicKeyPem());
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getIntegerForKey("SRC"),
            SessionState::getInstance()->get().ownAddrId);

  Json::Value lookup;
  lookup["publicKey"] = getUserDefaultString("publicKey");
  lookup["email"] = "ada@example.org";
  lookup["password"] = "correct horse";
  mgr()->addRequest(5, 0, jsonToString(lookup), kRsa, -1);
  ASSERT_TRUE(tickUntil([&] { return screen->logins == 1; }));
  EXPECT_EQ(screen->lookups, 1);
  EXPECT_EQ(mgr()->getState(), kSwitchSendQueueAfterSwitch);
  EXPECT_EQ(SessionState::getInstance()->get().serverPort, peer->accountPort());

  // Up to the login: after it the signed-in burst asks for the Z-Wave
  // icon and model lists (160, 161) again, and may already have.
  std::vector<int> order;
  for (const PeerFrame& f : peer->received()) {
    if (f.cmd == 160 || f.cmd == 161 || f.cmd == 2 || f.cmd == 5 || f.cmd == 17) order.push_back(f.cmd);
    if (f.cmd == 17) break;
  }
  EXPECT_EQ(order, (std::vector<int>{2, 160, 161, 5, 17}));

  // The fixture account is in the store, and the burst fills the rest.
  ASSERT_TRUE(tickUntil([&] { return data()->getScheduleList().size() == 2; }));
  EXPECT_EQ(data()->getUserId(), 7);
  EXPECT_EQ(data()->getAccountId(), 42);
  EXPECT_EQ(data()->getMode(), kModeViewer);
  EXPECT_EQ(data()->getCameraInfoById(11).name, "Porch");
  EXPECT_EQ(data()->getCameraInfoBySerial("MODEL-0001").id, 11);
  EXPECT_EQ(data()->getHubInfoById(3).name, "Hall");
  EXPECT_EQ(data()->getRecordingType(), kRecordingS3Remote);
  EXPECT_EQ(data()->getServerKey(), hexStringToBytes("0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
  EXPECT_EQ(data()->getToken(), bytesToHexString(data()->getAESKey()));
  ASSERT_TRUE(tickUntil([&] { return versionInfo.isObject(); }));
  EXPECT_EQ(versionInfo["MODEL"].asString(), "002.002.026");
  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  EXPECT_EQ(ud->getStringForKey("AppserverIp"), "127.0.0.1");
  EXPECT_EQ(ud->getIntegerForKey("AppserverPort"), peer->accountPort());

  // Next start: straight to the stored account server, relogin first.
  stopClient();
  size_t before = peer->received().size();
  startClient();
  screen->handleRelogin = true;
  EXPECT_EQ(mgr()->getState(), kSwitchSwitching);
  ASSERT_TRUE(tickUntil([&] { return screen->logins == 1; }));
  EXPECT_FALSE(sawFrame(2, before));
  EXPECT_FALSE(sawFrame(5, before));
  EXPECT_TRUE(sawFrame(18, before));
  EXPECT_EQ(data()->getUserId(), 7);
  EXPECT_EQ(handlers->loginCount(), 2);
  bool onAccountServer = false;
  for (const auto& c : peer->connections()) onAccountServer |= c.accountServer && !c.dataChannel;
  EXPECT_TRUE(onAccountServer);

  // A dropped connection: the link reconnects and logs in again by itself,
  // and the queue's relogin handler refreshes the session.
  screen->handleRelogin = false;
  refreshed.clear();
  peer->dropConnection(gatewayConnection());
  ASSERT_TRUE(tickUntil([&] { return handlers->loginCount() == 3; }));
  ASSERT_TRUE(tickUntil([&] { return !refreshed.empty(); }));
  EXPECT_EQ(refreshed.front(), "Main");
  ASSERT_TRUE(tickUntil([&] { return mgr()->getState() == kSwitchSendQueueAfterSwitch; }));
  mgr()->addRequest(180, 0, R"({"type":"latest"})", kRsa, -1);
  size_t mark = peer->received().size();
  ASSERT_TRUE(tickUntil([&] { return sawFrame(180, mark); }));
}

TEST_F(ServerChangeMgrGatewayTest, ServerEndsTheSessionWithCode3) {
  startClient();
  ASSERT_TRUE(tickUntil([&] { return mgr()->getState() == kSwitchSendQueue; }));
  LoginScreen::queueLogin("ada@example.org", "correct horse");
  ASSERT_TRUE(tickUntil([&] { return screen->logins == 1; }));
  handlers->pushNetError(gatewayConnection(), 3);
  ASSERT_TRUE(tickUntil([&] { return data()->getToken().empty(); }));
  EXPECT_EQ(data()->getMode(), kModeSignedOut);
  EXPECT_TRUE(mgr()->isOnDefaultServer());
}

}  // namespace
