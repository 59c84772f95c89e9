// The logout that must reach the server: request 29 leaves through the
// link's send queue behind whatever is queued, and the reset to the default
// server (which closes the connection) waits for it.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cocos2d.h"
#include "core/base/SecretSettings.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/SessionLogout.h"
#include "gateway/GatewayPeer.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using testsupport::eventually;

namespace {

class SessionLogoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 60000;
    peer = std::make_unique<gatewaypeer::GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    // Signed in on the account's server, away from the default one.
    int addrId = peer->assignAddrId();
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.defaultServerPort = peer->port();
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->accountPort();
      s.ownAddrId = addrId;
      s.serverPublicKey = peer->publicKeyPem();
    });
    cocos2d::UserDefault::getInstance()->setStringForKey("Token", "00112233445566778899aabbccddeeff");
    cocos2d::UserDefault::getInstance()->setIntegerForKey("Mode", 1);
    AccountData::getInstance()->setMode(1);
  }
  void TearDown() override {
    GatewayLinkPort::install(nullptr);
    port.reset();
    link.reset();
  }
  void startLink() {
    LinuxNetMgr::Options options;
    options.reconnectPauseMs = 20;
    options.sendIdleSleepMs = 5;
    link = std::make_unique<LinuxNetMgr>(options);
    port = std::make_unique<LinuxNetLinkPort>(link.get());
    GatewayLinkPort::install(port.get());
    link->Start();
    ASSERT_TRUE(eventually([&] { return link->GetConnectState() == CONNECT_OK; }));
  }
  bool peerSaw(uint8_t cmd, bool onAccountServer) {
    for (const auto& f : peer->received()) {
      if (f.cmd != cmd) continue;
      for (const auto& c : peer->connections()) {
        if (c.id == f.connId) return c.accountServer == onAccountServer;
      }
      return true;  // its connection has closed since: it came before the reset
    }
    return false;
  }

  testsupport::WritableHome home;
  testsupport::TempDir state;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<LinuxNetMgr> link;
  std::unique_ptr<LinuxNetLinkPort> port;
};

TEST_F(SessionLogoutTest, LogoutBehindAFullSendQueueStillReachesTheAccountServer) {
  startLink();
  EXPECT_TRUE(link->isSendQueueFlushed());
  // A burst of other requests ahead of the logout, more than the socket
  // buffers hold, so the send thread is still writing when 29 is queued.
  constexpr int kBulkFrames = 600;
  const std::string bulk(8192, 'x');
  for (int i = 0; i < kBulkFrames; ++i) ASSERT_TRUE(link->sendFrame(160, 0, bulk, 0xFD, -1));
  EXPECT_TRUE(logoutAndReset(10000));
  EXPECT_TRUE(link->isSendQueueFlushed());
  EXPECT_TRUE(ServerChangeMgr::getInstance()->isOnDefaultServer());
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeSignedOut);
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");

  ASSERT_TRUE(eventually([&] { return peerSaw(29, true); }));
  size_t bulkFrames = 0;
  for (const auto& f : peer->received()) bulkFrames += f.cmd == 160;
  EXPECT_EQ(bulkFrames, static_cast<size_t>(kBulkFrames));
  // The link goes on to the default server.
  EXPECT_TRUE(eventually([&] {
    for (const auto& c : peer->connections()) {
      if (!c.accountServer) return true;
    }
    return false;
  }));
}

TEST_F(SessionLogoutTest, WithoutALinkTheSessionStillEndsHere) {
  EXPECT_FALSE(logoutAndReset());  // nothing took request 29
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeSignedOut);
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getIntegerForKey("Mode"), 0);
  EXPECT_TRUE(ServerChangeMgr::getInstance()->isOnDefaultServer());
}

TEST_F(SessionLogoutTest, LogoutDropsTheTokenFromBothStoresAndKeepsTheCodes) {
  // A token in the secret store and an older build's clear copy beside it.
  ASSERT_TRUE(SecretSettings::save(SecretSettings::kToken, "aabbccddeeff00112233445566778899"));
  cocos2d::UserDefault::getInstance()->setStringForKey("Token", "00112233445566778899aabbccddeeff");
  AccountData::getInstance()->setAccountId(42);
  AccountData::getInstance()->setUserAuthKey(7, "Kx7pQ2mN9aBc");

  logoutAndReset();
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
  EXPECT_EQ(cocos2d::UserDefault::getInstance()->getStringForKey("Token", "absent"), "absent");
  std::string secrets = testsupport::readFile(cocos2d::FileUtils::getInstance()->getWritablePath() +
                                              "secrets/secrets.json");
  EXPECT_EQ(secrets.find("aabbccdd"), std::string::npos);
  // The user's security code outlives the session: the next sign-in of the
  // same user on this PC still shows it.
  EXPECT_EQ(SecretSettings::load("42-7"), "Kx7pQ2mN9aBc");
}

}  // namespace
