// No reply can crash a sign-in screen or leave it deaf: the login screen
// (the server lookup and the login reply, which fills the whole session),
// the automatic sign-in, the social sign-in, the tutorial's sign-up, the
// registration, the password reset, the role chooser and the two
// security-code screens get their
// recorded replies with every value swapped for each other kind of JSON
// value and for edge numbers, and afterwards each either took the user on
// or still answers a tap. A screen joins with one row of the table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/AccountValues.h"
#include "account/AuthKeyPayload.h"
#include "account/AuthScene.h"
#include "account/AutoLogin.h"
#include "account/ChangeMode.h"
#include "account/GenAuthScene.h"
#include "account/LoginScene.h"
#include "account/OauthLogin.h"
#include "account/RegisterScene.h"
#include "account/SendEmail.h"
#include "account/TutorialScene.h"
#include "core/FakeGatewayLink.h"
#include "core/base/AppValues.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "gateway/PeerJson.h"
#include "gateway/SessionHandlers.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "support/TypeSwap.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"

using testsupport::RecordedFrame;
using testsupport::fromServer;
using testsupport::TypeSwapRow;

namespace {

// The program around the social sign-in: it opens the browser's page (here
// a program that does nothing) and tells the time the watchdogs read.
struct BrowserStandIn : cocos2d::Application {
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
};
int64_t socialClock = 1000;
int64_t socialNow() { return socialClock; }

// The login reply as the service gives it to the fixture account's viewer.
std::string sessionLoginReply() {
  Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  v["socketId"] = "s-1";
  v["mode"] = 1;
  v["token"] = "00112233445566778899aabbccddeeff";
  v["userId"] = account["userId"];
  v["ftp_port"] = account["ftp_port"];
  v["ftp_server"] = account["ftp_server"];
  v["accountInfo"] = account["accountInfo"];
  v["userInfo"] = account["userInfo"];
  v["panel"]["status"] = gatewaypeer::compact(account["panel"]);
  v["modeInfo"]["cameraList"] = account["cameras"];
  v["modeInfo"]["hubList"] = account["hubs"];
  v["pushInfo"] = Json::Value();
  v["zwaveControllerList"] = Json::Value(Json::arrayValue);
  v["zwaveDeviceList"] = Json::Value(Json::arrayValue);
  // No key wrapped for this device yet: the admin is asked to make one.
  v["authInfo"] = Json::Value();
  return jsonToString(v);
}

// The security code of the account's key in the code screens' rows.

const char* const kSignInLookup =
    R"({"status":1,"serverInfo":{"server_ip":"127.0.0.1","server_port":7001},"email":"ada@example.org",)"
    R"("password":"secret-1"})";

class SignedOutTypeSwap : public ::testing::TestWithParam<size_t> {
 public:
  // The scene's screen of that name, run as the only scene.
  cocos2d::Node* openScene(cocos2d::Scene* scene, const char* name) {
    PopListView::removeFromScene();
    ServerChangeMgr::getInstance()->clearRequests();
    AccountData::resetInstanceForTest();
    harness.run(scene);
    harness.step();
    return harness.findAnywhere(name);
  }
  // The login screen answers when Login with nothing typed says so.
  bool loginAnswers(cocos2d::Node* screen) {
    auto* login = dynamic_cast<LoginScene*>(screen);
    if (!login) return false;
    login->getEmailBox()->setText("");
    cocos2d::Node* button = testsupport::SceneHarness::findBelow(screen, "login");
    if (!button || !harness.tap(button)) return false;
    harness.step();
    return harness.findAnywhere(PopListView::kNodeName) != nullptr;
  }
  // The role chooser answers when a role sends the change again.
  bool chooserAnswers(cocos2d::Node* screen) {
    auto* chooser = dynamic_cast<ChangeMode*>(screen);
    if (!chooser) return false;
    ServerChangeMgr::getInstance()->clearRequests();
    chooser->chooseMode(1);
    harness.step();
    for (const auto& r : ServerChangeMgr::getInstance()->getRequests())
      if (r.cmd == FRAME_CMD_USER_SET_MODE) return true;
    return false;
  }
  // A code screen answers when its button asks the server again (or a
  // reply took the user on).
  bool codeScreenAnswers(cocos2d::Node* screen, const char* button) {
    ServerChangeMgr::getInstance()->clearRequests();
    cocos2d::Node* node = testsupport::SceneHarness::findBelow(screen, button);
    if (!node || !harness.tap(node)) return false;
    harness.step();
    return !ServerChangeMgr::getInstance()->getRequests().empty() || !screen->isRunning();
  }
  // Types the code into the code screen and submits it.
  void submitCode(cocos2d::Node* screen) {
    PopListView::removeFromScene();
    cocos2d::Node* box = testsupport::SceneHarness::findBelow(screen, "email");
    if (box && harness.tap(box)) {
      harness.typeText(kCode);
      harness.pressReturn();
    }
    cocos2d::Node* submit = testsupport::SceneHarness::findBelow(screen, "submit");
    if (submit) harness.tap(submit);
    harness.step();
  }
  // A code screen as the login shows it to the fixture's admin.
  cocos2d::Node* openCodeScreen(cocos2d::Scene* scene, const char* name) {
    cocos2d::Node* screen = openScene(scene, name);
    AccountData::getInstance()->setAccountId(42);
    AccountData::getInstance()->setUserId(7);
    return screen;
  }
  void tapBelow(cocos2d::Node* screen, const char* name) {
    PopListView::removeFromScene();
    if (cocos2d::Node* node = testsupport::SceneHarness::findBelow(screen, name)) harness.tap(node);
    harness.step();
  }
  // The automatic sign-in answers when, once its watchdog offered it, Try
  // Again asks the server again (or a reply took the user on).
  bool autoLoginAnswers(cocos2d::Node* screen) {
    ServerChangeMgr::getInstance()->clearRequests();
    cocos2d::Node* again = testsupport::SceneHarness::findBelow(screen, "tryAgain");
    if (!again || !again->isVisible() || !harness.tap(again)) return false;
    harness.step();
    return !ServerChangeMgr::getInstance()->getRequests().empty() || !screen->isRunning();
  }
  // The tutorial answers when its sign-up form's back leads to the login
  // screen, or on its pages Skip still leads to the closing page (or a
  // reply took the user on).
  bool tutorialAnswers(cocos2d::Node* screen) {
    auto* tutorial = dynamic_cast<TutorialScene*>(screen);
    if (!tutorial) return false;
    cocos2d::Node* back = testsupport::SceneHarness::findBelow(screen, "back");
    if (back && back->isVisible()) {
      if (!harness.tap(back)) return false;
      harness.advance(0.5f);
      return !screen->isRunning();
    }
    cocos2d::Node* closing = testsupport::SceneHarness::findBelow(screen, "closing");
    if (closing && closing->isVisible()) return true;
    if (!harness.tap(tutorial->getSkipButton())) return false;
    harness.advance(0.5f);
    closing = testsupport::SceneHarness::findBelow(screen, "closing");
    return !screen->isRunning() || (closing && closing->isVisible());
  }
  // The social sign-in, its page open in the "browser", which has just
  // handed back the sign-in's callback.
  cocos2d::Node* openSocialSignIn() {
    if (!browser) browser = std::make_unique<BrowserStandIn>();
    cocos2d::Application::setUrlOpenerForTest("/bin/true");
    OauthLogin::setClockForTest(socialNow);
    webBaseUrl = "https://web.example";
    cocos2d::Node* screen = openScene(OauthLogin::createScene("/auth/google"), "OauthLogin");
    harness.advance(1.0f);  // past the page's opening
    return screen;
  }
  void handBackCallback(cocos2d::Node* screen) {
    auto* social = dynamic_cast<OauthLogin*>(screen);
    if (!social) return;
    socialSignInCallback = "uuid=g-123&type=google&state=" + social->getStateNonce();
    harness.advance(0.5f);
  }
  // The social sign-in answers when, once its watchdog gave up, Try Again
  // asks the server again (or a reply took the user on).
  bool socialAnswers(cocos2d::Node* screen) {
    socialClock += 1000;
    harness.advance(1.0f);
    PopListView::removeFromScene();
    if (!screen->isRunning()) return true;
    ServerChangeMgr::getInstance()->clearRequests();
    cocos2d::Node* again = testsupport::SceneHarness::findBelow(screen, "tryAgain");
    if (!again || !again->isVisible() || !harness.tap(again)) return false;
    harness.step();
    return !ServerChangeMgr::getInstance()->getRequests().empty() || !screen->isRunning();
  }
  testsupport::SceneHarness& scenes() { return harness; }
  std::unique_ptr<BrowserStandIn> browser;
  std::string mediaKey = makeRandomBytes(16);

