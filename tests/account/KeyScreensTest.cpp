// The device authorisation and security-code generation screens on their
// own: requests are read from the request queue, replies are handed to the
// event bus as the link would deliver them, and keys are checked by
// unwrapping what the screens registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "account/AccountValues.h"
#include "account/AuthKeyPayload.h"
#include "account/AuthScene.h"
#include "account/GenAuthScene.h"
#include "cocos2d.h"
#include "core/FakeGatewayLink.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/JsonText.h"
#include "core/base/SecretSettings.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "home/Main.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/MessageBoxText.h"
#include "ui/ScreenshotCheck.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"

using cocos2d::ui::EditBox;

namespace {


// Body of a login reply as the key screens receive it. They keep it until the keys are settled,
// and its mode then picks the home screen.
std::string loginReply(int mode, const std::string& role = "admin") {
  Json::Value reply;
  reply["status"] = 1;
  reply["mode"] = mode;
  reply["userId"] = kUserId;
  reply["userInfo"]["id"] = kUserId;
  reply["userInfo"]["role"] = role;
  reply["modeInfo"]["cameraInfo"]["id"] = 11;
  reply["authInfo"] = Json::Value();
  return jsonToString(reply);
}

// Body of a reply to request 26. An empty authKey says that the account has no key: the code
// screen takes that as a withdrawn key and signs out, while the generation screen takes it as
// leave to upload its own.
std::string userInfoReply(const std::string& authKey) {
  Json::Value reply;
  reply["status"] = 1;
  reply["userInfo"]["id"] = kUserId;
  reply["userInfo"]["auth_key"] = authKey;
  return jsonToString(reply);
}

// Status 1 accepts a request and 0 refuses it. On a refusal the screens show the message as it
// stands.
std::string statusReply(int status, const std::string& message = "") {
  Json::Value reply;
  reply["status"] = status;
  reply["message"] = message;
  return jsonToString(reply);
}

// Plays the server by hand: a test taps, takes the queued request, and delivers the reply it
// wants. Nothing is answered by itself, so each intermediate state can be checked, such as what is
// stored between two replies.
class KeyScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes a fresh key pair into the user defaults, where the screens look for it. The copies
    // read back here let a test unwrap what was registered, or restore a public key it has
    // deleted.
    ASSERT_TRUE(GenerateRSAKeyPair());
    publicPem = getUserDefaultString("publicKey");
    privatePem = getUserDefaultString("privateKey");
    AccountData::resetInstanceForTest();
    // Made before the harness, whose start drops every scheduled job: the
    // queue keeps what the screens ask for, for the test to read.
    ServerChangeMgr::resetInstanceForTest();
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    harness = std::make_unique<testsupport::SceneHarness>();
    designSize = cocos2d::Director::getInstance()->getWinSize();
    // Layouts read these globals, so they must hold the window's size before a screen is created.
    screenWidth = designSize.width;
    screenHeight = designSize.height;
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    session()->setAccountId(kAccountId);
    session()->setUserId(kUserId);
    // Landing in the ordinary mode creates the home screen through this factory. It is
    // process-wide state, which is why TearDown clears it again.
    GlobalMethod::setHomeFactory([](const cocos2d::Size& size) { return Main::create(size); });
    mediaKey = makeRandomBytes(16);
  }
  void TearDown() override {
    // The scene goes first, while the layout and the factory it may refer to are still set.
    // Clearing those two afterwards keeps this test's screen out of the next one.
    harness.reset();
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
  }

  static AccountData* session() { return AccountData::getInstance(); }
  static cocos2d::UserDefault* settings() { return cocos2d::UserDefault::getInstance(); }

  void openAuthScene(int mode = 1, const std::string& role = "admin") {
    // The key handed over opens with kCode, and the role goes into both the scene and the login
    // reply so that the two agree.
    harness->run(AuthScene::createScene(kUserId, role, wrapWithSecurityCode(mediaKey, kCode),
                                        loginReply(mode, role)));
    ASSERT_NE(authScene(), nullptr);
  }
  void openGenAuthScene(int mode = 1) {
    harness->run(GenAuthScene::createScene(kUserId, loginReply(mode)));
    ASSERT_NE(genAuthScene(), nullptr);
  }
  // Looked up by name on each call, because tests replace the scene and a stored pointer would
  // outlive it.
  AuthScene* authScene() const { return harness->findAs<AuthScene>("AuthScene"); }
  GenAuthScene* genAuthScene() const { return harness->findAs<GenAuthScene>("GenAuthScene"); }
  EditBox* codeBox() const { return harness->findAs<EditBox>("AuthScene/email"); }

  void typeCode(const std::string& code) {
    ASSERT_TRUE(harness->tap(codeBox()));
    ASSERT_TRUE(harness->typeText(code));
    harness->pressReturn();
  }
  // A reply as the link delivers it, then a frame for the scene change.
  void deliver(uint8_t cmd, uint8_t type, const std::string& body) {
    // Type 1 marks a reply and type 0 a push. A screen waiting for command 26 must ignore a 26 of
    // type 0.
    EventCustonServerFrame frame(0xFE, 0, -1, 0, cmd, type, body);
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
    harness->steps(2);
  }
  // The requests the screens queued, in order, then forgotten.
  std::vector<ServerRequest> takeRequests() {
    // This is a reference to the manager's own queue, so the entries are copied out before
    // clearRequests() empties it.
    const auto& queued = ServerChangeMgr::getInstance()->getRequests();
    std::vector<ServerRequest> out(queued.begin(), queued.end());
    ServerChangeMgr::getInstance()->clearRequests();
    return out;
  }
  // Empties the queue and insists that it held exactly one request, so it also proves that nothing
  // else was asked. With any other count it returns a null value instead of indexing a list that
  // may be empty.
  Json::Value onlyRequest(uint8_t cmd) {
    std::vector<ServerRequest> requests = takeRequests();
    EXPECT_EQ(requests.size(), 1u);
    if (requests.size() != 1) return Json::Value();
    EXPECT_EQ(requests[0].cmd, cmd);
    EXPECT_EQ(requests[0].mode, 0xFE);
    EXPECT_EQ(requests[0].target, -1);
    return stringToJson(requests[0].body);
  }
  bool overlayShown() const { return harness->scene() && harness->scene()->getChildByName("loading"); }
  std::string messageText() const {
    auto* box = harness->scene() ? dynamic_cast<PopListView*>(harness->scene()->getChildByName(PopListView::kNodeName))
                                 : nullptr;
    return uitest::messageBoxText(box);
  }
  void closeMessage() {
    auto* box = dynamic_cast<PopListView*>(harness->scene()->getChildByName(PopListView::kNodeName));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(harness->tap(box->okButton));
    // The message's follow-up, such as the change to the login screen, shows only after these
    // frames. Tests may read screenName() right after closing.
    harness->steps(2);
  }
  std::string screenName() const {
    cocos2d::Scene* scene = harness->scene();
    if (!scene) return "";
    std::string last;
    for (cocos2d::Node* child : scene->getChildren()) {
      // The wait overlay and the message box lie in the same scene as the screen, so they are
      // skipped. Of the remaining children the last one counts, and only direct children are seen.
      if (child->getName() != "loading" && child->getName() != PopListView::kNodeName) last = child->getName();
    }
    return last;
  }
  // Logout doesn't pass through the request queue: it goes straight to the link, so it is read
  // from the sent frames and takeRequests() never returns it.
  std::vector<SentFrame> logoutsSent() {
    std::vector<SentFrame> out;
    for (const SentFrame& f : link.frames) {
      if (f.cmd == 29) out.push_back(f);
    }
    return out;
  }

  // The device key of a request 30, unwrapped with this device's private key.
  std::string deviceKeyOf(const Json::Value& request) {
    std::string key;
    EXPECT_EQ(unwrapDeviceKey(request["deviceKey"].asString(), privatePem, &key), DeviceKeyResult::kOk);
    return key;
  }

  // Declared first, so it is built before the other members and before SetUp writes any settings,
  // and is destroyed after them.
  testsupport::WritableHome home;
  FakeGatewayLink link;
  std::unique_ptr<testsupport::SceneHarness> harness;
  std::string publicPem, privatePem, mediaKey;
};

}  // namespace

