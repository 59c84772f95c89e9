// Start-up: the first screen the stored settings choose, the design
// resolution, the device key pair, and the background/foreground lifecycle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/FakeGatewayLink.h"
#include "core/base/AppValues.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/SecretSettings.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "support/FakeCameraController.h"
#include "gateway/GatewayPeer.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"

using cocos2d::UserDefault;
using First = AppDelegate::FirstScene;

namespace {

// Resets the process-wide services a start-up touches.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    writablePath = home.path() + "/";
    // Start-ups side by side must not compete for the fixed LAN and P2P ports.
    LinuxNetMgr::Options linkOptions;
    linkOptions.lanPort = 0;
    linkOptions.p2pBasePort = 0;
    LinuxNetMgr::setInstanceOptions(linkOptions);
    // The link that start-up creates connects to the stand-in.
    gatewaypeer::PeerOptions options;
    options.stateDir = state.path();
    options.heartbeatMs = 60000;
    peer = std::make_unique<gatewaypeer::GatewayPeer>(options);
    ASSERT_TRUE(peer->start());
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.defaultServerPort = peer->port();
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->port();
    });
  }
  // The installed link port points into the link: both go together.
  void TearDown() override {
    AppDelegate::shutdown();
    LinuxNetMgr::setInstanceOptions(LinuxNetMgr::Options());
  }
  static UserDefault* settings() { return UserDefault::getInstance(); }
  // A later start that needs no key generation.
  static void storeKeyPairAlready() {
    settings()->setBoolForKey("isFirstRun", false);
    setUserDefaultString("-----BEGIN RSA PRIVATE KEY-----\nstored\n", "privateKey");
  }
  static std::string runningScreenName() {
    cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildren().empty()) return "";
    return scene->getChildren().back()->getName();
  }

  testsupport::WritableHome home;
  testsupport::TempDir state;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
};

TEST(FirstSceneChoice, Table) {
  struct Row {
    int mode, userId;
    const char* token;
    bool showTutorial;
    First expected;
  };
  const Row rows[] = {
      {1, 5, "ab12", true, First::kAutoLogin},
      {2, 7, "ab12", false, First::kAutoLogin},
      {2, 7, "", true, First::kTutorial},  // saved mode and user without a token
      {2, 7, "", false, First::kLogin},
      {0, 5, "ab12", true, First::kTutorial},
      {1, 0, "ab12", false, First::kLogin},
      {0, 0, "", true, First::kTutorial},
      {0, 0, "", false, First::kLogin},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(AppDelegate::chooseFirstScene(r.mode, r.userId, r.token, r.showTutorial), r.expected)
        << r.mode << "/" << r.userId << "/'" << r.token << "'/" << r.showTutorial;
  }
}

TEST_F(StartupTest, StartShowsTheScreenTheSettingsChoose) {
  struct Row {
    int mode, userId;
    const char* token;
    int showTutorial;  // -1: never stored (default true)
    const char* screen;
    int loginMode;
  };
  const Row rows[] = {
      {3, 5, "ab12", -1, "AutoLogin", 3},
      {2, 7, "", -1, "TutorialScene", 1},
      {2, 7, "", 0, "LoginScene", 1},
      {0, 0, "", 1, "TutorialScene", 1},
  };
  for (const Row& r : rows) {
    testsupport::WritableHome fresh;
    writablePath = fresh.path() + "/";
    storeKeyPairAlready();
    settings()->setIntegerForKey("Mode", r.mode);
    settings()->setIntegerForKey("UserId", r.userId);
    settings()->setStringForKey("Token", r.token);
    if (r.showTutorial >= 0) settings()->setBoolForKey("isShowTutorial", r.showTutorial == 1);
    loginMode = 0;
    testsupport::SceneHarness harness;
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    harness.step();
    EXPECT_EQ(runningScreenName(), r.screen) << r.mode << "/" << r.userId << "/'" << r.token << "'";
    EXPECT_EQ(loginMode, r.loginMode);
    EXPECT_EQ(platformName, "linux");
  }
}

TEST_F(StartupTest, ScreenThatCannotBeBuiltFallsBackToLogin) {
  testsupport::SceneHarness harness;
  // A tutorial of no size cannot be built.
  cocos2d::Scene* scene = AppDelegate::createFirstScene(First::kTutorial, 0, 0, "", cocos2d::Size::ZERO);
  ASSERT_NE(scene, nullptr);
  harness.run(scene);
  EXPECT_EQ(runningScreenName(), "LoginScene");
  EXPECT_EQ(loginMode, 1);
}

