// The role choice: in the login flow it only picks the next login's mode;
// from a session it switches through request 19 with the stand-in, keeps
// its wait until that reply (or a link error), refuses modes without a
// screen, and logs out so that the server hears it. Also the circular
// snapshot.
#include "account/ChangeMode.h"
#include "account/LoginRoadFixture.h"
#include "account/LoginScene.h"
#include "core/base/SecretSettings.h"
#include "core/base/AccountMode.h"
#include "gateway/PeerJson.h"
#include "support/FrameRecorder.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/texts/LanguageManager.h"

namespace logintest {
namespace {

class ChangeModeTest : public LoginRoadTest {
 protected:
  // Signs in through the login screen and opens the side-menu form.
  void signInAndOpenRoleChoice() {
    startClient();
    harness.run(LoginScene::createScene());
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/email")->setText(kEmail);
    harness.findAs<cocos2d::ui::EditBox>("LoginScene/password")->setText(kPassword);
    ASSERT_TRUE(harness.tap("LoginScene/login"));
    ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
    ASSERT_TRUE(runUntil([&] { return ServerChangeMgr::getInstance()->getRequests().empty(); }));
    openRoleChoice();
  }
  void openRoleChoice() {
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    harness.runNode(ChangeMode::createWithSize(designSize));
  }
};

TEST_F(ChangeModeTest, LoginFlowChoiceOnlyPicksTheNextLoginsRole) {
  startClient();
  harness.run(ChangeMode::createScene());
  EXPECT_EQ(harness.findAnywhere("logout"), nullptr);  // nobody to log out
  ASSERT_TRUE(harness.tap("ChangeMode/camera"));
  harness.step();
  EXPECT_EQ(screen(), "LoginScene");
  EXPECT_EQ(loginMode, 2);
  harness.steps(30);
  EXPECT_FALSE(sawFrame(19));
}

// The login screen names the role its login asks for; its button opens the
// login-flow choice, and the next login asks the server for what was
// chosen. A user who never opens it signs in as the viewer.
TEST_F(ChangeModeTest, TheLoginScreensRoleButtonLeadsToTheChoiceAndTheLoginAsksForIt) {
  startClient();
  loginMode = kModeViewer;
  harness.run(LoginScene::createScene());
  // The button's pixels: its icon is the chosen role's.
  auto iconOf = [&] {
    cocos2d::Node* role = harness.findAnywhere("role");
    cocos2d::Image shot;
    if (!role || !harness.screenshot(&shot)) return std::vector<unsigned char>();
    cocos2d::Vec2 a = harness.view()->designToWindow(role->convertToWorldSpace(cocos2d::Vec2::ZERO));
    cocos2d::Vec2 b = harness.view()->designToWindow(role->convertToWorldSpace(cocos2d::Vec2(role->getContentSize().width, role->getContentSize().height)));
    std::vector<unsigned char> pixels;
    for (int y = static_cast<int>(std::min(a.y, b.y)); y < static_cast<int>(std::max(a.y, b.y)); ++y)
      for (int x = static_cast<int>(std::min(a.x, b.x)); x < static_cast<int>(std::max(a.x, b.x)); ++x)
        if (x >= 0 && y >= 0 && x < shot.getWidth() && y < shot.getHeight())
          pixels.push_back(shot.getData()[(static_cast<size_t>(y) * shot.getWidth() + x) * 4 + 1]);
    return pixels;
  };
  harness.step();
  const std::vector<unsigned char> viewerIcon = iconOf();
  ASSERT_FALSE(viewerIcon.empty());
  ASSERT_TRUE(harness.tap(harness.findAnywhere("role")));
  harness.step();
  ASSERT_EQ(screen(), "ChangeMode");
  auto* choice = harness.findAs<ChangeMode>("ChangeMode");
  ASSERT_TRUE(choice && choice->isLoginFlow());
  ASSERT_TRUE(harness.tap("ChangeMode/hub"));
  harness.step();
  ASSERT_EQ(screen(), "LoginScene");
  harness.step();
  EXPECT_NE(iconOf(), viewerIcon);
  ASSERT_NO_FATAL_FAILURE(typeCredentials(kEmail, kPassword));
  ASSERT_TRUE(harness.tap("LoginScene/login"));
  ASSERT_TRUE(runUntil([&] { return landedOn("HubLayout"); })) << screen();
  ASSERT_EQ(framesOf(17).size(), 1u);
  EXPECT_EQ(gatewaypeer::parse(framesOf(17)[0].payload)["mode"].asInt(), kModeHub);
  EXPECT_EQ(session()->getMode(), kModeHub);
  EXPECT_FALSE(sawFrame(19));
}

// No answer to the change: the overlay's own time-out tells the user, the
// role stays, and the choice can be made again.
TEST_F(ChangeModeTest, AnUnansweredChangeTimesOutAndCanBeMadeAgain) {
  signInAndOpenRoleChoice();
  scenarios->holdSetMode();
  ASSERT_TRUE(harness.tap("ChangeMode/hub"));
  ASSERT_TRUE(runUntil([&] { return sawFrame(19); }));
  harness.advance(AwaitedReply::kWaitSeconds - 1.0f);
  EXPECT_TRUE(overlayShown());
  harness.advance(2.0f);
  EXPECT_FALSE(overlayShown());
  EXPECT_EQ(messageText(), getLangString(612));
  EXPECT_EQ(session()->getMode(), kModeViewer);
  EXPECT_EQ(screen(), "ChangeMode");
  closeMessage();
  scenarios->answerSetMode(1, kModeHub);
  size_t mark = peer->received().size();
  ASSERT_TRUE(harness.tap("ChangeMode/hub"));
  ASSERT_TRUE(runUntil([&] { return sawFrame(19, mark) && landedOn("HubLayout"); })) << screen();
  EXPECT_EQ(session()->getMode(), kModeHub);
}

TEST_F(ChangeModeTest, SwitchFromASessionLandsOnTheNewRolesScreen) {
  signInAndOpenRoleChoice();
  struct Row {
    const char* row;
    int status, mode;  // the stand-in's answer
    const char* screen;
    int text;
  };
  const Row rows[] = {
      {"camera", 1, 2, "CameraMain", 0},
      {"hub", 1, 3, "HubLayout", 0},
      {"app", 1, 1, "Main", 0},
      {"camera", 1, 0, "ChangeMode", 616},  // no screen for it: the old role stays
      {"hub", 0, 3, "ChangeMode", 616},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.row) + " " + std::to_string(r.mode));
    int before = session()->getMode();
    int savedBefore = settings()->getIntegerForKey("Mode");
    scenarios->answerSetMode(r.status, r.mode);
    size_t mark = peer->received().size();
    peer->holdReplies(true);  // the answer waits until the overlay is seen
    ASSERT_TRUE(harness.tap("ChangeMode/" + std::string(r.row)));
    EXPECT_TRUE(overlayShown());
    peer->holdReplies(false);
    ASSERT_TRUE(runUntil([&] { return sawFrame(19, mark) && !overlayShown(); }));
    harness.steps(2);
    EXPECT_TRUE(landedOn(r.screen)) << screen();
    if (r.text) {
      EXPECT_EQ(messageText(), getLangString(r.text));
      EXPECT_EQ(session()->getMode(), before);
      EXPECT_EQ(settings()->getIntegerForKey("Mode"), savedBefore);
      closeMessage();
    } else {
      EXPECT_EQ(session()->getMode(), r.mode);
      EXPECT_EQ(settings()->getIntegerForKey("Mode"), r.mode);
    }
    openRoleChoice();
  }
  // The viewer's lists stay when the reply brings none.
  EXPECT_EQ(session()->getCameraInfoById(11).name, "Porch");
}

