// The login completion against the stand-in's replies: a key that unwraps
// or fails in each of its ways, no key for this device, a mode the program
// has no screen for, the three home screens; and the reaction to the
// gateway's FRAME_CMD_NET_ERROR codes.
#include "account/ChangeMode.h"
#include "account/LoginCompletion.h"
#include "account/LoginRoadFixture.h"
#include "account/LoginScene.h"
#include "core/FakeGatewayLink.h"
#include "core/base/ByteStrings.h"
#include "core/base/JsonText.h"
#include "core/base/SecretSettings.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/SessionLogout.h"
#include "ui/MessageBoxText.h"

namespace logintest {
namespace {

// What the stand-in does to the reply, and what the person sees after.
struct ReplyRow {
  const char* what;
  std::function<void(Scenarios&)> setUp;
  // "Main" is looked up anywhere in the node tree. Any other name must be the last child of the
  // scene that is neither the loading overlay nor the message box.
  const char* screen;  // where the road ends
  int text;            // the message shown there (0: none)
  bool keepsSession;
};

TEST_F(LoginRoadTest, EveryLoginReplyEndsOnItsScreenOrLogsOut) {
  const std::string payload = scenarios->accountPayload();
  std::string badDigest = payload;
  // An 'a' becomes 'b' and anything else becomes 'a', so the character always changes while the
  // length stays the same. The row therefore reaches the digest comparison instead of failing as
  // too short.
  badDigest[40] = badDigest[40] == 'a' ? 'b' : 'a';
  const ReplyRow rows[] = {
      {"fixture key", [](Scenarios&) {}, "Main", 0, true},
      {"65th character ignored", [&](Scenarios& s) { s.wrapDeviceKeyPayload(payload + "7"); }, "Main", 0, true},
      {"empty device key", [](Scenarios& s) { s.deviceKeyText(""); }, "LoginScene", 129, false},
      {"device key not hex", [](Scenarios& s) { s.deviceKeyText("zz"); }, "LoginScene", 130, false},
      {"63 characters", [&](Scenarios& s) { s.wrapDeviceKeyPayload(payload.substr(0, 63)); }, "LoginScene", 131,
       false},
      {"digest mismatch", [&](Scenarios& s) { s.wrapDeviceKeyPayload(badDigest); }, "LoginScene", 132, false},
      {"no key, not admin", [](Scenarios& s) { s.withoutDeviceKey("", "user"); }, "LoginScene", 618, false},
      {"mode 0", [](Scenarios& s) { s.grantMode(0); }, "LoginScene", 616, false},
      {"mode 4", [](Scenarios& s) { s.grantMode(4); }, "LoginScene", 616, false},
      {"camera", [](Scenarios& s) { s.grantMode(2); }, "CameraMain", 0, true},
      {"hub", [](Scenarios& s) { s.grantMode(3); }, "HubLayout", 0, true},
  };
  // One client serves all the rows, so whatever a row leaves in the session, the settings or the
  // server choice is still there when the next one begins.
  startClient();
  for (const ReplyRow& r : rows) {
    SCOPED_TRACE(r.what);
    // Replies set up by the previous row would otherwise still apply, since a row changes only
    // what it needs.
    scenarios->reset();
    r.setUp(*scenarios);
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    harness.run(LoginScene::createScene());
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/email")->setText(kEmail);
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/password")->setText(kPassword);
    size_t mark = peer->received().size();
    ASSERT_TRUE(harness.tap("LoginScene/login"));
    // The missing overlay proves nothing alone, as it is also absent before the tap takes effect.
    // Frame 17 shows that the login really went out.
    ASSERT_TRUE(runUntil([&] { return sawFrame(17, mark) && !overlayShown(); }));
    // Rows with a message wait for the box, because LoginScene is already on screen before the
    // reply and landedOn would be true at once.
    ASSERT_TRUE(runUntil([&] { return r.text != 0 ? messageBox() != nullptr : landedOn(r.screen); }));
    harness.steps(2);
    EXPECT_TRUE(landedOn(r.screen)) << screen();
    if (r.text != 0) {
      EXPECT_EQ(messageText(), getLangString(r.text));
    }
    if (r.keepsSession) {
      EXPECT_EQ(settings()->getIntegerForKey("Mode"), session()->getMode());
      // The session holds the key as raw bytes, so the hex constant is decoded before comparing.
      // For the 65-character row this shows that the extra character left the key unchanged.
      EXPECT_EQ(session()->getDeviceKey(), hexStringToBytes(kMediaKeyHex));
      continue;
    }
    // Nothing of the unusable session stays: the next start must not sign
    // in again into it, and the server hears the logout.
    EXPECT_EQ(session()->getMode(), kModeSignedOut);
    EXPECT_EQ(settings()->getIntegerForKey("Mode"), 0);
    EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
    EXPECT_TRUE(session()->getDeviceKey().empty());
    EXPECT_TRUE(ServerChangeMgr::getInstance()->isOnDefaultServer());
    // The logout passes through the link's own thread, so it needs real time: 600 frames are 10 s
    // of scene time but may take little more than 0.6 s on the clock.
    ASSERT_TRUE(runUntil([&] { return sawFrame(29, mark); }, 600));
    // The box stays open until here, so the checks above show that the session is cleared without
    // waiting for the OK tap.
    closeMessage();
  }
}

TEST_F(LoginRoadTest, LoginScreenRoleTravelsInTheLoginRequest) {
  startClient();
  // loginMode is a global that SetUp puts back to 1. The client is not restarted between the two
  // modes, so the second login runs over the first one's session.
  for (int mode : {2, 3}) {
    loginMode = mode;
    harness.run(LoginScene::createScene());
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/email")->setText(kEmail);
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/password")->setText(kPassword);
    size_t mark = peer->received().size();
    ASSERT_TRUE(harness.tap("LoginScene/login"));
    ASSERT_TRUE(runUntil([&] { return landedOn(mode == 2 ? "CameraMain" : "HubLayout"); }));
    auto logins = framesOf(17, mark);
    // Exactly one login per tap; the assert also stops the test before logins[0] could read an
    // empty list.
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(stringToJson(logins[0].payload)["mode"].asInt(), mode);
    EXPECT_EQ(session()->getMode(), mode);
  }
}

// Each row ends the road between the lookup, frame 5, and the login, frame 17: the overlay goes,
// the login screen stays and the default server remains chosen.
TEST_F(LoginRoadTest, LookupAnswersThatEndTheWait) {
  startClient();
  struct Row {
    const char* what;
    std::function<void(Scenarios&)> setUp;
    // An empty string means that a box must appear but its text is not compared.
    const char* message;  // null: the wait ends silently
  };
  const Row rows[] = {
      {"refused", [](Scenarios& s) { s.refuseLookup("no such account"); }, "no such account"},
      {"no server", [](Scenarios& s) { s.lookupWithoutServerInfo(); }, ""},
      {"no password echoed", [](Scenarios& s) { s.lookupEchoesNoPassword(); }, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    scenarios->reset();
    r.setUp(*scenarios);
    harness.run(LoginScene::createScene());
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/email")->setText(kEmail);
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/password")->setText(kPassword);
    size_t mark = peer->received().size();
    ASSERT_TRUE(harness.tap("LoginScene/login"));
    ASSERT_TRUE(runUntil([&] { return sawFrame(5, mark) && !overlayShown(); }));
    // The checks below are mostly about things that must not happen, so a road that wrongly went
    // on gets a few frames to show it.
    harness.steps(5);
    EXPECT_EQ(screen(), "LoginScene");
    EXPECT_EQ(messageBox() != nullptr, r.message != nullptr);
    if (r.message && *r.message) {
      EXPECT_EQ(messageText(), r.message);
    }
    EXPECT_FALSE(sawFrame(17, mark));
    EXPECT_TRUE(ServerChangeMgr::getInstance()->isOnDefaultServer());
    if (messageBox()) closeMessage();
  }
}

// The completion's own table, with a recording link: who sends what, and
// which screen it leaves.
class CompletionUnitTest : public ::testing::Test {
 protected:
  // The singletons outlive a single test, so they are reset here. The harness is a member and
  // already exists, which is why the window size can be read.
  void SetUp() override {
    designSize = cocos2d::Director::getInstance()->getWinSize();
    screenWidth = designSize.width;
    screenHeight = designSize.height;
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    link.connectState = 1;
    pushToken.clear();
    voipPushToken.clear();
  }
  void TearDown() override {
    pushToken.clear();
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
  }
  // A successful reply for an admin whose key fields are both empty. Tests overwrite only the
  // fields their case depends on.
  static Json::Value reply(int mode) {
    Json::Value v;
    v["status"] = 1;
    v["mode"] = mode;
    v["token"] = "00112233445566778899aabbccddeeff";
    v["userId"] = 7;
    v["userInfo"]["id"] = 7;
    v["userInfo"]["role"] = "admin";
    v["userInfo"]["auth_key"] = "";
    v["authInfo"]["auth_key"] = "";
    return v;
  }
  std::vector<int> sent() { return link.commands(); }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  FakeGatewayLink link;
};

// Frame 69 carries the registration. It is skipped for an empty token or one the server already
// has, sent for a missing or different one, and put in the request queue on the tutorial road.
TEST_F(CompletionUnitTest, PushTokenIsRegisteredOnlyWhenTheServerLacksIt) {
  struct Row {
    const char* token;
    Json::Value pushInfo;
    LoginRoad road;
    bool sentAtOnce, queued;
  };
  Json::Value same;
  same["push_token"] = "tok";
  Json::Value other;
  other["push_token"] = "old";
  const Row rows[] = {
      {"", Json::Value(), LoginRoad::kLoginScreen, false, false},
      {"tok", same, LoginRoad::kLoginScreen, false, false},
      {"tok", Json::Value(), LoginRoad::kLoginScreen, true, false},
      {"tok", other, LoginRoad::kAutoLogin, true, false},
      {"tok", Json::Value(), LoginRoad::kTutorial, false, true},
  };
  for (const Row& r : rows) {
    link.clear();
    // The queue belongs to a singleton, so a request left by an earlier row would count as this
    // row's.
    ServerChangeMgr::getInstance()->clearRequests();
    pushToken = r.token;
    // The device key in this reply is empty, so the rows that expect frame 69 also show that
    // registering the token does not depend on a usable key.
    Json::Value v = reply(1);
    v["pushInfo"] = r.pushInfo;
    harness.run(LoginScene::createScene());
    completeLogin(jsonToString(v), v, r.road);
    std::vector<int> cmds = sent();
    bool atOnce = std::find(cmds.begin(), cmds.end(), 69) != cmds.end();
    bool queued = false;
    for (const auto& q : ServerChangeMgr::getInstance()->getRequests()) queued |= q.cmd == 69;
    EXPECT_EQ(atOnce, r.sentAtOnce) << r.token;
    EXPECT_EQ(queued, r.queued) << r.token;
  }
}

TEST_F(CompletionUnitTest, TutorialFlagIsWrittenOnlyByTheTypedRoads) {
  const std::pair<LoginRoad, bool> rows[] = {
      {LoginRoad::kLoginScreen, true}, {LoginRoad::kAutoLogin, false}, {LoginRoad::kSocial, true},
      {LoginRoad::kRegistration, true}, {LoginRoad::kTutorial, false}};
  for (const auto& [road, writes] : rows) {
    // Starts from true because a road that writes the flag sets it to false; starting from false
    // would hide the write.
    cocos2d::UserDefault::getInstance()->setBoolForKey("isShowTutorial", true);
    Json::Value v = reply(1);  // an empty device key: stops after the flag
    harness.run(LoginScene::createScene());
    completeLogin(jsonToString(v), v, road);
    // For kLoginScreen, writes is true and false is expected; for kAutoLogin the initial true must
    // survive.
    EXPECT_EQ(cocos2d::UserDefault::getInstance()->getBoolForKey("isShowTutorial", true), !writes);
  }
}

TEST_F(CompletionUnitTest, RegistrationLeavesTheRefusalLogoutToItsMessageBox) {
  Json::Value v = reply(1);
  // No authInfo together with a role other than admin is the refusal that shows text 618.
  v["authInfo"] = Json::Value();
  v["userInfo"]["role"] = "user";
  harness.run(LoginScene::createScene());
  int closed = 0;
  // On the registration road the caller passes a callback for the closing of the box. Until then
  // no frame 29 is sent and the mode stays as the reply set it.
  EXPECT_EQ(completeLogin(jsonToString(v), v, LoginRoad::kRegistration, [&] { ++closed; }), LoginOutcome::kRefused);
  std::vector<int> cmds = sent();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 29), 0);
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeViewer);
  PopListView* box = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(uitest::messageBoxText(box), getLangString(618));
  harness.tap(box->okButton);
  harness.step();
  EXPECT_EQ(closed, 1);

