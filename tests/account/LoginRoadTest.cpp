// The sign-in road as a person walks it, against the stand-in gateway:
// typing and tapping Login, the overlay, the landing on the viewer home, the
// automatic sign-in of the next start, a wrong password, and a gateway that
// is down until Try Again.
#include <set>
#include <string>
#include <vector>

#include "account/AccountValues.h"
#include "account/LoginRoadFixture.h"
#include "account/LoginScene.h"
#include "app/AppDelegate.h"
#include "core/base/ByteStrings.h"
#include "core/base/JsonText.h"
#include "core/base/SecretSettings.h"
#include "core/base/UserDefaultStrings.h"

namespace logintest {
namespace {

// The session key of every request 17 (its "token") at the stand-in.
std::vector<std::string> loginTokens(const std::vector<gatewaypeer::PeerFrame>& logins) {
  std::vector<std::string> tokens;
  for (const auto& f : logins) tokens.push_back(stringToJson(f.payload)["token"].asString());
  return tokens;
}

TEST_F(LoginRoadTest, TypedSignInLandsOnTheViewerHomeAndTheNextStartSignsInByItself) {
  testing::internal::CaptureStderr();
  startClient();
  harness.run(LoginScene::createScene());
  ASSERT_EQ(screen(), "LoginScene");
  typeCredentials(kEmail, kPassword);
  peer->holdReplies(true);  // the answer waits until the overlay is seen
  ASSERT_TRUE(harness.tap("LoginScene/login"));
  EXPECT_TRUE(overlayShown());
  peer->holdReplies(false);

  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  EXPECT_FALSE(overlayShown());
  ASSERT_NE(GlobalMethod::getInstance()->getCurrentLayout(), nullptr);
  EXPECT_EQ(session()->getMode(), kModeViewer);
  EXPECT_EQ(session()->getUserId(), 7);
  EXPECT_EQ(session()->getDeviceKey(), hexStringToBytes(kMediaKeyHex));  // unwrapped with this PC's key
  EXPECT_TRUE(session()->isJustLoggedIn());
  EXPECT_FALSE(settings()->getBoolForKey("isShowTutorial", true));
  EXPECT_EQ(settings()->getStringForKey("Username"), kEmail);
  EXPECT_EQ(settings()->getStringForKey("Password"), "");  // never stored

  // Lookup on the default server, login on the account's server, under the
  // key the request carried.
  auto lookups = framesOf(5);
  auto logins = framesOf(17);
  ASSERT_EQ(lookups.size(), 1u);
  ASSERT_EQ(logins.size(), 1u);
  Json::Value request = stringToJson(logins[0].payload);
  EXPECT_EQ(request["email"].asString(), kEmail);
  EXPECT_EQ(request["mode"].asInt(), 1);
  EXPECT_EQ(request["publicKey"].asString(), getUserDefaultString("publicKey"));
  std::string token = request["token"].asString();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_TRUE(isLowerHex(token));
  EXPECT_EQ(session()->getAESKey(), hexStringToBytes(token));
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), token);
  EXPECT_EQ(settings()->getIntegerForKey("Mode"), 1);
  EXPECT_EQ(settings()->getIntegerForKey("UserId"), 7);
  for (const auto& c : peer->connections()) {
    if (!c.dataChannel) {
      EXPECT_TRUE(c.accountServer);
    }
  }

  // Restart: nothing typed, the saved session signs in again.
  stopClient();
  size_t mark = peer->received().size();
  startClient();
  int mode = settings()->getIntegerForKey("Mode");
  int userId = settings()->getIntegerForKey("UserId");
  AppDelegate::FirstScene first = AppDelegate::chooseFirstScene(mode, userId, token, true);
  ASSERT_EQ(first, AppDelegate::FirstScene::kAutoLogin);
  harness.run(AppDelegate::createFirstScene(first, mode, userId, token, designSize));
  ASSERT_EQ(screen(), "AutoLogin");
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  EXPECT_TRUE(sawFrame(18, mark));
  EXPECT_FALSE(sawFrame(17, mark));
  EXPECT_EQ(session()->getMode(), kModeViewer);
  EXPECT_EQ(session()->getDeviceKey(), hexStringToBytes(kMediaKeyHex));
  stopClient();

  // Nothing secret reached the log: not the password, the session key, the
  // media key or the device's private key.
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find(kMediaKeyHex), std::string::npos);
  std::string privatePem = getUserDefaultString("privateKey");
  ASSERT_GT(privatePem.size(), 100u);
  EXPECT_EQ(log.find(privatePem.substr(40, 40)), std::string::npos);
}

