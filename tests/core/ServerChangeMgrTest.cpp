/*
 * Drives the session's request queue and server-switch state machine against a fake link, with no
 * network, thread or real waiting. A test sets what the link reports, calls tick() to advance the
 * machine, and feeds server frames in through reply(); it then checks the commands the link
 * recorded, the machine's state, the session snapshot and the account store. The session, account
 * data and manager are process-wide singletons, so the fixture resets them. start() has to come
 * before the first tick() or reply(), because it creates the manager both of them use.
 */
#include "core/session/ServerChangeMgr.h"

#include <gtest/gtest.h>

#include "FakeGatewayLink.h"
#include "cocos2d.h"
#include "core/RequestSeals.h"
#include "core/base/ByteStrings.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "support/TempDir.h"

namespace {

class ServerChangeMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    SessionState::getInstance()->update([](SessionSnapshot& s) {
      s.devicePublicKey = "-----BEGIN PUBLIC KEY-----device";
    });
    // Starts as a JSON string, not an object, so isObject() in the version list test turns true
    // only when a reply has filled it in.
    versionInfo = Json::Value("");
    webBaseUrl.clear();
    AccountData::resetInstanceForTest();
    // The manager reads time from the `now` member, so a test makes seconds pass by adding to it.
    ServerChangeMgr::setClock([this] { return now; });
    // Each hook only records its call in a member. No screen, browser or session restart is
    // involved, and the test reads the members afterwards.
    ServerChangeMgr::Hooks hooks;
    hooks.refreshView = [this](const std::string& view) { refreshed.push_back(view); };
    hooks.restartSession = [this] { ++restarts; };
    hooks.goToLogin = [this] { ++loginScreens; };
    hooks.confirmUpgrade = [this](std::function<void()> ok, std::function<void()> cancel) {
      upgradeOk = std::move(ok);
      upgradeCancel = std::move(cancel);
    };
    hooks.openURL = [this](const std::string& url) { opened.push_back(url); };
    hooks.driveTokens = [this](const std::string& a, const std::string& r, const std::string& f) {
      drive = a + "|" + r + "|" + f;
    };
    ServerChangeMgr::setHooks(hooks);
    link.connectState = 0;
  }
  // The hooks and the clock are held statically and their lambdas capture this fixture, so both
  // must be replaced before it is destroyed.
  void TearDown() override {
    ServerChangeMgr::setHooks(shellHooks);
    ServerChangeMgr::setClock(nullptr);
  }

  // Stands for a program start. Stored settings and session values the manager should find must be
  // written before this call, since the state it picks is already visible without a tick. A second
  // call in one test builds a new manager over the same settings and session.
  ServerChangeMgr* start() {
    ServerChangeMgr::resetInstanceForTest();
    mgr = ServerChangeMgr::getInstance();
    link.clear();
    return mgr;
  }
  // The 0.1 s step does not move `now`. Expiry and retry tests add to `now` first and then tick
  // once, so the manager sees the new time.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) mgr->update(0.1f);
  }
  // Hands a frame straight to the manager, past the event bus. The defaults describe a server
  // answer: type 1, sender -1. Pushes in these tests use type 0, and any other sender stands for a
  // frame that did not come from the server.
  void reply(int cmd, const std::string& body, int type = 1, int sender = -1) {
    mgr->handleFrame(cmd, type, sender, body);
  }
  // The default `latest` equals the 1000000 this client reports as version_0, so no upgrade prompt
  // appears. 1000001 is enough to bring one up.
  static std::string addrIdReply(int addrId, int latest = 1000000) {
    return R"({"status":1,"addrId":)" + std::to_string(addrId) +
           R"(,"publicKey":"-----BEGIN PUBLIC KEY-----server","web_protocol":"http",)"
           R"("web_domain":"127.0.0.1:8080","versionInfo":{"ios":{"ios_current_version_number":)" +
           std::to_string(latest) + R"(},"app_upgrade_url":"https://example.org/get"}})";
  }
  // `extra` is pasted in just before the closing brace, so it must begin with a comma, as in
  // ,"socketTimeout":30000.
  static std::string serverInfoReply(const std::string& extra = "") {
    return R"({"status":1,"info":{"public_key":"-----BEGIN PUBLIC KEY-----server"},)"
           R"("regionName":[{"region":"us","name":"US"}])" + extra + "}";
  }
  // Returns a copy. Call it again after a reply, as an earlier snapshot does not change.
  SessionSnapshot session() { return SessionState::getInstance()->get(); }

  // Walks a cold start on the default server up to the open queue.
  void handshakeOnDefaultServer() {
    link.connectState = 1;
    tick();  // 0 -> 1
    tick();  // sends 2
    reply(2, addrIdReply(5));
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without an
    // open queue.
    ASSERT_EQ(mgr->getState(), kSwitchSendQueue);
    // Forgets the handshake frames, so callers compare only the commands sent from here on.
    link.clear();
  }

  // The shell's hooks, which the test program installs once for every
  // test: put back, not cleared, so the next test sees the program as it runs.
  ServerChangeMgr::Hooks shellHooks = ServerChangeMgr::currentHooks();
  testsupport::WritableHome home;
  FakeGatewayLink link;
  ServerChangeMgr* mgr = nullptr;
  int64_t now = 1'700'000'000;
  std::vector<std::string> refreshed;
  int restarts = 0;
  int loginScreens = 0;
  // Empty until the manager asks for an upgrade answer, so a test checks upgradeOk before calling
  // it; calling an empty std::function throws.
  std::function<void()> upgradeOk, upgradeCancel;
  std::vector<std::string> opened;
  std::string drive;
};

