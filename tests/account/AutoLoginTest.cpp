// The automatic sign-in of a start with a saved session, against the
// stand-in: a refused lookup or session gives up to the login screen with
// the saved role, a moved account is followed and remembered, silence ends
// in Try Again, an incomplete saved session asks for the role. A start while
// the gateway is down signs in once it is back, with nobody tapping; a try
// that came to nothing is tried again on the link's next connection; one
// sign-in at a time.
#include <atomic>
#include <memory>

#include "account/AutoLogin.h"
#include "account/LoginRoadFixture.h"
#include "core/base/FrameCmd.h"
#include "core/link/GatewayFrame.h"
#include "support/Eventually.h"

namespace logintest {
namespace {

constexpr const char* kToken = "00112233445566778899aabbccddeeff";
// Sent behind everything the client queued, so that what it did not send
// can be read once the stand-in has it.
constexpr const char* kMarker = "{\"marker\":1}";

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
  // A saved address of the account's server (a sign-in before this start
  // stored it), or none: the start then looks the account up first.
  void saveAccountServer(bool saved) {
    settings()->setStringForKey("AppserverIp", saved ? "127.0.0.1" : "");
    settings()->setIntegerForKey("AppserverPort", saved ? accountPort : 0);
    settings()->flush();
  }
  // The stand-in down, then up again on its ports, still knowing the session.
  void gatewayDown() {
    accountPort = peer->accountPort();
    stopPeer();
  }
  void gatewayBack() {
    startPeer(defaultPort, accountPort);
    handlers->acceptToken(kToken, 7);
  }
  // Waits in real time, stepping no frame, until the link has connected:
  // the next frame is the first the screen can see it in.
  void waitForLinkWithoutFrames() {
    ASSERT_TRUE(testsupport::eventually([&] { return netMgr->GetConnectState() == CONNECT_OK; }));
  }
  // Closes every connection of the client to the gateway but its data channel.
  void cutLink() {
    for (const gatewaypeer::ConnInfo& c : peer->connections()) {
      if (!c.dataChannel) peer->dropConnection(c.id);
    }
  }
  bool queued(uint8_t cmd) const {
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      if (r.cmd == cmd) return true;
    }
    return false;
  }
  // Once signed in: every request queued so far has reached the stand-in.
  void drainQueue() {
    ServerChangeMgr::getInstance()->addRequest(FRAME_CMD_CAMERA_LIST, 0, kMarker, GatewayFrame::kModeAes,
                                               GatewayFrame::kServerAddrId);
    ASSERT_TRUE(runUntil([&] {
      for (const auto& f : framesOf(FRAME_CMD_CAMERA_LIST))
        if (f.payload == kMarker) return true;
      return false;
    }));
  }
  AutoLogin* screenNode() const { return harness.findAs<AutoLogin>("AutoLogin"); }