TEST(DesignResolution, WindowSizes) {
  struct Row {
    float w, h;
    float designW, designH;
    cocos2d::ResolutionPolicy policy;
  };
  const Row rows[] = {
      {525, 700, 640, 700 * 640 / 525.0f, cocos2d::ResolutionPolicy::SHOW_ALL},
      {800, 600, 640, 853, cocos2d::ResolutionPolicy::EXACT_FIT},
      {640, 853, 640, 853, cocos2d::ResolutionPolicy::SHOW_ALL},   // exactly 853 is tall enough
      {640, 852, 640, 853, cocos2d::ResolutionPolicy::EXACT_FIT},
      {600, 1200, 640, 1280, cocos2d::ResolutionPolicy::SHOW_ALL},
      {0, 0, 640, 853, cocos2d::ResolutionPolicy::EXACT_FIT},  // no window size yet
  };
  for (const Row& r : rows) {
    AppDelegate::DesignResolution d = AppDelegate::designResolutionFor(cocos2d::Size(r.w, r.h));
    EXPECT_FLOAT_EQ(d.width, r.designW) << r.w << "x" << r.h;
    EXPECT_FLOAT_EQ(d.height, r.designH) << r.w << "x" << r.h;
    EXPECT_EQ(d.policy, r.policy) << r.w << "x" << r.h;
  }
}

TEST_F(StartupTest, DefaultWindowFillsTheScreenMetrics) {
  testsupport::SceneHarness::Options options;
  options.frame = cocos2d::Size(525, 700);
  testsupport::SceneHarness harness(options);
  AppDelegate app;
  ASSERT_TRUE(app.initGLView());
  const float h = 700 * 640 / 525.0f;  // 853.33
  EXPECT_FLOAT_EQ(screenWidth, 640);
  EXPECT_FLOAT_EQ(screenHeight, h);
  EXPECT_FLOAT_EQ(heightScale, h / 1136);
  EXPECT_FLOAT_EQ(leftPartWidth, 320);
  EXPECT_EQ(harness.view()->getResolutionPolicy(), cocos2d::ResolutionPolicy::SHOW_ALL);
  EXPECT_EQ(statusBarHeight, 0);
}

// --- Device key pair ------------------------------------------------------------

class DeviceKeysTest : public StartupTest {
 protected:
  std::function<bool()> counting(bool result) {
    return [this, result] {
      ++generated;
      return result;
    };
  }
  int generated = 0;
};

TEST_F(DeviceKeysTest, FirstStartGeneratesAPairOpensslReads) {
  // Seed files are for later starts only.
  ASSERT_EQ(system(("mkdir -p '" + home.path() + "/Key'").c_str()), 0);
  ASSERT_TRUE(testsupport::writeFile(home.file("Key/privateKey.pem"), "not this one"));
  ASSERT_TRUE(AppDelegate::ensureDeviceKeys(GenerateRSAKeyPair));
  EXPECT_FALSE(settings()->getBoolForKey("isFirstRun", true));

  std::string privatePem = getUserDefaultString("privateKey");
  std::string publicPem = getUserDefaultString("publicKey");
  ASSERT_NE(privatePem, "not this one");
  ASSERT_TRUE(testsupport::writeFile(home.file("private.pem"), privatePem));
  std::string derived;
  ASSERT_EQ(testsupport::runCommand("openssl pkey -in '" + home.file("private.pem") + "' -pubout", &derived), 0);
  EXPECT_EQ(derived, publicPem);  // the stored public key belongs to it
  EXPECT_EQ(settings()->getStringForKey("privateKey", "absent"), "absent");  // a secret, kept apart

  AppDelegate::publishDeviceKeys();
  EXPECT_EQ(SessionState::getInstance()->get().devicePrivateKey, privatePem);
  EXPECT_EQ(SessionState::getInstance()->get().devicePublicKey, publicPem);
}

TEST_F(DeviceKeysTest, LaterStartSeedsAnEmptyKeyFromTheFiles) {
  settings()->setBoolForKey("isFirstRun", false);
  ASSERT_EQ(system(("mkdir -p '" + home.path() + "/Key'").c_str()), 0);
  const std::string privateText = "-----BEGIN RSA PRIVATE KEY-----\nseeded\n-----END RSA PRIVATE KEY-----\n";
  const std::string publicText = "-----BEGIN PUBLIC KEY-----\nseeded\n-----END PUBLIC KEY-----\n";
  ASSERT_TRUE(testsupport::writeFile(home.file("Key/privateKey.pem"), privateText));
  ASSERT_TRUE(testsupport::writeFile(home.file("Key/publiceKey.pem"), publicText));
  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(counting(true)));
  EXPECT_EQ(generated, 0);
  EXPECT_EQ(getUserDefaultString("privateKey"), privateText);
  EXPECT_EQ(getUserDefaultString("publicKey"), publicText);
}

