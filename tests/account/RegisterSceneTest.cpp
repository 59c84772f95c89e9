// The registration screen as a person uses it, against the stand-in
// gateway: form, confirmation, sign-up, lookup, login of the new account,
// and each refusal shown where the person sees it.
#include "SignedOutFixture.h"
#include "account/RegisterScene.h"
#include "core/base/ByteStrings.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/SecretSettings.h"

namespace {

using accounttest::SignedOutTest;

// Plays the registration screen by taps and typed text and checks what the gateway received and
// what the program kept. signUp fills the form page, then the confirmation page, and its reply
// arrives only while the test pumps frames. Closing the success message sets off the server lookup
// and then the login, so a test closes one box before it waits for the next. Refusals are set on
// the gateway before the request they concern goes out.
constexpr const char* kNewEmail = "new@example.org";
constexpr const char* kNewPassword = "river42bend";

class RegisterTest : public SignedOutTest {
 protected:
  RegisterScene* screenNow() { return harness->findAs<RegisterScene>("RegisterScene"); }
  // An empty argument leaves its box untouched, so a row can submit a blank field. Returns void
  // because the ASSERT_ macros need that.
  void fillForm(const std::string& email, const std::string& password) {
    if (!email.empty()) {
      ASSERT_TRUE(typeInto(harness->find("RegisterScene/email"), email));
    }
    if (!password.empty()) {
      ASSERT_TRUE(typeInto(harness->find("RegisterScene/password"), password));
    }
    ASSERT_TRUE(harness->tap("RegisterScene/button"));
    harness->step();
  }
  void confirm(const std::string& email) {
    ASSERT_TRUE(typeInto(harness->find("RegisterScene/emailCheck"), email));
    ASSERT_TRUE(harness->tap("RegisterScene/submit"));
    harness->step();
  }
  // Form, confirmation and Submit with the given address.
  void signUp(const std::string& email = kNewEmail) {
    // Requests leave only after the handshake; if it is already done, this returns at once.
    ASSERT_TRUE(waitForHandshake());
    show(RegisterScene::createScene());
    fillForm(email, kNewPassword);
    // The confirmation box belongs to page 2, so a form that was refused must stop here.
    ASSERT_EQ(screenNow()->getShownPage(), 2);
    confirm(email);
  }
  // Returns at once if a box is still open, so close the previous message before waiting for a new
  // one.
  bool waitForMessage() {
    return pumpUntil([&] { return !messageShown().empty(); });
  }
};

TEST_F(RegisterTest, NewAccountSignsInAtOnce) {
  // Set to true so that the false read at the end can only come from the login having written it.
  cocos2d::UserDefault::getInstance()->setBoolForKey("isShowTutorial", true);
  // Frames counted so far are skipped by the later search, which then finds only what this test
  // caused.
  size_t from = peer->receivedCount();
  // Replies are held from the next line on, and signUp waits for the handshake again, so it has to
  // be complete by now.
  ASSERT_TRUE(waitForHandshake());
  peer->holdReplies(true);  // the answer waits until the overlay is seen
  signUp();
  EXPECT_TRUE(overlayShown());
  peer->holdReplies(false);
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messageShown(), getLangString(144));
  EXPECT_FALSE(overlayShown());
  EXPECT_TRUE(signup->isSignedUp(kNewEmail));

  peer->holdReplies(true);  // the answer waits until the overlay is seen
  ASSERT_TRUE(closeMessage());
  EXPECT_TRUE(overlayShown());
  peer->holdReplies(false);
  gatewaypeer::PeerFrame login;
  ASSERT_TRUE(waitForFrame(17, &login, from));
  EXPECT_EQ(login.mode, 0xFF);
  EXPECT_EQ(login.connId, peer->connections().back().id);
  Json::Value body = stringToJson(login.payload);
  // JsonCpp returns member names sorted, hence the alphabetical list; an extra or missing field
  // fails the comparison.
  EXPECT_EQ(body.getMemberNames(), (std::vector<std::string>{"email", "mode", "password", "publicKey", "token"}));
  EXPECT_EQ(body["email"].asString(), kNewEmail);
  EXPECT_EQ(body["password"].asString(), kNewPassword);
  EXPECT_EQ(body["mode"].asInt(), 1);
  std::string token = body["token"].asString();
  // 32 hex digits stand for 16 bytes, which the session then uses as its AES key.
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(bytesToHexString(hexStringToBytes(token)), token);  // lower-case hex
  EXPECT_EQ(AccountData::getInstance()->getAESKey(), hexStringToBytes(token));
  // The login may already have replaced the screen; a missing screen counts as holding no
  // password.
  EXPECT_FALSE(screenNow() && screenNow()->hasStoredPassword());

  // The stand-in accepted the new account: the session is the new user's.
  ASSERT_TRUE(pumpUntil([] { return AccountData::getInstance()->getMode() == 1; }));
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), token);
  EXPECT_GE(cocos2d::UserDefault::getInstance()->getIntegerForKey("UserId"), 500);
  // The default of true makes a missing key fail here as well.
  EXPECT_FALSE(cocos2d::UserDefault::getInstance()->getBoolForKey("isShowTutorial", true));
  EXPECT_EQ(AccountData::getInstance()->getUserInfo().role, "admin");
}

