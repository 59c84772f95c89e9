// Social sign-in against the stand-in gateway. No provider and no browser
// run here: the page is "opened" by a recorder in place of xdg-open, and
// the callback text that a platform layer would deliver is set by the test.
#include <sys/stat.h>

#include "SignedOutFixture.h"
#include "account/OauthLogin.h"
#include "core/base/ByteStrings.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

using accounttest::SignedOutTest;

// Drives the social sign-in screen from the opened page to the stored account keys, and through
// the ways it can fail. openPage() shows the screen and waits until its address has gone to the
// recorder; a test then sets socialSignInCallback, which the screen checks against its own state
// nonce before it sends lookup 5 and then login 16. Failed callbacks and refusals end in a message
// and, once that is closed, on the login screen. An unanswered lookup offers Try Again instead.
int64_t fakeNow = 1000;
// Stands still until a test raises fakeNow; harness->advance() moves frames but not this clock.
int64_t fakeClock() { return fakeNow; }

class OauthTest : public SignedOutTest {
 protected:
  void SetUp() override {
    SignedOutTest::SetUp();
    opened = urls.file("opened");
    std::string recorder = urls.file("open-url");
    // The script appends its first argument as one line, so the file shows both which addresses
    // were opened and how often.
    ASSERT_TRUE(testsupport::writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n"));
    // It is run as a program in place of xdg-open, which needs the executable bit.
    chmod(recorder.c_str(), 0755);
    cocos2d::Application::setUrlOpenerForTest(recorder);
    OauthLogin::setClockForTest(fakeClock);
  }
  void TearDown() override {
    // The clock is set on the class, not on one screen, so it would otherwise stay in place for
    // later tests.
    OauthLogin::setClockForTest(nullptr);
    SignedOutTest::TearDown();
  }
  // Looked up on each call, because each openPage() puts a new screen on stage.
  OauthLogin* screenNow() { return harness->findAs<OauthLogin>("OauthLogin"); }
  // The screen on stage with its page opened in the "browser".
  void openPage(const std::string& path) {
    // The ASSERT_ macros need a function that returns void, and a failure here leaves only this
    // function, not the calling test.
    ASSERT_TRUE(waitForHandshake());
    show(OauthLogin::createScene(path));
    harness->advance(0.2f);
    ASSERT_NE(screenNow(), nullptr);
    ASSERT_TRUE(isInBackground);
  }
  // Needs the screen on stage, so openPage() comes first. For google and g-123 the text is
  // uuid=g-123&type=google&state= followed by the nonce of that screen.
  std::string callbackFor(const std::string& type, const std::string& uuid) {
    return "uuid=" + uuid + "&type=" + type + "&state=" + screenNow()->getStateNonce();
  }

  testsupport::TempDir urls;
  std::string opened;
};

TEST_F(OauthTest, CallbackSignsInAndLandsWithTheAccountsMediaKey) {
  signup->addSocialIdentity("google", "g-123");
  // Taken before the page opens, so the waits below look only at frames of this sign-in.
  size_t from = peer->receivedCount();
  openPage("/auth/google");
  std::string nonce = screenNow()->getStateNonce();
  EXPECT_EQ(nonce.size(), 32u);
  // Comparing the whole file, with its single line end, also shows that the page was opened just
  // once.
  EXPECT_EQ(testsupport::readFile(opened), webBaseUrl + "/auth/google?state=" + nonce + "\n");
  EXPECT_EQ(screenNow()->getPage(), webBaseUrl + "/auth/google?state=" + nonce);

  harness->advance(3);  // the browser has the focus: the screen waits
  EXPECT_EQ(messageShown(), "");
  socialSignInCallback = callbackFor("google", "g-123");
  gatewaypeer::PeerFrame lookup;
  ASSERT_TRUE(waitForFrame(5, &lookup, from));
  Json::Value body = stringToJson(lookup.payload);
  EXPECT_EQ(body["type"].asString(), "google");
  EXPECT_EQ(body["uuid"].asString(), "g-123");
  // The screen empties the text when it takes it, so one callback cannot start a second sign-in.
  EXPECT_TRUE(socialSignInCallback.empty());

  gatewaypeer::PeerFrame login;
  ASSERT_TRUE(waitForFrame(16, &login, from));
  EXPECT_EQ(login.mode, 0xFF);
  body = stringToJson(login.payload);
  // getMemberNames() returns the names in sorted order. The full list is compared, so an extra
  // member fails as well as a missing one.
  EXPECT_EQ(body.getMemberNames(),
            (std::vector<std::string>{"mode", "publicKey", "timezone", "token", "type", "uuid"}));
  EXPECT_EQ(body["mode"].asInt(), 1);
  for (const gatewaypeer::ConnInfo& c : peer->connections()) {
    if (c.id == login.connId) {
      EXPECT_TRUE(c.accountServer);  // after the switch to the account's server
    }
  }
  ASSERT_TRUE(pumpUntil([] { return !AccountData::getInstance()->getDeviceKey().empty(); }));
  // The session key is the token of request 16, turned from hex into bytes.
  EXPECT_EQ(AccountData::getInstance()->getAESKey(), hexStringToBytes(body["token"].asString()));
  Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
  EXPECT_EQ(AccountData::getInstance()->getDeviceKey(), hexStringToBytes(account["mediaKey"].asString()));
  EXPECT_EQ(AccountData::getInstance()->getMode(), 1);
  // The default of true makes a missing entry fail too: the setting must have been written as
  // false.
  EXPECT_FALSE(cocos2d::UserDefault::getInstance()->getBoolForKey("isShowTutorial", true));
  harness->steps(3);
  EXPECT_NE(screenName(), "OauthLogin");
  EXPECT_FALSE(overlayShown());
}

TEST_F(OauthTest, CallbacksThatDoNotNameThisSignInFail) {
  struct Row {
    const char* label;
    // A function rather than a fixed text, because the nonce is known only once the row's screen
    // is open.
    std::function<std::string(const std::string& nonce)> text;
  };
  const Row rows[] = {
      {"no state", [](const std::string&) { return std::string("type=google&uuid=g-123"); }},
      {"another state", [](const std::string&) { return std::string("type=google&uuid=g-123&state=forged"); }},
      {"empty type", [](const std::string& n) { return "type=&uuid=g-123&state=" + n; }},
      {"type without =", [](const std::string& n) { return "type&uuid=g-123&state=" + n; }},
      {"no uuid", [](const std::string& n) { return "type=google&state=" + n; }},
  };
  signup->addSocialIdentity("google", "g-123");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    size_t from = peer->receivedCount();
    openPage("/auth/google");
    socialSignInCallback = r.text(screenNow()->getStateNonce());
    harness->steps(2);
    EXPECT_EQ(messageShown(), getLangString(496));
    ASSERT_TRUE(closeMessage());
    harness->step();
    EXPECT_EQ(screenName(), "LoginScene");
    EXPECT_FALSE(peer->waitForFrame([](const gatewaypeer::PeerFrame& f) { return f.cmd == 5; }, 0, nullptr, from));
    EXPECT_FALSE(isInBackground);
  }
}