TEST_F(ServerChangeMgrTest, QueuedBeforeTheHandshakeAndSentAfterItInOrder) {
  start();
  EXPECT_EQ(mgr->getState(), kSwitchCheckDefault);
  mgr->addRequest(26, 0, R"({"a":1})", kAes, -1);
  mgr->addRequest(27, 0, R"({"b":2})", kAes, -1);
  mgr->addRequest(180, 0, R"({"type":"latest"})", kRsa, -1);
  tick(20);  // link down: nothing leaves
  EXPECT_TRUE(link.frames.empty());

  link.connectState = 1;
  tick();
  EXPECT_EQ(mgr->getState(), kSwitchGetAddrId);
  tick();
  ASSERT_EQ(link.commands(), (std::vector<int>{2}));
  const SentFrame& hello = link.frames[0];
  EXPECT_EQ(hello.mode, kPlain);
  EXPECT_EQ(hello.target, -1);
  Json::Value body = stringToJson(hello.body);
  EXPECT_EQ(body["publicKey"].asString(), "-----BEGIN PUBLIC KEY-----device");
  EXPECT_EQ(body["type"].asString(), "linux");
  // `extra` is JSON text inside a JSON string, hence the second parse.
  EXPECT_EQ(stringToJson(body["extra"].asString())["version_0"].asString(), "1000000");

  tick(10);  // no answer yet: the 16 s retry has not come
  EXPECT_EQ(link.commands().size(), 1u);
  now += 16;
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{2, 2}));

  reply(2, addrIdReply(5));
  EXPECT_EQ(mgr->getState(), kSwitchSendQueue);
  EXPECT_EQ(session().ownAddrId, 5);
  EXPECT_EQ(session().serverPublicKey, "-----BEGIN PUBLIC KEY-----server");
  EXPECT_EQ(webBaseUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getIntegerForKey("SRC"), 5);
  link.clear();
  // One request leaves per tick: the first tick sends 26, and the next two send 27 and 180.
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{26}));
  tick(2);
  EXPECT_EQ(link.commands(), (std::vector<int>{26, 27, 180}));
  EXPECT_EQ(link.frames[2].mode, kRsa);
  EXPECT_TRUE(mgr->getRequests().empty());
}