TEST_F(DeviceKeysTest, StoredKeysAreNotReplacedBySeedFiles) {
  settings()->setBoolForKey("isFirstRun", false);
  setUserDefaultString("stored private", "privateKey");
  setUserDefaultString("stored public", "publicKey");
  ASSERT_EQ(system(("mkdir -p '" + home.path() + "/Key'").c_str()), 0);
  ASSERT_TRUE(testsupport::writeFile(home.file("Key/privateKey.pem"), "file private"));
  ASSERT_TRUE(testsupport::writeFile(home.file("Key/publiceKey.pem"), "file public"));
  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(counting(true)));
  EXPECT_EQ(generated, 0);
  EXPECT_EQ(getUserDefaultString("privateKey"), "stored private");
  EXPECT_EQ(getUserDefaultString("publicKey"), "stored public");
}

TEST_F(DeviceKeysTest, AnInstallFromBeforeKeepsItsKeyPair) {
  // Older builds kept the private key in the settings, as base64 of its PEM:
  // a new pair would leave the account's key wrapped for one this PC lost.
  const std::string privateText = "-----BEGIN RSA PRIVATE KEY-----\nolder build\n-----END RSA PRIVATE KEY-----\n";
  char* encoded = nullptr;
  int n = cocos2d::base64Encode(reinterpret_cast<const unsigned char*>(privateText.data()),
                                static_cast<unsigned int>(privateText.size()), &encoded);
  settings()->setStringForKey("privateKey", std::string(encoded, static_cast<size_t>(n)));
  free(encoded);
  settings()->setBoolForKey("isFirstRun", false);
  setUserDefaultString("stored public", "publicKey");

  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(counting(true)));
  EXPECT_EQ(generated, 0);
  AppDelegate::publishDeviceKeys();
  EXPECT_EQ(SessionState::getInstance()->get().devicePrivateKey, privateText);
  EXPECT_EQ(settings()->getStringForKey("privateKey", "absent"), "absent");
  EXPECT_EQ(getUserDefaultString("publicKey"), "stored public");
}

// The settings file goes (cut short, random, empty, too large): the next
// start looks like a first one, yet the private key in the secret store is
// intact, and the device keeps its pair and signs in with the same public key.
TEST_F(DeviceKeysTest, ADamagedSettingsFileKeepsTheDevicesKeyPair) {
  ASSERT_TRUE(AppDelegate::ensureDeviceKeys(GenerateRSAKeyPair));
  AppDelegate::publishDeviceKeys();
  const SessionSnapshot before = SessionState::getInstance()->get();
  ASSERT_FALSE(before.devicePublicKey.empty());
  std::string whole = testsupport::readFile(home.file("home/UserDefault.xml"));
  ASSERT_FALSE(whole.empty());
  std::string noise(3000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"random", noise},
      {"empty", ""},
      {"zeros past the bound", std::string(UserDefault::kMaxFileBytes + 1, '\0')},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testsupport::writeFile(home.file("home/UserDefault.xml"), c.bytes)) << c.name;
    UserDefault::destroyInstance();
    generated = 0;
    EXPECT_TRUE(AppDelegate::ensureDeviceKeys(counting(true))) << c.name;
    EXPECT_EQ(generated, 0) << c.name;
    EXPECT_FALSE(settings()->getBoolForKey("isFirstRun", true)) << c.name;
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.devicePublicKey.clear(); });
    AppDelegate::publishDeviceKeys();
    EXPECT_EQ(SessionState::getInstance()->get().devicePublicKey, before.devicePublicKey) << c.name;
    EXPECT_EQ(SessionState::getInstance()->get().devicePrivateKey, before.devicePrivateKey) << c.name;
  }
}

// A public key that does not belong to the kept private key is replaced by
// the one that does; without a private key both are made anew.
TEST_F(DeviceKeysTest, ThePublicKeyAlwaysBelongsToThePrivateKey) {
  ASSERT_TRUE(AppDelegate::ensureDeviceKeys(GenerateRSAKeyPair));
  const std::string publicPem = getUserDefaultString("publicKey");
  setUserDefaultString("-----BEGIN PUBLIC KEY-----\nsomeone else's\n-----END PUBLIC KEY-----\n", "publicKey");
  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(counting(true)));
  EXPECT_EQ(generated, 0);
  EXPECT_EQ(getUserDefaultString("publicKey"), publicPem);

  // The same key in its other PEM form is kept as it stands.
  std::string pkcs1;
  ASSERT_TRUE(testsupport::writeFile(home.file("public.pem"), publicPem));
  ASSERT_EQ(testsupport::runCommand("openssl rsa -pubin -in '" + home.file("public.pem") + "' -RSAPublicKey_out 2>/dev/null",
                                    &pkcs1),
            0);
  ASSERT_NE(pkcs1.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
  setUserDefaultString(pkcs1, "publicKey");
  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(counting(true)));
  EXPECT_EQ(getUserDefaultString("publicKey"), pkcs1);

  SecretSettings::save(SecretSettings::kPrivateKey, "");
  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(GenerateRSAKeyPair));
  std::string privatePem = getUserDefaultString("privateKey");
  ASSERT_FALSE(privatePem.empty());
  EXPECT_NE(getUserDefaultString("publicKey"), publicPem);
  EXPECT_EQ(getUserDefaultString("publicKey"), PublicKeyOfPrivateKey(privatePem));
}

