// The three key scenarios end to end, as a person signs in against the
// stand-in gateway: a device that holds its wrapped key lands at once (K1),
// the master user's first sign-in makes the account key and shows its code
// (K2), and a device without a key is authorised with the code (K3). The
// stand-in keeps what the real server keeps and nothing more.
#include <memory>
#include <string>
#include <vector>

#include "account/AuthKeyPayload.h"
#include "account/AuthScene.h"
#include "account/GenAuthScene.h"
#include "account/LoginRoadFixture.h"
#include "account/LoginScene.h"
#include "core/base/ByteStrings.h"
#include "core/base/SecretSettings.h"
#include "core/base/UserDefaultStrings.h"
#include "gateway/KeyScenarios.h"

namespace logintest {
namespace {

using gatewaypeer::KeyScenarios;

class KeyScenarioTest : public LoginRoadTest {
 protected:
  void SetUp() override {
    LoginRoadTest::SetUp();
    if (HasFatalFailure()) return;
    // The key members of the login replies come from the key store alone.
    scenarios.reset();
    keys = std::make_unique<KeyScenarios>(*peer, gatewaypeer::SessionHandlers::defaultAccount());
    keys->install();
    handlers->setReplyEdit([this](uint8_t cmd, const Json::Value& request, Json::Value& reply) {
      keys->editLoginReply(cmd, request, reply);
    });
  }
  void TearDown() override {
    LoginRoadTest::TearDown();  // stops the stand-in, whose handlers use keys
    keys.reset();
  }

  void signIn() {
    startClient();
    harness.run(LoginScene::createScene());
    typeCredentials(kEmail, kPassword);
    ASSERT_TRUE(harness.tap("LoginScene/login"));
  }
  std::string mediaKeyOfServer() const { return hexStringToBytes(keys->mediaKeyHex()); }
  // The settings file on disk holds no secret of the session, in any of the
  // forms an older build used.
  void expectNoSecretsInSettingsFile(const std::vector<std::string>& secrets) {
    std::string bytes = testsupport::readFile(settings()->getXMLFilePath());
    ASSERT_FALSE(bytes.empty());
    for (const std::string& secret : secrets) {
      ASSERT_FALSE(secret.empty());
      EXPECT_EQ(bytes.find(secret), std::string::npos) << "a secret in the settings file";
    }
    for (const char* key : {"\"Token\"", "\"privateKey\"", "\"42-7\"", "\"Password\""}) {
      EXPECT_EQ(bytes.find(key), std::string::npos) << key;
    }
  }