TEST_F(ServerChangeMgrTest, KnownAddressIdGoesThroughServerInfo) {
  // With an address id already known but no server key, the handshake asks with request 3 instead
  // of request 2.
  SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 9; });
  start();
  link.connectState = 1;
  tick(3);
  ASSERT_EQ(link.commands(), (std::vector<int>{3}));
  EXPECT_EQ(mgr->getState(), kSwitchServerInfo);
  Json::Value body = stringToJson(link.frames[0].body);
  EXPECT_EQ(body["addrId"].asInt(), 0);
  EXPECT_EQ(body["version_0"].asString(), "1000000");
  // Four seconds without an answer are enough for request 3 to go out again.
  now += 4;
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{3, 3}));

  // The server gives milliseconds and the session keeps whole seconds: 30000 becomes 30, and the
  // heartbeat's 7000 becomes 7.
  reply(3, serverInfoReply(R"(,"socketTimeout":30000,"heartBeatTimeout":7000)"));
  EXPECT_EQ(mgr->getState(), kSwitchSendQueue);
  EXPECT_EQ(session().socketTimeout, 30);
  EXPECT_EQ(link.getHeartbeatTimeout(), 7);
  ASSERT_EQ(AccountData::getInstance()->getStorageRegions().size(), 1u);

  // The cases run in order on one session. 999 ms is less than a whole second and leaves the
  // earlier 30 in place; 1500 gives 1 and -4000 gives -4, both raised to the minimum of 5; 15000
  // gives 15.
  struct Case {
    int ms;
    int expected;
  } cases[] = {{999, 30}, {1500, 5}, {-4000, 5}, {15000, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    reply(3, serverInfoReply(R"(,"socketTimeout":)" + std::to_string(c.ms)));
    EXPECT_EQ(session().socketTimeout, c.expected);
  }
  reply(3, serverInfoReply(R"(,"socketTimeout":"30000")"));  // text: ignored
  EXPECT_EQ(session().socketTimeout, 15);
}

TEST_F(ServerChangeMgrTest, RequestsExpireAfterSixtySeconds) {
  start();
  mgr->addRequest(26, 0, "{}", kAes, -1);
  now += 30;
  mgr->addRequest(27, 0, "{}", kAes, -1);
  // Request 26 is now exactly 60 s old and request 27 is 30 s old. One more second drops 26 alone,
  // and this happens with the link still down.
  now += 30;
  tick();
  EXPECT_EQ(mgr->getRequests().size(), 2u);  // 60 s is still in time
  now += 1;
  tick();
  ASSERT_EQ(mgr->getRequests().size(), 1u);
  EXPECT_EQ(mgr->getRequests().front().cmd, 27);
  handshakeOnDefaultServer();
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{27}));
}

TEST_F(ServerChangeMgrTest, ASendLostWithTheLinkKeepsTheRequest) {
  start();
  handshakeOnDefaultServer();
  mgr->addRequest(26, 0, "{}", kAes, -1);
  link.sendOk = false;
  // The failed send also takes the link down. That is what keeps the request queued for the next
  // connection; the next test fails a send on a link that stays up.
  link.dropOnFailedSend = true;
  tick(3);
  EXPECT_EQ(mgr->getRequests().size(), 1u);
  link.sendOk = true;
  link.connectState = 1;
  handshakeOnDefaultServer();
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{26}));
  EXPECT_TRUE(mgr->getRequests().empty());
}

TEST_F(ServerChangeMgrTest, ARequestThatCannotBeSentOnALiveLinkDoesNotHoldTheQueue) {
  start();
  handshakeOnDefaultServer();
  mgr->addRequest(26, 0, "{}", kAes, -1);  // no session key yet
  mgr->addRequest(17, 0, "{}", kRsa, -1);
  link.sendOk = false;
  // The failed request 26 is dropped and 17 is not tried in the same tick, otherwise it would be
  // lost too.
  tick();
  ASSERT_EQ(mgr->getRequests().size(), 1u);
  EXPECT_EQ(mgr->getRequests().front().cmd, 17);
  link.sendOk = true;
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{17}));
}

