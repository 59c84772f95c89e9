// The automatic sign-in of a start with a saved session, against the
// stand-in: a refused lookup or session gives up to the login screen with
// the saved role, a moved account is followed and remembered, silence ends
// in Try Again, an incomplete saved session asks for the role.
#include "account/AutoLogin.h"
#include "account/LoginRoadFixture.h"

namespace logintest {
namespace {

constexpr const char* kToken = "00112233445566778899aabbccddeeff";

class AutoLoginTest : public LoginRoadTest {
 protected:
  void saveSession(int mode) {
    settings()->setIntegerForKey("Mode", mode);
    settings()->setIntegerForKey("UserId", 7);
    settings()->setStringForKey("Token", kToken);
    settings()->flush();
  }
  void start(int mode) {
    saveSession(mode);
    startClient();
    loginMode = mode;
    harness.run(AutoLogin::createScene(mode, 7, kToken));
  }
};

TEST_F(AutoLoginTest, RefusalsGiveUpToTheLoginScreenWithTheSavedRole) {
  struct Row {
    const char* what;
    bool tokenKnown;
    const char* relogin;  // refusal message of request 18, null: answered
    int code;
    const char* shown;
  };
  const Row rows[] = {
      {"lookup refused", false, nullptr, 0, "unknown user"},
      {"session revoked", true, "token revoked", 102, "token revoked"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.tokenKnown) handlers->acceptToken(kToken, 7);
    if (r.relogin) scenarios->refuseLogin(r.relogin, r.code);
    start(2);
    ASSERT_TRUE(runUntil([&] { return messageBox() != nullptr; }));
    EXPECT_EQ(messageText(), r.shown);
    EXPECT_FALSE(overlayShown());
    loginMode = 1;
    closeMessage();
    harness.step();
    EXPECT_EQ(screen(), "LoginScene");
    EXPECT_EQ(loginMode, 2);  // Login needs no new role choice
    stopClient();
    scenarios->reset();
  }
}

TEST_F(AutoLoginTest, OtherRefusalsWaitForTheWatchdogWhichOffersTryAgain) {
  handlers->acceptToken(kToken, 7);
  scenarios->refuseLogin("busy");
  start(1);
  ASSERT_TRUE(runUntil([&] { return sawFrame(18); }));
  double sent = harness.clock();
  ASSERT_TRUE(runUntil([&] { return messageBox() != nullptr; }, 3000));
  EXPECT_GT(harness.clock() - sent, 25.0);  // the 30 s window opened at the lookup
  EXPECT_EQ(messageText(), getLangString(612));
  EXPECT_TRUE(harness.find("AutoLogin/tryAgain")->isVisible());
  closeMessage();

  scenarios->reset();
  ASSERT_TRUE(harness.tap("AutoLogin/tryAgain"));
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  // Nothing offers Try Again over the landed session later.
  harness.advance(40);
  EXPECT_EQ(messageBox(), nullptr);
}

TEST_F(AutoLoginTest, MovedAccountIsFollowedAndRemembered) {
  handlers->acceptToken(kToken, 7);
  const uint16_t accountPort = peer->accountPort();
  scenarios->moveAccountOnce("localhost", accountPort);
  start(1);
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  auto relogins = framesOf(18);
  ASSERT_EQ(relogins.size(), 2u);
  EXPECT_EQ(relogins[0].payload, relogins[1].payload);  // the same request again
  EXPECT_EQ(settings()->getStringForKey("AppserverIp"), "localhost");
  EXPECT_EQ(settings()->getIntegerForKey("AppserverPort"), accountPort);
}

TEST_F(AutoLoginTest, IncompleteSavedSessionAsksForTheRole) {
  startClient();
  harness.run(AutoLogin::createScene(1, 7, ""));
  harness.steps(2);
  EXPECT_EQ(screen(), "ChangeMode");
  EXPECT_FALSE(sawFrame(5));
  EXPECT_FALSE(sawFrame(18));
}

}  // namespace
}  // namespace logintest