TEST_F(DeviceKeysTest, FailedGenerationIsRetriedNextStart) {
  EXPECT_FALSE(AppDelegate::ensureDeviceKeys(counting(false)));
  EXPECT_TRUE(settings()->getBoolForKey("isFirstRun", true));  // still a first start
  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(GenerateRSAKeyPair));
  EXPECT_FALSE(settings()->getBoolForKey("isFirstRun", true));
  EXPECT_FALSE(getUserDefaultString("privateKey").empty());
}

TEST_F(DeviceKeysTest, LaterStartWithoutKeyOrSeedFilesGenerates) {
  settings()->setBoolForKey("isFirstRun", false);
  EXPECT_FALSE(AppDelegate::ensureDeviceKeys(counting(false)));
  EXPECT_EQ(generated, 1);
  EXPECT_TRUE(AppDelegate::ensureDeviceKeys(GenerateRSAKeyPair));
  EXPECT_FALSE(getUserDefaultString("privateKey").empty());
}

// --- Background and foreground ------------------------------------------------------

class LifecycleTest : public StartupTest {
 protected:
  void TearDown() override {
    StartupTest::TearDown();
    AccountData::getInstance()->setLocalDeviceController(nullptr);
    isInBackground = false;
    backgroundSince = 0;
  }
  void enterCameraMode() {
    AccountData::getInstance()->setMode(2);
    AccountData::getInstance()->setLocalCameraInfo(R"({"id":9,"is_live":true,"parameters":"{}"})");
    AccountData::getInstance()->setLocalDeviceController(&controller);
    controller.start();
    link.clear();
  }

  testsupport::SceneHarness harness;
  AppDelegate app;
  FakeGatewayLink link;
  testsupport::FakeCameraController controller;
};

TEST_F(LifecycleTest, ViewerPausesAndSendsNothing) {
  AccountData::getInstance()->setMode(1);
  link.clear();
  app.applicationDidEnterBackground();
  EXPECT_TRUE(isInBackground);
  EXPECT_TRUE(resumedFromBackground);
  EXPECT_NE(backgroundSince.load(), 0);
  EXPECT_TRUE(harness.director()->isPaused());
  EXPECT_FALSE(harness.director()->isAnimating());
  app.applicationWillEnterForeground();
  EXPECT_FALSE(isInBackground);
  EXPECT_EQ(backgroundSince.load(), 0);
  EXPECT_FALSE(harness.director()->isPaused());
  EXPECT_TRUE(harness.director()->isAnimating());
  EXPECT_TRUE(link.frames.empty());
}

TEST_F(LifecycleTest, MinimisedCameraKeepsCapturingAndReportsOnReturn) {
  enterCameraMode();
  app.applicationDidEnterBackground();
  EXPECT_TRUE(isInBackground);
  EXPECT_TRUE(controller.isRunning());            // surveillance goes on
  EXPECT_FALSE(harness.director()->isPaused());   // and so do the program's jobs
  EXPECT_TRUE(harness.director()->isAnimating());
  EXPECT_TRUE(link.frames.empty());
  app.applicationWillEnterForeground();
  EXPECT_TRUE(controller.isRunning());
  ASSERT_EQ(link.frames.size(), 1u);
  EXPECT_EQ(link.frames[0].cmd, 34);
  EXPECT_EQ(link.frames[0].type, 0);
  EXPECT_EQ(link.frames[0].mode, 0xFE);
  EXPECT_EQ(link.frames[0].target, -1);
  EXPECT_EQ(stringToJson(link.frames[0].body)["cameraId"].asInt(), 9);
}

// Back in the foreground a live camera captures again; one the user
// switched off (its screen says "Stopped") stays off.
TEST_F(LifecycleTest, ForegroundRestartsAStoppedCaptureOnlyWhenLive) {
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "switched off");
    enterCameraMode();
    AccountData::getInstance()->setLocalCameraInfo(std::string(R"({"id":9,"parameters":"{}","is_live":)") +
                                                   (live ? "true" : "false") + "}");
    controller.stop();
    app.applicationWillEnterForeground();
    EXPECT_EQ(controller.isRunning(), live);
  }
}

}  // namespace