TEST_F(ServerChangeMgrTest, SwitchToTheAccountServerAndLoginFirst) {
  start();
  handshakeOnDefaultServer();
  mgr->addRequest(99, 0, "{}", kAes, -1);
  // A real switch empties the queue, so request 99 is gone, and clears the server key so that the
  // handshake with the new server fetches its own.
  mgr->switchServer("127.0.0.1", 18005);
  EXPECT_EQ(mgr->getState(), kSwitchSwitching);
  EXPECT_TRUE(mgr->getRequests().empty());
  EXPECT_EQ(link.reconnects, 1);
  EXPECT_EQ(session().serverHost, "127.0.0.1");
  EXPECT_EQ(session().serverPort, 18005);
  EXPECT_EQ(session().serverPublicKey, "");

  // The login screen queues what needs a login first, then the login itself.
  mgr->addRequest(26, 0, "{}", kAes, -1);
  mgr->addRequest(17, 0, R"({"email":"a"})", kRsa, -1);
  link.connectState = 3;
  tick(2);
  link.connectState = 1;
  tick();
  EXPECT_EQ(mgr->getState(), kSwitchServerInfoAfterSwitch);
  tick();
  ASSERT_EQ(link.commands(), (std::vector<int>{3}));
  reply(3, serverInfoReply());
  EXPECT_EQ(mgr->getState(), kSwitchSendQueueAfterSwitch);
  link.clear();
  // Request 17 overtakes 26, which was queued earlier, because 17 needs no login. The two further
  // ticks show that 26 stays held until the link reports one.
  tick(3);
  EXPECT_EQ(link.commands(), (std::vector<int>{17}));
  link.loggedIn = true;
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{17, 26}));

  // Switching to where the link already is changes nothing.
  mgr->addRequest(30, 0, "{}", kAes, -1);
  mgr->switchServer("127.0.0.1", 18005);
  EXPECT_EQ(mgr->getState(), kSwitchSendQueueAfterSwitch);
  EXPECT_EQ(mgr->getRequests().size(), 1u);
}

TEST_F(ServerChangeMgrTest, ADisconnectReturnsTheMachineAndKeepsTheQueue) {
  start();
  handshakeOnDefaultServer();
  link.connectState = 2;
  mgr->addRequest(26, 0, "{}", kAes, -1);
  tick();
  EXPECT_EQ(mgr->getState(), kSwitchCheckDefault);
  EXPECT_EQ(mgr->getRequests().size(), 1u);
  // Reconnected: the address id and the key are known, the queue drains.
  link.connectState = 1;
  tick(3);
  EXPECT_EQ(mgr->getState(), kSwitchSendQueue);
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{26}));

  // A drop during a switch leaves the state at kSwitchSwitching; falling back to
  // kSwitchCheckDefault would abandon the account server.
  mgr->switchServer("127.0.0.1", 18005);
  link.connectState = 2;
  tick();
  EXPECT_EQ(mgr->getState(), kSwitchSwitching);
}