TEST_F(OauthTest, BackInFocusWithoutACallbackFailsAfterOneSecond) {
  openPage("/auth/twitter");
  harness->advance(10);
  EXPECT_EQ(messageShown(), "");  // still in the browser
  // Losing and then regaining the focus plays the return from the browser, and from there the wait
  // for a callback runs.
  harness->view()->handleWindowFocus(false);
  harness->view()->handleWindowFocus(true);
  EXPECT_FALSE(isInBackground);
  // 0.9 s is still inside the one-second wait; the next 0.2 s bring it to 1.1 s and past it.
  harness->advance(0.9f);
  EXPECT_EQ(messageShown(), "");
  harness->advance(0.2f);
  EXPECT_EQ(messageShown(), getLangString(496));
  ASSERT_TRUE(closeMessage());
  harness->step();
  EXPECT_EQ(screenName(), "LoginScene");
}

TEST_F(OauthTest, NoBrowserFailsAtOnce) {
  // This program exits with a failure status, as an opener without a browser would. openPage()
  // does not fit here, since it expects the app to be in the background afterwards.
  cocos2d::Application::setUrlOpenerForTest("/bin/false");
  ASSERT_TRUE(waitForHandshake());
  show(OauthLogin::createScene("/auth/facebook"));
  harness->advance(0.2f);
  EXPECT_FALSE(isInBackground);
  EXPECT_EQ(messageShown(), getLangString(496));
  EXPECT_FALSE(overlayShown());
}