TEST_F(RegisterTest, FormRefusesBeforeSendingAnything) {
  ASSERT_TRUE(waitForHandshake());
  size_t from = peer->receivedCount();
  struct Row {
    const char* email;
    const char* password;
    int text;
  };
  // The second row pairs a cut-off address with letters and digits, the third a whole address with
  // letters only, so each row gets its own message.
  const Row rows[] = {{"", "", 138}, {"new@", "abc1234", 139}, {kNewEmail, "abcdefg", 140}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // A new scene for each row starts with empty boxes, so nothing typed for the row before is
    // submitted again.
    show(RegisterScene::createScene());
    fillForm(r.email, r.password);
    EXPECT_EQ(messageShown(), getLangString(r.text));
    EXPECT_EQ(screenNow()->getShownPage(), 1);
    ASSERT_TRUE(closeMessage());
  }
  // The confirmation compares byte for byte: another letter case differs.
  show(RegisterScene::createScene());
  fillForm(kNewEmail, kNewPassword);
  confirm("New@example.org");
  EXPECT_EQ(messageShown(), getLangString(143));
  EXPECT_EQ(screenNow()->getShownPage(), 2);
  // Twenty frames give a wrongly queued request the time to go out before the gateway's record is
  // searched.
  harness->steps(20);
  // A wait of 0 ms only looks through frames already received; 15 is the sign-up command.
  EXPECT_FALSE(peer->waitForFrame([](const gatewaypeer::PeerFrame& f) { return f.cmd == 15; }, 0, nullptr, from));
}

TEST_F(RegisterTest, BackFromTheConfirmationKeepsTheAddressNotThePassword) {
  ASSERT_TRUE(waitForHandshake());
  show(RegisterScene::createScene());
  fillForm(kNewEmail, kNewPassword);
  ASSERT_TRUE(harness->tap(harness->findAnywhere("back")));
  harness->step();
  EXPECT_EQ(screenNow()->getShownPage(), 1);
  auto* email = harness->findAs<cocos2d::ui::EditBox>("RegisterScene/email");
  auto* password = harness->findAs<cocos2d::ui::EditBox>("RegisterScene/password");
  ASSERT_TRUE(email && password);
  EXPECT_EQ(std::string(email->getText()), kNewEmail);
  EXPECT_EQ(std::string(password->getText()), "");
  // Back on the form leaves for the login screen.
  ASSERT_TRUE(harness->tap(harness->findAnywhere("back")));
  // The running scene changes between frames, so the login screen is not there right after the
  // tap.
  harness->steps(2);
  EXPECT_EQ(screenName(), "LoginScene");
}

TEST_F(RegisterTest, RefusedSignUpReturnsToTheFormWithoutThePassword) {
  // The refusal has to be in place before signUp sends command 15.
  signup->failWith(15, "This e-mail is already registered");
  signUp();
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messageShown(), "This e-mail is already registered");
  EXPECT_FALSE(overlayShown());
  ASSERT_TRUE(closeMessage());
  EXPECT_EQ(screenNow()->getShownPage(), 1);
  EXPECT_FALSE(screenNow()->hasStoredPassword());
  auto* email = harness->findAs<cocos2d::ui::EditBox>("RegisterScene/email");
  ASSERT_NE(email, nullptr);
  EXPECT_EQ(std::string(email->getText()), kNewEmail);
}

// The account itself is created in both rows; only the lookup after it fails, so the user stays on
// page 2 and the link on the default server.
TEST_F(RegisterTest, RefusedLookupStaysOnTheConfirmation) {
  struct Row {
    const char* email;
    bool withoutServer;
    const char* failure;
    const char* message;
  };
  const Row rows[] = {
      {"one@example.org", false, "lookup refused", "lookup refused"},
      {"two@example.org", true, "", "no server for this account yet"},  // status 1 without "serverInfo"
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    // Command 5 is the lookup. The second row's empty text clears the first row's refusal, which
    // leaves the reply without a server as the only failure.
    signup->failWith(5, r.failure);
    signup->setLookupWithoutServer(r.withoutServer);
    // Each row signs up with an address of its own, because the sign-up succeeds both times.
    signUp(r.email);
    ASSERT_TRUE(waitForMessage());
    ASSERT_TRUE(closeMessage());  // "Registration successful": the lookup follows
    ASSERT_TRUE(waitForMessage());
    EXPECT_EQ(messageShown(), r.message);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(screenNow()->getShownPage(), 2);
    EXPECT_TRUE(ServerChangeMgr::getInstance()->isOnDefaultServer());
    ASSERT_TRUE(closeMessage());
  }
}

TEST_F(RegisterTest, NoModeIsReportedAtOnceAndNothingIsSent) {
  // TearDown sets this global back to 1 for the next test.
  loginMode = 0;
  size_t from = peer->receivedCount();
  signUp();
  ASSERT_TRUE(waitForMessage());
  ASSERT_TRUE(closeMessage());
  // The first box reported the sign-up; this second one reports that no login can be made.
  ASSERT_TRUE(waitForMessage());
  EXPECT_EQ(messageShown(), getLangString(127));
  EXPECT_FALSE(overlayShown());
  harness->steps(30);
  // Only the login, command 17, must be absent; the sign-up did reach the gateway.
  EXPECT_FALSE(peer->waitForFrame([](const gatewaypeer::PeerFrame& f) { return f.cmd == 17; }, 0, nullptr, from));
}

TEST_F(RegisterTest, RefusedLoginGoesToTheLoginScreenWithoutAMessage) {
  signup->failWith(17, "login refused");
  signUp();
  ASSERT_TRUE(waitForMessage());
  ASSERT_TRUE(closeMessage());
  // Lookup and login each need a reply, so the change of screen is polled for instead of expected
  // after a fixed number of frames.
  ASSERT_TRUE(pumpUntil([&] { return screenName() == "LoginScene"; }));
  EXPECT_EQ(messageShown(), "");
  EXPECT_FALSE(overlayShown());
}

}  // namespace