TEST_F(KeyScreens, AuthSceneShowsTheAdminOrTheUserVariant) {
  struct Row {
    const char* role;
    int prompt;
    bool forget;
  };
  // The comparison is exact: "Admin" with a capital and an empty role both get the user's variant,
  // which has another prompt and no way to reset the code.
  const Row rows[] = {{"admin", 150, true}, {"user", 151, false}, {"Admin", 151, false}, {"", 151, false}};
  for (const Row& row : rows) {
    openAuthScene(1, row.role);
    std::vector<std::string> texts = harness->visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), getLangString(row.prompt)), texts.end()) << row.role;
    EXPECT_EQ(harness->find("AuthScene/forget") != nullptr, row.forget) << row.role;
    EXPECT_NE(harness->find("AuthScene/submit"), nullptr);
    EXPECT_EQ(std::string(codeBox()->getPlaceHolder()), getLangString(148));
  }
}

TEST_F(KeyScreens, CodeBoxIsMaskedUntilTheUserAsksToSeeIt) {
  openAuthScene();
  EXPECT_EQ(codeBox()->getInputFlag(), EditBox::InputFlag::PASSWORD);
  ASSERT_TRUE(harness->tap("AuthScene/showCode"));
  EXPECT_EQ(codeBox()->getInputFlag(), EditBox::InputFlag::SENSITIVE);
  ASSERT_TRUE(harness->tap("AuthScene/showCode"));
  EXPECT_EQ(codeBox()->getInputFlag(), EditBox::InputFlag::PASSWORD);
}

