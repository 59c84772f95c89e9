// The signed-in account screens and the security-code screens act on a
// reply only when the server itself sent it. The same command relayed from
// another address of the account is no answer to them: acted on, it would
// give the session another auth key, erase the stored security code and
// sign this PC out, or fill a screen with what the peer chose.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "account/AccountValues.h"
#include "account/AuthKeyPayload.h"
#include "account/AuthScene.h"
#include "account/GenAuthScene.h"
#include "account/SendEmail.h"
#include "account/UpdateAccountInfo.h"
#include "account/UpdateContactInfo.h"
#include "account/UpdateDeviceAuthView.h"
#include "account/UpdatePassword.h"
#include "account/UserInfoList.h"
#include "cocos2d.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/base/SecretSettings.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "support/RecordingLink.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "ui/texts/LanguageManager.h"

namespace {

constexpr const char* kOwnAuthKey = "own auth key";
constexpr const char* kRelayedText = "Relayed text";

// Login reply that both security-code scenes are created with; it carries an admin role for
// kUserId.
std::string adminLoginReply() {
  Json::Value reply;
  reply["status"] = 1;
  reply["mode"] = 1;
  reply["userId"] = kUserId;
  reply["userInfo"]["id"] = kUserId;
  reply["userInfo"]["role"] = "admin";
  return jsonToString(reply);
}

// A reply with status 0 whose message a screen shows once it acts on it. kRelayedText is pasted
// into the JSON unescaped, so it must hold no quote or backslash.
std::string refusal() { return std::string(R"({"status":0,"message":")") + kRelayedText + "\"}"; }

class AccountReplySenderTest : public ::testing::Test {
 protected:
  // Runs once for the whole table of screens, not once per row, so a row that needs a particular
  // starting state sets it in its own open. The ids are stored after AccountData is reset, so that
  // they land in the instance the screens will use.
  void SetUp() override {
    testsupport::resetScreenState();
    writablePath = home.path() + "/";
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    AccountData::getInstance()->setAccountId(kAccountId);
    AccountData::getInstance()->setUserId(kUserId);
    ServerChangeMgr::resetInstanceForTest();
    GatewayLinkPort::install(&link);
  }
  // The empty scene takes the last screen's place while the link is still installed. The port must
  // then let go of the link, because the fixture's members are destroyed after TearDown.
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }
  // A failed ASSERT leaves only this helper, not the test that called it. A scene is a node too,
  // but a Scene pointer picks the overload below, which runs it directly.
  void show(cocos2d::Node* screen) {
    ASSERT_NE(screen, nullptr);
    harness.runNode(screen);
    harness.steps(2);
  }
  void show(cocos2d::Scene* scene) {
    ASSERT_NE(scene, nullptr);
    harness.run(scene);
    harness.steps(2);
  }

  // Members are destroyed in reverse order, so the writable folder outlives the harness and the
  // link.
  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  testsupport::RecordingLink link;
};

}  // namespace

// Each row sends one identical reply twice, first from the peer and then from the server. The
// second delivery is what gives the first its worth: it proves that the reply fits the waiting
// screen and that actedOn can turn true, so a false after the peer's frame is not just a check
// that could never succeed.
TEST_F(AccountReplySenderTest, OnlyTheServersReplyIsActedOn) {
  const cocos2d::Size size(640, 853);
  struct Screen {
    const char* name;
    std::function<void()> open;  // the screen, waiting for the reply below
    uint8_t cmd;
    std::string reply;
    // Looks at the state the reply would change: stored values, text on screen or the scene shown.
    // It has to be false once open has run, or the peer's half fails for the wrong reason.
    std::function<bool()> actedOn;
  };
  auto shown = [&](const std::string& text) { return testsupport::showsText(harness, text); };
  const Screen screens[] = {
      {"user list",
       [&] {
         // A known key first, so that finding "relayed auth key" afterwards can only come from the
         // reply.
         AccountData::getInstance()->setAuthKey(kOwnAuthKey);
         show(UserInfoList::create(size));
       },
       FRAME_CMD_USER_GET_LIST,
       R"({"status":1,"userList":[{"id":7,"role":"admin","auth_key":"relayed auth key","email":"m@example.org"}]})",
       [] { return AccountData::getInstance()->getAuthKey() == "relayed auth key"; }},
      {"own account editor", [&] { show(UpdateAccountInfo::create(size)); }, FRAME_CMD_USER_GET_INFO, refusal(),
       [&] { return shown(kRelayedText); }},
      {"contact editor", [&] { show(UpdateContactInfo::create(size, 8)); }, FRAME_CMD_USER_GET_INFO, refusal(),
       [&] { return shown(kRelayedText); }},
      {"password", [&] { show(UpdatePassword::create(size, kUserId)); }, FRAME_CMD_USER_SET_PASSWORD, refusal(),
       [&] { return shown(kRelayedText); }},
      {"devices",
       [&] {
         UpdateDeviceAuthView* view = UpdateDeviceAuthView::create(size, kUserId);
         show(view);
       },
       FRAME_CMD_DEVICE_LIST, R"({"status":1,"data":[{"addr_id":5,"name":"Relayed PC","last_ip":"198.51.100.7"}]})",
       [&] { return shown("Relayed PC"); }},
      {"forgotten password", [&] { show(SendEmail::createScene()); }, FRAME_CMD_USER_FORGOT_PASSWORD, refusal(),
       [&] { return shown(kRelayedText); }},
      {"security code",
       [&] {
         // The stored code is what this row watches: the reply's empty auth_key makes the screen
         // erase it, and actedOn then finds nothing under "42-7".
         SecretSettings::save("42-7", kCode);
         show(AuthScene::createScene(kUserId, "admin", wrapWithSecurityCode(makeRandomBytes(16), kCode),
                                     adminLoginReply()));
         // The tap puts the scene in wait for the user info reply; without it neither frame below
         // would be an answer to anything.
         ASSERT_TRUE(harness.tap("AuthScene/submit"));
       },
       FRAME_CMD_USER_GET_INFO, R"({"status":1,"userInfo":{"id":7,"auth_key":""}})",
       [] { return SecretSettings::load("42-7").empty(); }},
      {"new security code",
       [&] {
         // Here the reply carries a key that is not empty, and acting on it shows as a move on to
         // AuthScene.
         show(GenAuthScene::createScene(kUserId, adminLoginReply()));
         ASSERT_TRUE(harness.tap("GenAuthScene/finish"));
       },
       FRAME_CMD_USER_GET_INFO, R"({"status":1,"userInfo":{"id":7,"auth_key":"relayed auth key"}})",
       [&] { return harness.find("AuthScene") != nullptr; }},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    screen.open();
    // The peer goes first. After the server's reply actedOn would already be true, and the peer's
    // frame could not be judged.
    testsupport::deliverFrame(harness, kPeer, screen.cmd, FRAME_CMD_RES, screen.reply);
    harness.steps(2);
    EXPECT_FALSE(screen.actedOn()) << "a reply relayed from a peer";
    testsupport::deliverFrame(harness, kServer, screen.cmd, FRAME_CMD_RES, screen.reply);
    harness.steps(2);
    EXPECT_TRUE(screen.actedOn()) << "the same reply from the server";
    // Clears the screen between rows: several rows look for the same kRelayedText, and a leftover
    // one would count as acted on.
    harness.run(cocos2d::Scene::create());
  }
}