TEST_F(ChangeModeTest, OnlyTheAwaitedReplyOrALinkErrorEndsTheWait) {
  signInAndOpenRoleChoice();
  scenarios->holdSetMode();
  ASSERT_TRUE(harness.tap("ChangeMode/hub"));
  ASSERT_TRUE(runUntil([&] { return sawFrame(19); }));
  // The connection that carried the request (not the data channel).
  int connId = framesOf(19).back().connId;
  // Another screen's reply and a push arrive during the wait. The bus hands
  // each frame to every listener in turn, in arrival order: once this
  // recorder has the push, the role choice has had both.
  testsupport::FrameRecorder delivered;
  peer->pushFrame(connId, 180, 1, R"({"status":1,"type":"latest","list":[]})");
  peer->pushFrame(connId, 48, 0, R"({"status":"disarm"})");
  ASSERT_TRUE(runUntil([&] { return delivered.has(48, 0); }));
  harness.steps(60);
  EXPECT_TRUE(overlayShown());
  handlers->pushNetError(connId, 9);  // a code nothing acts on
  ASSERT_TRUE(runUntil([&] { return !overlayShown(); }));
  EXPECT_EQ(screen(), "ChangeMode");
}

TEST_F(ChangeModeTest, LogoutOnTheAccountsServerStillReachesTheServer) {
  signInAndOpenRoleChoice();
  ASSERT_FALSE(ServerChangeMgr::getInstance()->isOnDefaultServer());
  size_t mark = peer->received().size();
  cocos2d::Node* logout = harness.findAnywhere("logout");
  ASSERT_NE(logout, nullptr);
  ASSERT_TRUE(harness.tap(logout));
  // Written before the reset closed the connection.
  ASSERT_TRUE(runUntil([&] { return sawFrame(29, mark); }, 300));
  auto logouts = framesOf(29, mark);
  EXPECT_EQ(logouts[0].payload, "{}");
  EXPECT_EQ(logouts[0].mode, 0xFD);
  harness.step();
  EXPECT_EQ(screen(), "ChangeMode");
  EXPECT_EQ(harness.findAnywhere("logout"), nullptr);  // the login-flow form
  EXPECT_TRUE(ServerChangeMgr::getInstance()->isOnDefaultServer());
  EXPECT_EQ(session()->getMode(), kModeSignedOut);
  EXPECT_EQ(SecretSettings::load(SecretSettings::kToken), "");
  EXPECT_EQ(settings()->getIntegerForKey("UserId"), 0);
}