 protected:
  void SetUp() override {
    testsupport::resetScreenState();
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    link.connectState = 1;
    testsupport::useStandInHome();
    // This device's key pair, which the code screens wrap the account's key for.
    ASSERT_TRUE(GenerateRSAKeyPair());
  }
  void TearDown() override {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
    AutoLogin::setClock(nullptr);
    OauthLogin::setClockForTest(nullptr);
    cocos2d::Application::setUrlOpenerForTest("xdg-open");
    socialSignInCallback.clear();
    isInBackground = false;
    webBaseUrl.clear();
    ServerChangeMgr::getInstance()->clearRequests();
    LanguageManager::destroyInstance();
  }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  FakeGatewayLink link;
};

struct SignedOutRow {
  const char* name;
  std::function<TypeSwapRow(SignedOutTypeSwap&)> make;
};

const SignedOutRow kSignedOutRows[] = {
    {"Login",
     [](SignedOutTypeSwap& t) {
       TypeSwapRow row{"login",
                       [&t] { return t.openScene(LoginScene::createScene(), "LoginScene"); },
                       {fromServer(FRAME_CMD_SERVER_LOOKUP, kSignInLookup), fromServer(FRAME_CMD_USER_LOGIN, sessionLoginReply())},
                       {}};
       // The first screen has no back: Login must still answer.
       row.answers = [&t](cocos2d::Node* s) { return t.loginAnswers(s); };
       return row;
     }},
    {"AutomaticSignIn",
     [](SignedOutTypeSwap& t) {
       TypeSwapRow row{"automatic sign-in",
                       [&t] {
                         // Its watchdogs read the test's clock.
                         AutoLogin::setClock([&t] { return static_cast<int64_t>(t.scenes().clock()); });
                         return t.openScene(AutoLogin::createScene(1, 7, "00112233445566778899aabbccddeeff"),
                                            "AutoLogin");
                       },
                       {fromServer(FRAME_CMD_SERVER_LOOKUP, kSignInLookup), fromServer(FRAME_CMD_USER_RELOGIN, sessionLoginReply())},
                       {}};
       row.answers = [&t](cocos2d::Node* s) { return t.autoLoginAnswers(s); };
       return row;
     }},
    {"SocialSignIn",
     [](SignedOutTypeSwap& t) {
       TypeSwapRow row{"social sign-in",
                       [&t] { return t.openSocialSignIn(); },
                       {fromServer(FRAME_CMD_SERVER_LOOKUP,
                               R"({"status":1,"serverInfo":{"server_ip":"127.0.0.1","server_port":7001},)"
                               R"("type":"google","uuid":"g-123"})"),
                        fromServer(FRAME_CMD_SOCIAL_LOGIN, sessionLoginReply())},
                       {}};
       row.frames[0].before = [&t](cocos2d::Node* s) { t.handBackCallback(s); };
       row.answers = [&t](cocos2d::Node* s) { return t.socialAnswers(s); };
       return row;
     }},
    {"Tutorial",
     [](SignedOutTypeSwap& t) {
       TypeSwapRow row{"tutorial",
                       [&t] {
                         PopListView::removeFromScene();
                         ServerChangeMgr::getInstance()->clearRequests();
                         AccountData::resetInstanceForTest();
                         TutorialScene* tutorial = TutorialScene::create(designSize);
                         t.scenes().runNode(tutorial);
                         t.scenes().step();
                         return tutorial;
                       },
                       {fromServer(FRAME_CMD_REGISTER, R"({"status":1,"message":""})"),
                        fromServer(FRAME_CMD_SERVER_LOOKUP, kSignInLookup), fromServer(FRAME_CMD_USER_LOGIN, sessionLoginReply())},
                       {}};
       // The tutorial's first page has no back: Skip must still answer.
       row.answers = [&t](cocos2d::Node* s) { return t.tutorialAnswers(s); };
       return row;
     }},
    {"Registration",
     [](SignedOutTypeSwap& t) {
       return TypeSwapRow{"registration",
                          [&t] { return t.openScene(RegisterScene::createScene(), "RegisterScene"); },
                          {fromServer(FRAME_CMD_REGISTER, R"({"status":1,"message":""})"),
                           fromServer(FRAME_CMD_SERVER_LOOKUP, kSignInLookup),
                           fromServer(FRAME_CMD_USER_LOGIN, sessionLoginReply())},
                          {}};
     }},
    {"PasswordReset",
     [](SignedOutTypeSwap& t) {
       return TypeSwapRow{"password reset",
                          [&t] { return t.openScene(SendEmail::createScene(), "SendEmail"); },
                          {fromServer(FRAME_CMD_USER_FORGOT_PASSWORD, R"({"status":1,"message":"Mail sent"})")},
                          {}};
     }},
    {"RoleChooser",
     [](SignedOutTypeSwap& t) {
       Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
       Json::Value reply;
       reply["status"] = 1;
       reply["mode"] = 1;
       reply["modeInfo"]["cameraList"] = account["cameras"];
       reply["modeInfo"]["hubList"] = account["hubs"];
       TypeSwapRow row{"role chooser",
                       [&t] {
                         auto* chooser = ChangeMode::createWithSize(designSize);
                         t.scenes().runNode(chooser);
                         t.scenes().step();
                         return chooser;
                       },
                       {fromServer(FRAME_CMD_USER_SET_MODE, jsonToString(reply))},
                       {}};
       row.frames[0].before = [](cocos2d::Node* s) {
         if (auto* chooser = dynamic_cast<ChangeMode*>(s)) chooser->chooseMode(1);
       };
       row.answers = [&t](cocos2d::Node* s) { return t.chooserAnswers(s); };
       return row;
     }},
    {"NewSecurityCode",
     [](SignedOutTypeSwap& t) {
       TypeSwapRow row{"new security code",
                       [&t] { return t.openCodeScreen(GenAuthScene::createScene(7, sessionLoginReply()), "GenAuthScene"); },
                       {fromServer(FRAME_CMD_USER_GET_INFO, R"({"status":1,"userInfo":{"id":7,"auth_key":""}})"),
                        fromServer(FRAME_CMD_USER_SET_AUTH_KEY, R"({"status":1,"message":""})"),
                        fromServer(FRAME_CMD_DEVICE_AUTH, R"({"status":1,"message":""})")},
                       {}};
       row.frames[0].before = [&t](cocos2d::Node* s) { t.tapBelow(s, "finish"); };
       row.answers = [&t](cocos2d::Node* s) { return t.codeScreenAnswers(s, "finish"); };
       return row;
     }},
    {"SecurityCode",
     [](SignedOutTypeSwap& t) {
       Json::Value info;
       info["status"] = 1;
       info["userInfo"]["id"] = 7;
       info["userInfo"]["auth_key"] = wrapWithSecurityCode(t.mediaKey, kCode);
       TypeSwapRow row{"security code",
                       [&t] {
                         return t.openCodeScreen(
                             AuthScene::createScene(7, "admin", wrapWithSecurityCode(t.mediaKey, kCode), sessionLoginReply()),
                             "AuthScene");
                       },
                       {fromServer(FRAME_CMD_USER_GET_INFO, jsonToString(info)),
                        fromServer(FRAME_CMD_DEVICE_AUTH, R"({"status":1,"message":""})")},
                       {}};
       row.frames[0].before = [&t](cocos2d::Node* s) { t.submitCode(s); };
       row.answers = [&t](cocos2d::Node* s) { return t.codeScreenAnswers(s, "submit"); };
       return row;
     }},
};

TEST_P(SignedOutTypeSwap, NoReplyCrashesTheScreenOrLeavesItDeaf) {
  testsupport::runTypeSwaps(harness, kSignedOutRows[GetParam()].make(*this));
}

INSTANTIATE_TEST_SUITE_P(Screens, SignedOutTypeSwap, ::testing::Range<size_t>(0, std::size(kSignedOutRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kSignedOutRows[info.param].name); });

}  // namespace