TEST_F(ServerChangeMgrTest, NextStartReconnectsToTheStoredServerWithARelogin) {
  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  ud->setStringForKey("AppserverIp", "127.0.0.1");
  ud->setIntegerForKey("AppserverPort", 18005);
  ud->setIntegerForKey("Mode", 1);
  ud->setIntegerForKey("UserId", 7);
  // The 32 hex digits are both the token sent in the relogin and, decoded to 16 bytes, the session
  // key.
  ud->setStringForKey("Token", "00112233445566778899aabbccddeeff");
  start();
  EXPECT_EQ(mgr->getState(), kSwitchSwitching);
  EXPECT_EQ(session().serverHost, "127.0.0.1");
  EXPECT_EQ(session().serverPort, 18005);
  EXPECT_EQ(AccountData::getInstance()->getAESKey(),
            hexStringToBytes("00112233445566778899aabbccddeeff"));
  ASSERT_EQ(mgr->getRequests().size(), 1u);
  const ServerRequest& relogin = mgr->getRequests().front();
  EXPECT_EQ(relogin.cmd, 18);
  EXPECT_EQ(relogin.mode, kRsa);
  Json::Value body = stringToJson(relogin.body);
  EXPECT_EQ(body["userId"].asInt(), 7);
  EXPECT_EQ(body["mode"].asInt(), 1);
  EXPECT_EQ(body["token"].asString(), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(body["publicKey"].asString(), "-----BEGIN PUBLIC KEY-----device");

  link.connectState = 1;
  tick(2);
  reply(3, serverInfoReply());
  link.clear();
  tick();
  EXPECT_EQ(link.commands(), (std::vector<int>{18}));
}

TEST_F(ServerChangeMgrTest, StoredServerThatIsNoServerOrTheDefaultOne) {
  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  ud->setStringForKey("AppserverIp", "127.0.0.1");
  // Port 1 does not count as a stored server, even with an address beside it, so the start stays
  // on the default one.
  ud->setIntegerForKey("AppserverPort", 1);
  start();
  EXPECT_EQ(mgr->getState(), kSwitchCheckDefault);
  EXPECT_TRUE(mgr->isOnDefaultServer());

  // The lookup named the default server itself: the next start must still
  // get through its handshake instead of waiting in the switch states.
  ud->setIntegerForKey("AppserverPort", session().defaultServerPort);
  start();
  EXPECT_EQ(mgr->getState(), kSwitchSwitching);
  link.connectState = 1;
  // Request 2 shows that the default server's handshake was taken; a switched link would have sent
  // 3.
  tick(3);
  EXPECT_EQ(link.commands(), (std::vector<int>{2}));
}

TEST_F(ServerChangeMgrTest, UpgradePromptHoldsTheHandshakeUntilAnswered) {
  start();
  link.connectState = 1;
  tick(2);
  reply(2, addrIdReply(5, 1000001));  // a newer build exists
  ASSERT_TRUE(upgradeOk);
  EXPECT_EQ(mgr->getState(), kSwitchSendQueue);  // the reply moves it anyway
  EXPECT_FALSE(mgr->isVersionChecked());

  // A reconnect with the key known stops in state 2 while the prompt is open.
  link.connectState = 2;
  tick();
  link.connectState = 1;
  tick(5);
  EXPECT_EQ(mgr->getState(), kSwitchServerInfo);
  upgradeOk();
  tick();
  EXPECT_EQ(mgr->getState(), kSwitchSendQueue);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0],
            "https://example.org/get?device_type=iosversion_01000000version_10version_20");
}

TEST_F(ServerChangeMgrTest, UpgradePageOnlyOpensWebAddresses) {
  start();
  AccountData* data = AccountData::getInstance();
  for (const char* url : {"file:///bin/sh", "C:\\evil.exe", "javascript:alert(1)", ""}) {
    data->setAppUpgradeUrl(url);
    mgr->openUpgradePage();
  }
  EXPECT_TRUE(opened.empty());
  // The upper-case scheme is accepted, so the check ignores case. This address already has a
  // query, so the additions are joined with & instead of ?.
  data->setAppUpgradeUrl("HTTP://example.org/a?x=1");
  cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
  settings->setIntegerForKey("version_0", 1);
  settings->setIntegerForKey("version_1", 0);
  settings->setIntegerForKey("version_2", 26);
  mgr->openUpgradePage();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "HTTP://example.org/a?x=1&device_type=iosversion_01version_10version_226");
  EXPECT_TRUE(mgr->isVersionChecked());
}