TEST_F(KeyScreens, RightCodeStoresTheKeyRegistersThisDeviceAndLands) {
  // An older code is put in place so that the checks below can tell when it is replaced. It has to
  // survive until the reply to request 30 accepts the device.
  SecretSettings::save("42-7", "old code");
  openAuthScene(1);
  typeCode(kCode);
  ASSERT_TRUE(harness->tap("AuthScene/submit"));
  EXPECT_EQ(onlyRequest(26)["userId"].asInt(), kUserId);
  EXPECT_TRUE(overlayShown());
  deliver(26, 1, userInfoReply(wrapWithSecurityCode(mediaKey, kCode)));
  EXPECT_EQ(session()->getDeviceKey(), mediaKey);
  // The registration follows directly from the reply to 26, without another tap. What it carries
  // must unwrap with this device's private key to the same media key the code opened.
  Json::Value registration = onlyRequest(30);
  EXPECT_EQ(registration["userId"].asInt(), kUserId);
  EXPECT_EQ(deviceKeyOf(registration), mediaKey);
  EXPECT_TRUE(overlayShown());
  EXPECT_EQ(SecretSettings::load("42-7"), "old code");  // not before the server accepted
  deliver(30, 1, statusReply(1));
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(SecretSettings::load("42-7"), kCode);
  EXPECT_NE(harness->findAnywhere("Main"), nullptr);
}

TEST_F(KeyScreens, WrongOrEmptyCodeShowsTheErrorAndAllowsAnotherTry) {
  // The empty code is not rejected on the tap: request 26 goes out as usual and the error comes
  // with its reply, just as for a wrong code.
  for (const std::string& typed : {std::string(), std::string("Rk7pQ2mN9aBd")}) {
    takeRequests();
    openAuthScene();
    if (!typed.empty()) typeCode(typed);
    ASSERT_TRUE(harness->tap("AuthScene/submit"));
    onlyRequest(26);
    deliver(26, 1, userInfoReply(wrapWithSecurityCode(mediaKey, kCode)));
    EXPECT_EQ(messageText(), getLangString(149)) << typed;
    EXPECT_TRUE(takeRequests().empty()) << "no device key for a wrong code";
    EXPECT_EQ(session()->getDeviceKey(), "");
    closeMessage();
    ASSERT_TRUE(harness->tap("AuthScene/submit"));
    onlyRequest(26);  // each try fetches the key again
  }
}

TEST_F(KeyScreens, WithdrawnUserKeyClearsTheLocalCodeAndSignsOut) {
  // Both the saved code and the session's key are set beforehand, so that finding them empty at
  // the end proves they were removed.
  SecretSettings::save("42-7", kCode);
  session()->setDeviceKey(mediaKey);
  openAuthScene();
  typeCode(kCode);
  ASSERT_TRUE(harness->tap("AuthScene/submit"));
  takeRequests();
  // The typed code is right, but the account no longer has a key for it to open. The screen
  // therefore forgets the code, sends one logout and clears the session before it shows the
  // message.
  deliver(26, 1, userInfoReply(""));
  EXPECT_EQ(SecretSettings::load("42-7"), "");
  ASSERT_EQ(logoutsSent().size(), 1u);
  EXPECT_EQ(logoutsSent()[0].mode, 0xFD);
  EXPECT_EQ(logoutsSent()[0].body, "{}");
  EXPECT_EQ(session()->getUserId(), 0);
  EXPECT_EQ(session()->getDeviceKey(), "");
  EXPECT_EQ(messageText(), getLangString(618));
  closeMessage();
  EXPECT_EQ(screenName(), "LoginScene");
}