  // The login screen's road logs out at once.
  link.clear();
  harness.run(LoginScene::createScene());
  // Without a callback the logout is complete when completeLogin returns: frame 29 and the
  // signed-out mode are checked with no frame stepped in between.
  EXPECT_EQ(completeLogin(jsonToString(v), v, LoginRoad::kLoginScreen), LoginOutcome::kRefused);
  cmds = sent();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 29), 1);
  EXPECT_EQ(AccountData::getInstance()->getMode(), kModeSignedOut);
}

// Codes 1 and 2 reconnect on the same screen, 3 goes to AutoLogin, 4 and 7 show text 617 and sign
// out. Code 8, a code given as a string and a body that is not JSON change nothing.
TEST_F(CompletionUnitTest, NetErrorCodes) {
  struct Row {
    const char* body;
    int reconnects;
    const char* screen;  // after the frame (and after closing its message)
    int text;
  };
  const Row rows[] = {
      {R"({"code":1})", 1, "ChangeMode", 0},
      {R"({"code":2})", 1, "ChangeMode", 0},
      {R"({"code":3})", 0, "AutoLogin", 0},  // the saved session signs in again
      {R"({"code":4})", 0, "LoginScene", 617},
      {R"({"code":7})", 0, "LoginScene", 617},
      {R"({"code":8})", 0, "ChangeMode", 0},
      {R"({"code":"4"})", 0, "ChangeMode", 0},
      {"not json", 0, "ChangeMode", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
    // Every row starts signed in again, because closing the 617 box clears the token and code 3
    // needs a saved session to go on with.
    settings->setIntegerForKey("Mode", 1);
    settings->setIntegerForKey("UserId", 7);
    SecretSettings::save(SecretSettings::kToken, "00112233445566778899aabbccddeeff");
    AccountData::getInstance()->setMode(1);
    // ChangeMode is the starting screen, so a row that expects it says that the frame left the
    // screen alone.
    harness.runNode(ChangeMode::createWithSize(designSize));
    link.reconnects = 0;
    EventCustonServerFrame frame(0xFD, 0, -1, 0, 0, 0, r.body);
    // The handler is called directly, not through the bus, so its effects need only the few frames
    // stepped below.
    handleNetError(&frame);
    harness.steps(2);
    if (r.text != 0) {
      PopListView* box = dynamic_cast<PopListView*>(harness.scene()->getChildByName(PopListView::kNodeName));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(uitest::messageBoxText(box), getLangString(r.text));
      EXPECT_EQ(AccountData::getInstance()->getMode(), kModeViewer);  // until the box closes
      harness.tap(box->okButton);
      harness.steps(2);
      EXPECT_EQ(AccountData::getInstance()->getMode(), kModeSignedOut);
      EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
    }
    EXPECT_EQ(link.reconnects, r.reconnects);
    std::string shown;
    // Applies the same rule as LoginRoadTest's screen(): overlay and message box are skipped and
    // the last remaining child names the screen.
    for (cocos2d::Node* child : harness.scene()->getChildren()) {
      if (child->getName() != "loading" && child->getName() != PopListView::kNodeName) shown = child->getName();
    }
    EXPECT_EQ(shown, r.screen);
  }
}

}  // namespace
}  // namespace logintest