TEST_F(ServerChangeMgrTest, LookupReplyStoresTheAccountServerDurably) {
  start();
  reply(5, R"({"status":1,"serverInfo":{"server_ip":"127.0.0.1","server_port":83541}})");
  // Throws away the settings held in memory, so the values read next must have reached the file.
  // Pointers to the old instance are dead after this.
  cocos2d::UserDefault::destroyInstance();
  cocos2d::UserDefault* ud = cocos2d::UserDefault::getInstance();
  EXPECT_EQ(ud->getStringForKey("AppserverIp"), "127.0.0.1");
  // Only the low 16 bits of the port are kept: 83541 - 65536 = 18005.
  EXPECT_EQ(ud->getIntegerForKey("AppserverPort"), 83541 & 0xFFFF);

  // Neither a refused lookup nor one relayed by sender 77 may replace the stored server.
  reply(5, R"({"status":0,"serverInfo":{"server_ip":"10.0.0.1","server_port":1}})");
  reply(5, R"({"status":1,"serverInfo":{"server_ip":"10.0.0.1","server_port":1}})", 1, 77);
  EXPECT_EQ(ud->getStringForKey("AppserverIp"), "127.0.0.1");
}

TEST_F(ServerChangeMgrTest, VersionListReply) {
  start();
  // The second entry has a number as its type and no version, and is skipped. Below, a reply
  // naming a type leaves the other entries alone, while an empty type replaces the whole list,
  // even with nothing.
  reply(8, R"({"status":1,"type":"","versions":[{"type":"MODEL","version_number":"2.2.26"},{"type":3}]})");
  ASSERT_TRUE(versionInfo.isObject());
  EXPECT_EQ(versionInfo["MODEL"].asString(), "2.2.26");
  EXPECT_EQ(versionInfo.size(), 1u);
  reply(8, R"({"status":1,"type":"MODEL","versions":[]})");
  EXPECT_EQ(versionInfo["MODEL"].asString(), "2.2.26");
  reply(8, R"({"status":1,"type":""})");
  EXPECT_EQ(versionInfo.size(), 0u);
}

TEST_F(ServerChangeMgrTest, ReloginReplies) {
  start();
  AccountData* data = AccountData::getInstance();
  reply(18, R"({"status":1,"userId":7,"accountInfo":{"id":42}})");
  EXPECT_EQ(data->getUserId(), 0);  // signed out: not ours
  data->setMode(kModeViewer);
  reply(18, R"({"status":1,"userId":7,"accountInfo":{"id":42}})", 0);
  EXPECT_EQ(data->getAccountId(), 42);
  EXPECT_EQ(refreshed, (std::vector<std::string>{"Main"}));
  // A refusal that names a server restarts the session; one with code 102 signs out, clears the
  // account and shows the login screen.
  reply(18, R"({"status":0,"server_ip":"127.0.0.1","server_port":18005})");
  EXPECT_EQ(restarts, 1);
  reply(18, R"({"status":0,"code":102})");
  EXPECT_EQ(loginScreens, 1);
  EXPECT_EQ(data->getMode(), kModeSignedOut);
  EXPECT_EQ(data->getAccountId(), 0);
}

TEST_F(ServerChangeMgrTest, BroadcastsUpdateTheRecords) {
  start();
  AccountData* data = AccountData::getInstance();
  struct Push {
    const char* body;
  } pushes[] = {
      {R"({"type":"camera add","info":{"id":7,"name":"gate"}})"},
      {R"({"type":"camera edit","info":"{\"id\":8,\"name\":\"door\"}"})"},
      {R"({"type":"camera edit","info":{"id":7,"name":"gate2"}})"},
      {R"({"type":"hub add","info":{"hubId":3,"name":"hall"}})"},
      {R"({"type":"schedule add","info":{"id":4,"camera_id":7,"schedule_mask":1,"from":"0100","to":"0200"}})"},
      {R"({"type":"schedule add","info":{"id":5,"camera_id":7}})"},  // no mask
      {R"({"type":"toaster on","info":{"id":7}})"},
      {R"({"type":"camera remove"})"},
  };
  for (const Push& p : pushes) reply(64, p.body, 0);
  EXPECT_EQ(data->getCameraInfoById(7).name, "gate2");
  EXPECT_EQ(data->getCameraInfoById(8).name, "door");
  EXPECT_EQ(data->getHubInfoById(3).name, "hall");
  EXPECT_EQ(data->getScheduleById(4).from, "0100");
  EXPECT_EQ(data->getScheduleById(5).id, -1);
  EXPECT_TRUE(data->isDeviceListChanged());

  reply(64, R"({"type":"camera remove","info":{"id":7}})", 0);
  reply(64, R"({"type":"hub remove","info":{"id":3}})", 0);
  reply(64, R"({"type":"schedule remove","info":{"id":4}})", 0);
  // A missing camera reads back as id 0, a missing hub or schedule as -1.
  EXPECT_EQ(data->getCameraInfoById(7).id, 0);
  EXPECT_EQ(data->getHubInfoById(3).id, -1);
  EXPECT_EQ(data->getScheduleById(4).id, -1);
  // Both counts cover the whole test, so a push added to the table can change them. Six matches
  // the four camera and hub pushes with info plus the two removals.
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "Main"), 6);
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "SchedulesList"), 3);

  // Relayed from another device of the account: not the server's word.
  reply(64, R"({"type":"camera add","info":{"id":9}})", 0, 1234);
  EXPECT_EQ(data->getCameraInfoById(9).id, 0);
}