  std::unique_ptr<KeyScenarios> keys;
};

TEST_F(KeyScenarioTest, K1DeviceHoldingItsKeyLandsWithTheAccountsKey) {
  keys->deviceHoldsKey(getUserDefaultString("publicKey"));
  signIn();
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  EXPECT_EQ(session()->getDeviceKey(), mediaKeyOfServer());
  EXPECT_EQ(session()->getDeviceKey().size(), 16u);
  EXPECT_FALSE(sawFrame(26));
  EXPECT_FALSE(sawFrame(30));
}

TEST_F(KeyScenarioTest, K2FirstMasterSignInRegistersKeysTheServerCanCheckWithTheShownCode) {
  keys->firstMasterLogin();
  testing::internal::CaptureStderr();
  signIn();
  ASSERT_TRUE(runUntil([&] { return landedOn("GenAuthScene"); }));
  auto* shown = harness.findAs<cocos2d::ui::Text>("GenAuthScene/text/code");
  ASSERT_NE(shown, nullptr);
  const std::string code = shown->getString();  // what the person writes down
  peer->holdReplies(true);  // the answer waits until the overlay is seen
  ASSERT_TRUE(harness.tap("GenAuthScene/finish"));
  EXPECT_TRUE(overlayShown());
  peer->holdReplies(false);
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  std::string log = testing::internal::GetCapturedStderr();

  // The stand-in holds the user's key wrapped under the shown code, and this
  // device's key wrapped for this device: both open to the same K, which is
  // the key the session encrypts media with.
  std::string fromCode;
  ASSERT_TRUE(unwrapWithSecurityCode(keys->userAuthKey(7), code, &fromCode));
  std::string fromDevice;
  ASSERT_EQ(unwrapDeviceKey(keys->deviceKey(getUserDefaultString("publicKey")), getUserDefaultString("privateKey"),
                            &fromDevice),
            DeviceKeyResult::kOk);
  EXPECT_EQ(fromCode, fromDevice);
  EXPECT_EQ(session()->getDeviceKey(), fromCode);
  EXPECT_EQ(SecretSettings::load("42-7"), code);
  EXPECT_EQ(keys->requests(124), 1);
  EXPECT_EQ(keys->requests(30), 1);
  for (const std::string& secret : {code, bytesToHexString(fromCode)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "a secret in the log";
  }

  // The next start finds this device's key in the login reply.
  stopClient();
  session()->logout();
  signIn();
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  EXPECT_EQ(session()->getDeviceKey(), fromCode);
}

TEST_F(KeyScenarioTest, K3DeviceWithoutKeyIsAuthorisedWithTheSecurityCode) {
  keys->deviceWithoutKey();
  signIn();
  ASSERT_TRUE(runUntil([&] { return landedOn("AuthScene"); }));
  // A wrong code first: the account's key stays locked.
  ASSERT_TRUE(harness.tap("AuthScene/email"));
  ASSERT_TRUE(harness.typeText("Wrong2Code3x"));
  harness.pressReturn();
  ASSERT_TRUE(harness.tap("AuthScene/submit"));
  ASSERT_TRUE(runUntil([&] { return messageText() == getLangString(149); }));
  EXPECT_EQ(keys->requests(30), 0);
  closeMessage();

  auto* box = harness.findAs<cocos2d::ui::EditBox>("AuthScene/email");
  ASSERT_NE(box, nullptr);
  box->setText("");
  ASSERT_TRUE(harness.tap(box));
  ASSERT_TRUE(harness.typeText(KeyScenarios::kFixtureCode));
  harness.pressReturn();
  ASSERT_TRUE(harness.tap("AuthScene/submit"));
  ASSERT_TRUE(runUntil([&] { return landedOn("Main"); }));
  EXPECT_EQ(session()->getDeviceKey(), mediaKeyOfServer());
  EXPECT_EQ(keys->requests(26), 2);
  std::string registered;
  ASSERT_EQ(unwrapDeviceKey(keys->deviceKey(getUserDefaultString("publicKey")), getUserDefaultString("privateKey"),
                            &registered),
            DeviceKeyResult::kOk);
  EXPECT_EQ(registered, mediaKeyOfServer());
  EXPECT_EQ(SecretSettings::load("42-7"), KeyScenarios::kFixtureCode);

  std::string privatePem = getUserDefaultString("privateKey");
  char* encoded = nullptr;
  int n = cocos2d::base64Encode(reinterpret_cast<const unsigned char*>(privatePem.data()),
                                static_cast<unsigned int>(privatePem.size()), &encoded);
  std::string privateBase64(encoded, static_cast<size_t>(n));
  free(encoded);
  // One line of the key's body, as it would sit in a PEM text.
  std::string bodyLine = privatePem.substr(privatePem.find('\n') + 1, 64);
  expectNoSecretsInSettingsFile({session()->getToken(), privateBase64, bodyLine, KeyScenarios::kFixtureCode});
}

TEST_F(KeyScenarioTest, K3CodeResetReachesTheServer) {
  keys->deviceWithoutKey();
  signIn();
  ASSERT_TRUE(runUntil([&] { return landedOn("AuthScene"); }));
  ASSERT_TRUE(harness.tap("AuthScene/forget"));
  ASSERT_TRUE(runUntil([&] { return messageText() == getLangString(126); }));
  EXPECT_EQ(keys->codeResets(), 1);
  closeMessage();
  EXPECT_EQ(screen(), "LoginScene");
}

}  // namespace
}  // namespace logintest