TEST_F(KeyScreens, RefusedRepliesShowTheServersMessage) {
  openAuthScene();
  typeCode(kCode);
  ASSERT_TRUE(harness->tap("AuthScene/submit"));
  takeRequests();
  deliver(26, 1, statusReply(0, "user is locked"));
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(messageText(), "user is locked");
  closeMessage();
  // The code isn't typed again: the box keeps it after a refusal, so this try gets as far as
  // request 30.
  ASSERT_TRUE(harness->tap("AuthScene/submit"));
  deliver(26, 1, userInfoReply(wrapWithSecurityCode(mediaKey, kCode)));
  takeRequests();
  deliver(30, 1, statusReply(0, "device limit reached"));
  EXPECT_EQ(messageText(), "device limit reached");
  EXPECT_EQ(screenName(), "AuthScene");
}

TEST_F(KeyScreens, OnlyTheAwaitedReplyOrANetErrorEndsTheWait) {
  openAuthScene();
  // No code is needed for this test, since an empty one still sends request 26 and starts the
  // wait.
  ASSERT_TRUE(harness->tap("AuthScene/submit"));
  ASSERT_TRUE(overlayShown());
  deliver(36, 1, statusReply(1));  // another screen's reply
  deliver(26, 0, "{}");            // a push of the awaited command
  deliver(30, 1, statusReply(1));  // a reply nobody waits for: no landing either
  EXPECT_TRUE(overlayShown());
  EXPECT_EQ(screenName(), "AuthScene");
  // Command 0 with an error code reports a broken connection. It ends the wait whatever command
  // was awaited, and awaitedCommand() is back at 0.
  deliver(0, 0, "{\"code\":1}");
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(authScene()->awaitedCommand(), 0);
}

TEST_F(KeyScreens, NoPublicKeyIsReportedInsteadOfStoppingSilently) {
  // The code can still open the account's key, but without a public key there is nothing to wrap
  // it for. The flow stops between 26 and 30 with a message and sends no registration.
  settings()->deleteValueForKey("publicKey");
  openAuthScene();
  typeCode(kCode);
  ASSERT_TRUE(harness->tap("AuthScene/submit"));
  takeRequests();
  deliver(26, 1, userInfoReply(wrapWithSecurityCode(mediaKey, kCode)));
  EXPECT_EQ(messageText(), getLangString(634));
  EXPECT_TRUE(takeRequests().empty());
}

TEST_F(KeyScreens, CodeResetRequestAndItsReplies) {
  openAuthScene();
  ASSERT_TRUE(harness->tap("AuthScene/forget"));
  EXPECT_EQ(onlyRequest(7), Json::Value(Json::objectValue));
  EXPECT_TRUE(overlayShown());
  // A refusal leaves the screen open, so the reset can be asked for again. An accepted one leads
  // to the login screen once its message is closed, without a logout frame.
  deliver(7, 1, statusReply(0, "not allowed"));
  EXPECT_EQ(messageText(), "not allowed");
  closeMessage();
  ASSERT_TRUE(harness->tap("AuthScene/forget"));
  takeRequests();
  deliver(7, 1, statusReply(1));
  EXPECT_EQ(messageText(), getLangString(126));
  EXPECT_TRUE(logoutsSent().empty());
  closeMessage();
  EXPECT_EQ(screenName(), "LoginScene");
}

TEST_F(KeyScreens, BackSignsOutOnTheServerFirst) {
  for (int which = 0; which < 2; ++which) {
    // The first round ends signed out with a logout on record. Both are put back here, or the
    // second round would count two logouts and start without a user.
    link.clear();
    session()->setUserId(kUserId);
    if (which == 0) openAuthScene(); else openGenAuthScene();
    auto* back = harness->findAnywhere("back");
    ASSERT_TRUE(harness->tap(back));
    harness->steps(2);
    ASSERT_EQ(logoutsSent().size(), 1u) << which;
    EXPECT_EQ(logoutsSent()[0].mode, 0xFD);
    EXPECT_EQ(session()->getUserId(), 0);
    EXPECT_EQ(screenName(), "LoginScene");
  }
}