// Each role's caption, in every language, stays inside its button between
// the icon and the arrow ("Mobile E2EE IP Camera" once ran under the arrow).
TEST(RoleChoiceCaptions, EveryCaptionFitsBetweenIconAndArrow) {
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  for (int language : {LanguageManager::kEnglish, LanguageManager::kJapanese, LanguageManager::kChinese}) {
    LanguageManager::getInstance()->setLanguage(language);
    harness.run(ChangeMode::createScene());
    for (const char* row : {"app", "camera", "hub"}) {
      SCOPED_TRACE(std::string(row) + " in language " + std::to_string(language));
      auto* button = harness.findAs<cocos2d::ui::Button>(std::string("ChangeMode/") + row);
      ASSERT_NE(button, nullptr);
      cocos2d::Node* caption = button->getChildByName("caption");
      cocos2d::Node* arrow = button->getChildByName("arrow");
      ASSERT_TRUE(caption && arrow);
      const cocos2d::Rect text = caption->getBoundingBox();
      EXPECT_GT(text.size.width, 0);
      EXPECT_LE(text.getMaxX(), arrow->getBoundingBox().getMinX()) << caption->getDescription();
      EXPECT_GE(text.getMinY(), 0);
      EXPECT_LE(text.getMaxY(), button->getContentSize().height);
    }
  }
  LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
}

TEST(CircularImage, RadiusAndTransparentCorners) {
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  auto* square = cocos2d::LayerColor::create(cocos2d::Color4B(200, 40, 40, 255), 64, 64);
  harness.runNode(square);
  EXPECT_FALSE(saveCircularImage(square, "small.png", 15));
  const std::string folder = cocos2d::FileUtils::getInstance()->getWritablePath();
  EXPECT_FALSE(cocos2d::FileUtils::getInstance()->isFileExist(folder + "small.png"));

  for (float radius : {16.0f, 30.0f}) {
    ASSERT_TRUE(saveCircularImage(square, "round.png", radius));
    cocos2d::Image image;
    ASSERT_TRUE(image.initWithImageFile(folder + "round.png"));
    int side = static_cast<int>(2 * radius);
    ASSERT_EQ(image.getWidth(), side);
    ASSERT_EQ(image.getHeight(), side);
    auto alpha = [&](int x, int y) { return image.getData()[(static_cast<size_t>(y) * side + x) * 4 + 3]; };
    for (auto [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}}) {
      EXPECT_EQ(alpha(x, y), 0) << radius << " corner " << x << "," << y;
    }
    EXPECT_EQ(alpha(side / 2, side / 2), 255) << radius;
    EXPECT_EQ(alpha(side / 2, 1), 255) << radius;  // the disc reaches the edge
  }
}

}  // namespace
}  // namespace logintest