TEST_F(LoginRoadTest, WrongPasswordShowsTheServersMessageAndEveryTryGetsAFreshKey) {
  startClient();
  harness.run(LoginScene::createScene());
  typeCredentials("  ada@example.org ", "wrong horse");
  ASSERT_TRUE(harness.tap("LoginScene/login"));
  ASSERT_TRUE(runUntil([&] { return messageBox() != nullptr; }));
  // The stand-in refuses the lookup; the server's text stands alone in the box.
  EXPECT_EQ(messageLines(), std::vector<std::string>{"unknown user"});
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(screen(), "LoginScene");
  auto* box = harness.findAs<cocos2d::ui::EditBox>("LoginScene/email");
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->getText(), kEmail);  // trimmed in place, kept for the next try
  closeMessage();

  // The right password: the lookup passes, the login proper is refused
  // twice, then accepted; each request 17 brings its own key.
  harness.findAs<cocos2d::ui::EditBox>("LoginScene/password")->setText(kPassword);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt < 2) {
      scenarios->refuseLogin("wrong e-mail or password");
    } else {
      scenarios->reset();
    }
    size_t before = framesOf(17).size();
    ASSERT_TRUE(harness.tap("LoginScene/login"));
    ASSERT_TRUE(runUntil([&] { return framesOf(17).size() > before && !overlayShown(); }));
    if (attempt == 2) break;
    ASSERT_TRUE(runUntil([&] { return messageBox() != nullptr; }));
    EXPECT_EQ(messageLines(), std::vector<std::string>{"wrong e-mail or password"});
    EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
    EXPECT_EQ(screen(), "LoginScene");
    closeMessage();
  }
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  std::vector<std::string> tokens = loginTokens(framesOf(17));
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), 3u);
  for (const std::string& t : tokens) EXPECT_EQ(hexStringToBytes(t).size(), 16u) << t;
  EXPECT_EQ(session()->getAESKey(), hexStringToBytes(tokens.back()));
}

TEST_F(LoginRoadTest, InputChecksComeBeforeAnyRequest) {
  startClient();
  harness.run(LoginScene::createScene());
  struct Row {
    int mode;
    const char* email;
    const char* password;
    int text;
  };
  const Row rows[] = {
      {0, kEmail, kPassword, 127},  // no role chosen
      {1, "", kPassword, 123},
      {1, "   ", kPassword, 123},  // only spaces is no address
      {1, kEmail, "", 124},
  };
  for (const Row& r : rows) {
    loginMode = r.mode;
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/email")->setText(r.email);
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/password")->setText(r.password);
    ASSERT_TRUE(harness.tap("LoginScene/login"));
    // Titled "Alert", the text above the title.
    EXPECT_EQ(messageLines(), (std::vector<std::string>{getLangString(r.text), getLangString(11)}))
        << r.mode << " '" << r.email << "'";
    EXPECT_FALSE(overlayShown());
    closeMessage();
  }
  harness.steps(30);
  EXPECT_TRUE(ServerChangeMgr::getInstance()->getRequests().empty());
  EXPECT_FALSE(sawFrame(5));
  EXPECT_FALSE(sawFrame(17));
}

TEST_F(LoginRoadTest, GatewayDownOffersTryAgainWhichWorksOnceTheGatewayIsBack) {
  const std::string token = "00112233445566778899aabbccddeeff";
  uint16_t accountPort = peer->accountPort();
  stopPeer();
  settings()->setIntegerForKey("Mode", 1);
  settings()->setIntegerForKey("UserId", 7);
  settings()->setStringForKey("Token", token);
  startClient();
  harness.run(AutoLogin::createScene(1, 7, token));
  ASSERT_EQ(screen(), "AutoLogin");
  harness.steps(3);
  EXPECT_TRUE(overlayShown());
  EXPECT_TRUE(harness.find("AutoLogin/loading")->isVisible());
  EXPECT_FALSE(harness.find("AutoLogin/tryAgain")->isVisible());

  // 15 s of frames without a link.
  ASSERT_TRUE(runUntil([&] { return messageBox() != nullptr; }, 1200));
  EXPECT_GE(harness.clock(), 15.0);
  EXPECT_EQ(messageLines(), std::vector<std::string>{getLangString(612)});
  EXPECT_FALSE(overlayShown());
  EXPECT_TRUE(harness.find("AutoLogin/tryAgain")->isVisible());
  EXPECT_FALSE(harness.find("AutoLogin/loading")->isVisible());
  closeMessage();

  // The gateway comes back where it was, still knowing the session.
  startPeer(defaultPort, accountPort);
  handlers->acceptToken(token, 7);
  ASSERT_TRUE(harness.tap("AutoLogin/tryAgain"));
  EXPECT_FALSE(harness.find("AutoLogin/tryAgain")->isVisible());
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  EXPECT_TRUE(sawFrame(5));
  EXPECT_TRUE(sawFrame(18));
  EXPECT_EQ(session()->getDeviceKey(), hexStringToBytes(kMediaKeyHex));
}

TEST_F(LoginRoadTest, GatewayBackWithinTheLinkWaitSignsInWithoutTryAgain) {
  const std::string token = "00112233445566778899aabbccddeeff";
  uint16_t accountPort = peer->accountPort();
  stopPeer();
  startClient();
  harness.run(AutoLogin::createScene(1, 7, token));
  harness.advance(8);  // most of the 15 s link wait
  EXPECT_EQ(messageBox(), nullptr);
  startPeer(defaultPort, accountPort);
  handlers->acceptToken(token, 7);
  bool retryOffered = false;
  ASSERT_TRUE(runUntil([&] {
    retryOffered |= harness.find("AutoLogin/tryAgain") && harness.find("AutoLogin/tryAgain")->isVisible();
    return landedOn("Main");
  }));
  EXPECT_FALSE(retryOffered);
  EXPECT_EQ(messageBox(), nullptr);
}

}  // namespace
}  // namespace logintest