TEST_F(KeyScreens, SavedModeChoosesTheHomeScreen) {
  struct Row {
    int mode;
    const char* screen;
  };
  // Mode 1 lands on Main and mode 3 on HubLayout. Mode 0 names no home screen, so the
  // authorisation screen stays even though the device was registered.
  const Row rows[] = {{1, "Main"}, {3, "HubLayout"}, {0, "AuthScene"}};
  for (const Row& row : rows) {
    openAuthScene(row.mode);
    typeCode(kCode);
    ASSERT_TRUE(harness->tap("AuthScene/submit"));
    deliver(26, 1, userInfoReply(wrapWithSecurityCode(mediaKey, kCode)));
    takeRequests();
    deliver(30, 1, statusReply(1));
    if (std::string(row.screen) == "Main") {
      // Main is searched for at any depth, while screenName() looks only at the scene's direct
      // children.
      EXPECT_NE(harness->findAnywhere("Main"), nullptr);
    } else {
      EXPECT_EQ(screenName(), row.screen) << row.mode;
    }
  }
}

TEST_F(KeyScreens, EveryGenAuthSceneShowsANewCode) {
  std::set<std::string> codes;
  for (int i = 0; i < 5; ++i) {
    openGenAuthScene();
    std::string code = genAuthScene()->securityCode();
    EXPECT_EQ(code.size(), kSecurityCodeLength);
    EXPECT_EQ(code.find_first_not_of(kSecurityCodeAlphabet), std::string::npos);
    auto* shown = harness->findAs<cocos2d::ui::Text>("GenAuthScene/text/code");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getString(), code);
    // A set drops duplicates, so five entries after five openings mean that no code was shown
    // twice.
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 5u);
}

TEST_F(KeyScreens, FinishRegistersTheNewKeyTwiceAndLands) {
  // The whole chain is 26, 124, 30: ask whether the account has a key, upload the new one wrapped
  // under the code, then register it for this device. Each request waits for the reply before it,
  // and mode 3 makes the chain end on HubLayout.
  openGenAuthScene(3);
  const std::string code = genAuthScene()->securityCode();
  ASSERT_TRUE(harness->tap("GenAuthScene/finish"));
  // The account may have got a key since this login: asked first.
  EXPECT_EQ(onlyRequest(26)["userId"].asInt(), kUserId);
  deliver(26, 1, userInfoReply(""));
  Json::Value upload = onlyRequest(124);
  EXPECT_EQ(upload["userId"].asInt(), kUserId);
  std::string userAuthKey = upload["userAuthKey"].asString();
  // The wrapped key is kept in the session as soon as it is uploaded, whereas the device key and
  // the code are stored only after the server has accepted the 124.
  EXPECT_EQ(session()->getAuthKey(), userAuthKey);
  std::string key;
  ASSERT_TRUE(unwrapWithSecurityCode(userAuthKey, code, &key));  // the code the screen shows opens it
  EXPECT_EQ(session()->getDeviceKey(), "");  // not before the server took it
  deliver(124, 1, statusReply(1));
  EXPECT_EQ(session()->getDeviceKey(), key);
  EXPECT_EQ(SecretSettings::load("42-7"), code);
  Json::Value registration = onlyRequest(30);
  EXPECT_EQ(deviceKeyOf(registration), key);
  deliver(30, 1, statusReply(1));
  EXPECT_EQ(screenName(), "HubLayout");
}

TEST_F(KeyScreens, AKeyMadeMeanwhileElsewhereLeadsToTheCodeScreen) {
  openGenAuthScene();
  ASSERT_TRUE(harness->tap("GenAuthScene/finish"));
  takeRequests();
  // A different key under a different code, as if another device had finished first. Uploading
  // over it would replace the key that device already relies on, so the person is sent to enter
  // the other code instead.
  std::string rival = wrapWithSecurityCode(makeRandomBytes(16), makeRandomCode());
  deliver(26, 1, userInfoReply(rival));
  EXPECT_TRUE(takeRequests().empty()) << "no 124 over another device's key";
  EXPECT_EQ(screenName(), "AuthScene");
  EXPECT_NE(harness->find("AuthScene/forget"), nullptr);  // still the admin
}