TEST_F(ServerChangeMgrTest, ListsAndCloudCredentials) {
  start();
  AccountData* data = AccountData::getInstance();
  reply(36, R"({"status":1,"list":[{"id":1},{"id":2}]})");
  EXPECT_EQ(data->getCameraList().size(), 2u);
  // A failed reply must not empty the list, even though it carries an empty one.
  reply(36, R"({"status":0,"list":[]})");
  EXPECT_EQ(data->getCameraList().size(), 2u);
  reply(102, R"({"status":1,"data":[{"id":1,"camera_id":1,"schedule_mask":1}]})", 0);
  EXPECT_EQ(data->getScheduleList().size(), 1u);

  reply(177, R"({"status":1,"SecretAccessKey":"sk","AccessKeyId":"ak","UserName":"u","region":"r","bucket":"b"})");
  EXPECT_EQ(data->getS3SecretAccessKey(), "sk");
  EXPECT_EQ(data->getS3AccessKeyId(), "ak");
  EXPECT_EQ(data->getS3UserName(), "u");
  EXPECT_EQ(data->getS3Region(), "r");
  EXPECT_EQ(data->getS3Bucket(), "b");
  reply(177, R"({"status":1,"SecretAccessKey":"evil"})", 1, 55);
  EXPECT_EQ(data->getS3SecretAccessKey(), "sk");

  reply(136, R"({"status":1,"accessToken":"at","refreshToken":"rt","folderId":"f"})");
  EXPECT_EQ(drive, "at|rt|f");
  reply(140, "{}");
  reply(2, "not json at all");
  // The status must be the number 1; as text it is refused and the state stays where it was.
  reply(3, R"({"status":"1"})");
  EXPECT_EQ(mgr->getState(), kSwitchCheckDefault);
}

TEST_F(ServerChangeMgrTest, FramesArriveThroughTheEventBus) {
  start();
  auto* bus = abm::EventCustonListenerManager::getInstance();
  bus->postFrame(0xFE, 1, -1, 5, 64, 0, R"({"type":"camera add","info":{"id":31}})");
  bus->postFrame(0xFE, 2, 4321, 5, 64, 0, R"({"type":"camera add","info":{"id":32}})");
  // Posted frames wait until updateData() delivers them. The manager receives them as a bus
  // listener, and the one from sender 4321 is ignored.
  bus->updateData(0.1f);
  EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(31).id, 31);
  EXPECT_EQ(AccountData::getInstance()->getCameraInfoById(32).id, 0);
}

TEST_F(ServerChangeMgrTest, LoginFreeCommands) {
  for (int cmd : {3, 5, 15, 16, 17, 18, 28}) EXPECT_FALSE(ServerChangeMgr::needsLogin(cmd));
  // 26 needs a login, yet the first test sends it without one: the queue holds such requests back
  // only after a switch. The handshake sends 2 by itself, not through the queue.
  for (int cmd : {0, 2, 26, 29, 102, 177}) EXPECT_TRUE(ServerChangeMgr::needsLogin(cmd));
}

}  // namespace