TEST_F(OauthTest, NoWebAddressWithinAMinuteIsANetworkError) {
  ASSERT_TRUE(waitForHandshake());
  webBaseUrl.clear();
  show(OauthLogin::createScene("/auth/google"));
  harness->advance(0.2f);
  EXPECT_TRUE(overlayShown());
  // With the 0.2 s above this makes 59.2 s, just short of the minute; the next 1.5 s reach 60.7 s.
  harness->advance(59, 0.1f);
  EXPECT_EQ(messageShown(), "");
  harness->advance(1.5f, 0.1f);
  EXPECT_EQ(messageShown(), getLangString(133));
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(testsupport::readFile(opened), "");
}

TEST_F(OauthTest, RefusedLookupAndLoginShowTheServersMessage) {
  struct Row {
    uint8_t failing;
    const char* message;
  };
  const Row rows[] = {{5, "lookup refused"}, {16, "social login refused"}};
  signup->addSocialIdentity("google", "g-123");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    signup->failWith(r.failing, r.message);
    openPage("/auth/google");
    socialSignInCallback = callbackFor("google", "g-123");
    ASSERT_TRUE(pumpUntil([&] { return !messageShown().empty(); }));
    EXPECT_EQ(messageShown(), r.message);
    EXPECT_FALSE(overlayShown());
    ASSERT_TRUE(closeMessage());
    harness->step();
    EXPECT_EQ(screenName(), "LoginScene");
    // An empty message lifts the refusal. Without it the lookup would still fail in the second
    // row, and request 16 would never be reached.
    signup->failWith(r.failing, "");
    EXPECT_FALSE(isInBackground);
  }
}

TEST_F(OauthTest, UnansweredLookupOffersTryAgainWhichWorks) {
  signup->addSocialIdentity("google", "g-123");
  gatewaypeer::GatewayPeer::Handler lookup = peer->handler(5);
  // Swallows the lookup without a reply, so only the timeout can end the wait.
  peer->setHandler(5, [](gatewaypeer::GatewayPeer&, const gatewaypeer::PeerFrame&) {});
  openPage("/auth/google");
  socialSignInCallback = callbackFor("google", "g-123");
  ASSERT_TRUE(waitForFrame(5));
  // The limit is passed only after more than 30 seconds: at 1030 on the fake clock nothing shows
  // yet, at 1031 the message appears.
  fakeNow += 30;
  harness->step();
  EXPECT_EQ(messageShown(), "");
  fakeNow += 1;
  harness->step();
  EXPECT_EQ(messageShown(), getLangString(612));
  EXPECT_FALSE(overlayShown());
  auto* tryAgain = harness->findAs<cocos2d::ui::Button>("OauthLogin/tryAgain");
  ASSERT_NE(tryAgain, nullptr);
  EXPECT_TRUE(tryAgain->isVisible());
  ASSERT_TRUE(closeMessage());

  // The first lookup was swallowed for good, so the handler must be back before the tap makes the
  // screen ask again.
  peer->setHandler(5, lookup);
  peer->holdReplies(true);  // the answer waits until the overlay is seen
  ASSERT_TRUE(harness->tap(tryAgain));
  EXPECT_TRUE(overlayShown());
  peer->holdReplies(false);
  ASSERT_TRUE(pumpUntil([] { return !AccountData::getInstance()->getDeviceKey().empty(); }));
  EXPECT_EQ(messageShown(), "");
}

}  // namespace