TEST_F(KeyScreens, DeviceStepFailureKeepsTheKeyAndFinishRepeatsIt) {
  // Without a public key the upload still succeeds and only the device step fails, which leaves
  // the account with a key that this device hasn't registered.
  settings()->deleteValueForKey("publicKey");
  openGenAuthScene();
  ASSERT_TRUE(harness->tap("GenAuthScene/finish"));
  takeRequests();
  deliver(26, 1, userInfoReply(""));
  std::string first = onlyRequest(124)["userAuthKey"].asString();
  deliver(124, 1, statusReply(1));
  EXPECT_EQ(messageText(), getLangString(634));
  EXPECT_TRUE(takeRequests().empty());
  closeMessage();
  // The value comes first and the name second. With the public key back, the second try can get
  // past the step that failed.
  setUserDefaultString(publicPem, "publicKey");
  ASSERT_TRUE(harness->tap("GenAuthScene/finish"));
  takeRequests();
  deliver(26, 1, userInfoReply(first));  // our own key from the first try
  // The server now reports a key, but it equals the one this screen uploaded, so it isn't treated
  // as another device's. The very same wrapped key is sent again; a new one would no longer match
  // what the account holds.
  EXPECT_EQ(onlyRequest(124)["userAuthKey"].asString(), first);
  deliver(124, 1, statusReply(0, "try later"));
  EXPECT_EQ(messageText(), "try later");
  EXPECT_EQ(screenName(), "GenAuthScene");
}

TEST_F(KeyScreens, NoCodeOrKeyReachesTheLog) {
  // Capturing starts before the scene opens, because the code is made along with the scene and
  // could be logged right then.
  testing::internal::CaptureStderr();
  openGenAuthScene(1);
  const std::string code = genAuthScene()->securityCode();
  ASSERT_TRUE(harness->tap("GenAuthScene/finish"));
  takeRequests();
  deliver(26, 1, userInfoReply(""));
  std::string userAuthKey = onlyRequest(124)["userAuthKey"].asString();
  deliver(124, 1, statusReply(1));
  std::string deviceKey = onlyRequest(30)["deviceKey"].asString();
  std::string key = session()->getDeviceKey();
  deliver(30, 1, statusReply(1));
  openAuthScene();
  typeCode(kCode);
  ASSERT_TRUE(harness->tap("AuthScene/submit"));
  deliver(26, 1, userInfoReply(wrapWithSecurityCode(mediaKey, kCode)));
  std::string log = testing::internal::GetCapturedStderr();
  // Raw key bytes would hardly be found in a text log, so the two media keys are searched for in
  // hex. The wrapped forms and both codes are searched for as they are.
  for (const std::string& secret : {code, std::string(kCode), bytesToHexString(key), bytesToHexString(mediaKey),
                                    userAuthKey, deviceKey}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "a secret in the log";
  }
}

TEST_F(KeyScreens, ScreensDrawTheirTextsInEachLanguage) {
  for (int language : {LanguageManager::kEnglish, LanguageManager::kJapanese, LanguageManager::kChinese}) {
    // Set before the scenes are created, so that their texts are built in this language.
    LanguageManager::getInstance()->setLanguage(language);
    openAuthScene(1, "admin");
    uitest::saveAndCheckTexts(*harness, language, "authorisation", authScene());
    openGenAuthScene();
    // The code stands clear of the notice, which fits its panel.
    auto* panel = harness->find("GenAuthScene/text");
    // World coordinates put the panel and the texts inside it on one scale, so their edges can be
    // compared directly.
    cocos2d::Rect code = uitest::worldRect(harness->find("GenAuthScene/text/code"));
    cocos2d::Rect intro = uitest::worldRect(harness->find("GenAuthScene/text/intro"));
    cocos2d::Rect rest = uitest::worldRect(harness->find("GenAuthScene/text/rest"));
    EXPECT_FALSE(code.intersectsRect(intro)) << language;
    EXPECT_FALSE(code.intersectsRect(rest)) << language;
    EXPECT_GE(rest.getMinY(), uitest::worldRect(panel).getMinY()) << language;
    // The upper edge may pass the panel's by one unit, while the lower edge has no such allowance.
    EXPECT_LE(intro.getMaxY(), uitest::worldRect(panel).getMaxY() + 1) << language;
    uitest::saveAndCheckTexts(*harness, language, "security-code", genAuthScene());
  }
}