  uint16_t accountPort = 0;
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

TEST_F(AutoLoginTest, StartedWhileTheGatewayIsDownSignsInByItselfOnceItIsBack) {
  struct Row {
    const char* what;
    int mode;
    bool savedServer;  // the start goes to the account's server at once
    int refusal;       // the session refused with this code once back, 0: accepted
    const char* landing;
  };
  const Row rows[] = {
      {"viewer, looked up on the default server", 1, false, 0, "Main"},
      {"camera, relogin on the saved account server", 2, true, 0, "CameraMain"},
      {"hub, looked up on the default server", 3, false, 0, "HubLayout"},
      {"hub, the session refused once back", 3, true, 102, "LoginScene"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gatewayDown();
    saveAccountServer(r.savedServer);
    // The request queue's clock runs with the frames: its relogin for the
    // saved session, queued at start, expires during the minute.
    ServerChangeMgr::setClock([this] { return static_cast<int64_t>(harness.clock()); });
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    start(r.mode);

    // A minute without the gateway: the waiting text, then the give-up.
    harness.advance(61);
    EXPECT_EQ(messageText(), getLangString(612));
    EXPECT_TRUE(harness.find("AutoLogin/tryAgain")->isVisible());
    EXPECT_FALSE(harness.find("AutoLogin/loading")->isVisible());

    // Back: the first frame that sees the link connected starts the sign-in
    // and takes the give-up away; nobody taps.
    gatewayBack();
    if (r.refusal) scenarios->refuseLogin("token revoked", r.refusal);
    ASSERT_NO_FATAL_FAILURE(waitForLinkWithoutFrames());
    size_t mark = peer->received().size();
    harness.step();
    EXPECT_EQ(messageBox(), nullptr);
    EXPECT_TRUE(overlayShown());
    EXPECT_TRUE(harness.find("AutoLogin/loading")->isVisible());
    EXPECT_FALSE(harness.find("AutoLogin/tryAgain")->isVisible());
    const uint8_t first = r.savedServer ? FRAME_CMD_USER_RELOGIN : FRAME_CMD_SERVER_LOOKUP;
    EXPECT_TRUE(queued(first) || sawFrame(first, mark));

    if (r.refusal) {
      // Refused: the server's message, then the login screen with the role.
      ASSERT_TRUE(runUntil([&] { return messageBox() != nullptr; }));
      EXPECT_EQ(messageText(), "token revoked");
      loginMode = 1;
      closeMessage();
      harness.step();
      EXPECT_EQ(screen(), r.landing);
      EXPECT_EQ(loginMode, r.mode);
    } else {
      ASSERT_TRUE(runUntil([&] { return landedOn(r.landing); })) << screen();
      EXPECT_EQ(session()->getMode(), r.mode);
      ASSERT_NO_FATAL_FAILURE(drainQueue());
      // One sign-in: the queue's own relogin of the start did not go out
      // beside the one of the try.
      EXPECT_EQ(framesOf(FRAME_CMD_USER_RELOGIN, mark).size(), 1u);
      EXPECT_EQ(framesOf(FRAME_CMD_SERVER_LOOKUP, mark).size(), r.savedServer ? 0u : 1u);
    }
    stopClient();
    scenarios->reset();
  }
}

TEST_F(AutoLoginTest, TryAgainWhileASignInIsUnderWaySendsNoSecondOne) {
  gatewayDown();
  saveAccountServer(false);
  start(1);
  harness.advance(16);
  ASSERT_NE(messageBox(), nullptr);

  // The stand-in holds every answer from the first relogin on, so that the
  // sign-in stays under way for as long as the test looks.
  gatewayBack();
  auto original = peer->handler(FRAME_CMD_USER_RELOGIN);
  auto first = std::make_shared<std::atomic<bool>>(true);
  peer->setHandler(FRAME_CMD_USER_RELOGIN,
                   [original, first](gatewaypeer::GatewayPeer& p, const gatewaypeer::PeerFrame& f) {
                     if (first->exchange(false)) p.holdReplies(true);
                     original(p, f);
                   });
  // The user closes the box and taps Try Again just as the link comes back,
  // before the screen's next frame would have seen it.
  ASSERT_NO_FATAL_FAILURE(waitForLinkWithoutFrames());
  const cocos2d::Vec2 ok = testsupport::SceneHarness::centreOf(messageBox()->okButton);
  harness.touchDown(ok);
  harness.touchUp(ok);
  const cocos2d::Vec2 tryAgain = testsupport::SceneHarness::centreOf(harness.find("AutoLogin/tryAgain"));
  harness.touchDown(tryAgain);
  harness.touchUp(tryAgain);
  EXPECT_TRUE(queued(FRAME_CMD_SERVER_LOOKUP));  // the tap's try, before any frame
  EXPECT_FALSE(harness.find("AutoLogin/tryAgain")->isVisible());
  ASSERT_TRUE(runUntil([&] { return sawFrame(FRAME_CMD_USER_RELOGIN); }));

  // The try under way, its relogin unanswered: Try Again reaching the
  // screen now (a tap the button took as it hid) sends nothing.
  ASSERT_NE(screenNode(), nullptr);
  screenNode()->onTryAgain(nullptr);
  harness.steps(30);
  peer->holdReplies(false);
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  ASSERT_NO_FATAL_FAILURE(drainQueue());
  EXPECT_EQ(framesOf(FRAME_CMD_SERVER_LOOKUP).size(), 1u);
  EXPECT_EQ(framesOf(FRAME_CMD_USER_RELOGIN).size(), 1u);
}

TEST_F(AutoLoginTest, TheLinksNextConnectionTriesAgainAfterATryCameToNothing) {
  struct Row {
    const char* what;
    bool answered;         // refused ("busy"), else no answer at all
    bool cutDuringTheTry;  // else after the give-up
  };
  const Row rows[] = {
      // The give-up offers Try Again; the link's next connection signs in.
      {"refused, the link cut after the give-up", true, false},
      // The answer went with the connection: the new one is tried as the
      // wait ends, without a give-up in between.
      {"unanswered, the link cut during the try", false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    handlers->acceptToken(kToken, 7);
    saveAccountServer(false);
    auto answer = std::make_shared<std::atomic<bool>>(r.answered);
    auto original = peer->handler(FRAME_CMD_USER_RELOGIN);
    peer->setHandler(FRAME_CMD_USER_RELOGIN, [answer, original](gatewaypeer::GatewayPeer& p,
                                                                 const gatewaypeer::PeerFrame& f) {
      if (answer->load()) original(p, f);
    });
    if (r.answered) scenarios->refuseLogin("busy");
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    start(1);
    ASSERT_TRUE(runUntil([&] { return sawFrame(FRAME_CMD_USER_RELOGIN); }));
    if (r.cutDuringTheTry) {
      const uint64_t connects = netMgr->connectCount();
      cutLink();
      ASSERT_TRUE(runUntil([&] { return netMgr->connectCount() > connects && netMgr->GetConnectState() == CONNECT_OK; }));
      answer->store(true);
    } else {
      ASSERT_TRUE(runUntil([&] { return messageBox() != nullptr; }, 3000));  // the reply's 30 s
      EXPECT_EQ(messageText(), getLangString(612));
      // The connection that refused gets no second try by itself: a busy
      // server is not asked again every 30 s.
      harness.advance(5);
      EXPECT_TRUE(harness.find("AutoLogin/tryAgain")->isVisible());
      EXPECT_FALSE(overlayShown());
      EXPECT_FALSE(queued(FRAME_CMD_SERVER_LOOKUP) || queued(FRAME_CMD_USER_RELOGIN));
      scenarios->reset();
      cutLink();
    }
    bool gaveUp = false;
    ASSERT_TRUE(runUntil([&] {
      gaveUp |= messageBox() != nullptr;
      return landedOn("Main");
    }));
    if (r.cutDuringTheTry) EXPECT_FALSE(gaveUp);
    ASSERT_NO_FATAL_FAILURE(drainQueue());
    EXPECT_EQ(framesOf(FRAME_CMD_USER_RELOGIN).size(), 2u);
    stopClient();
    peer->setHandler(FRAME_CMD_USER_RELOGIN, original);
    stopPeer();
    startPeer(defaultPort, 0);
  }
}

}  // namespace
}  // namespace logintest
