// The sign-in screens act on a lookup reply (command 5) only when the
// server itself sent it. The same frame relayed from another address names
// a host of its choosing: acted on, it would send the saved session token
// or the typed password there, or sign this PC in to the account it names.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "account/AccountValues.h"
#include "account/AutoLogin.h"
#include "account/LoginScene.h"
#include "account/OauthLogin.h"
#include "account/RegisterScene.h"
#include "account/TutorialScene.h"
#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "core/session/ServerRequest.h"
#include "support/RecordingLink.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

namespace {

constexpr const char* kOwnHost = "127.0.0.1";
constexpr const char* kNamedHost = "203.0.113.9";
constexpr const char* kLookup =
    R"({"status":1,"serverInfo":{"server_ip":"203.0.113.9","server_port":18010},)"
    R"("email":"mallory@example.org","password":"hunter22","type":"google","uuid":"u-1"})";

class LookupSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetScreenState();
    writablePath = home.path() + "/";
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    GatewayLinkPort::install(&link);
    // The social sign-in opens its page in the browser: here nothing opens.
    cocos2d::Application::setUrlOpenerForTest("true");
  }
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    cocos2d::Application::setUrlOpenerForTest("xdg-open");
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }
  void pointAtOwnServer() {
    SessionState::getInstance()->update([](SessionSnapshot& s) {
      s.defaultServerHost = s.defaultServerIp = s.serverHost = kOwnHost;
      s.defaultServerPort = s.serverPort = 18004;
    });
    ServerChangeMgr::getInstance()->clearRequests();
    link.sent.clear();
  }
  // A sign-in request (16, 17 or 18) queued or sent since the lookup.
  bool signInSent() const {
    for (uint8_t cmd : {FRAME_CMD_SOCIAL_LOGIN, FRAME_CMD_USER_LOGIN, FRAME_CMD_USER_RELOGIN}) {
      if (!link.of(cmd).empty()) return true;
      for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests())
        if (r.cmd == cmd) return true;
    }
    return false;
  }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  testsupport::RecordingLink link;
};

TEST_F(LookupSenderTest, OnlyTheServersLookupReplyMovesASignInScreen) {
  struct Screen {
    const char* name;
    std::function<cocos2d::Scene*()> scene;
  };
  const Screen screens[] = {
      {"login", [] { return LoginScene::createScene(); }},
      {"automatic login", [] { return AutoLogin::createScene(1, 7, "00112233445566778899aabbccddeeff"); }},
      {"registration", [] { return RegisterScene::createScene(); }},
      {"tutorial",
       [] {
         cocos2d::Scene* scene = cocos2d::Scene::create();
         scene->addChild(TutorialScene::create(cocos2d::Size(screenWidth, screenHeight)));
         return scene;
       }},
      {"social sign-in", [] { return OauthLogin::createScene("/oauth/google"); }},
  };
  for (const Screen& screen : screens) {
    for (int sender : {kPeer, kServer}) {
      SCOPED_TRACE(std::string(screen.name) + (sender == kServer ? ", from the server" : ", from a peer"));
      harness.run(screen.scene());
      harness.advance(0.1f);
      pointAtOwnServer();
      testsupport::deliverFrame(harness, sender, FRAME_CMD_SERVER_LOOKUP, FRAME_CMD_RES, kLookup);
      harness.step();
      bool moved = SessionState::getInstance()->get().serverHost == kNamedHost;
      if (sender == kServer) {
        // The same frame from the server is acted on: the refusal above is
        // the sender's, not the frame's.
        EXPECT_TRUE(moved);
      } else {
        EXPECT_FALSE(moved);
        EXPECT_FALSE(signInSent());
      }
    }
  }
}

}  // namespace
