#include "app/AppDelegate.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "PlatformHooks.h"
#include "WinSock.h"
#include "account/AutoLogin.h"
#include "account/LoginScene.h"
#include "account/TutorialScene.h"
#include "app/AppHooks.h"
#include "core/base/AppValues.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/FileAccess.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/base/SecretSettings.h"
#include "core/base/UserDefaultStrings.h"
#include "core/base/UserFolders.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "devicehost/HubContral.h"
#include "devicehost/capture/CameraController.h"
#include "player/render/SavedFile.h"
#include "ui/base/LayoutValues.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "zwave/store/ZWaveData.h"

using cocos2d::Director;
using cocos2d::UserDefault;

namespace {

constexpr float kDesignWidth = 640.0f;
constexpr float kMinDesignHeight = 853.0f;
constexpr float kReferenceHeight = 1136.0f;  // heightScale 1 at this design height
constexpr float kFrameInterval = 1.0f / 60;
constexpr float kJobInterval = 0.1f;

// The keys of the program-wide jobs on the UI thread's scheduler.
constexpr const char* kSessionJob = "updateData";
constexpr const char* kBusJob = "EventCustonListenerManager::updateData";
constexpr const char* kQueueJob = "ServerChangeMgr";

bool startWinSock() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    cocos2d::log("AppDelegate: WSAStartup 2.2 failed");
    return false;
  }
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
    cocos2d::log("AppDelegate: WSAStartup 1.1 failed");
    return false;
  }
  if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
    cocos2d::log("AppDelegate: socket layer reports version %d.%d, not 1.1", LOBYTE(data.wVersion),
                 HIBYTE(data.wVersion));
    WSACleanup();
    return false;
  }
  return true;
}

bool seedFromFile(const std::string& key, const std::string& file) {
  if (!getUserDefaultString(key).empty()) return false;
  std::string text = readTextFile(writablePath + file);
  if (text.empty()) return false;
  setUserDefaultString(text, key);
  return true;
}

}  // namespace

// The hooks come first: reading the settings may already need the secret
// store.
AppDelegate::AppDelegate() { AppHooks::install(); }

AppDelegate::~AppDelegate() = default;

void AppDelegate::initGLContextAttrs() {
  cocos2d::GLContextAttrs attrs;
  attrs.redBits = 8;
  attrs.greenBits = 8;
  attrs.blueBits = 8;
  attrs.alphaBits = 8;
  attrs.depthBits = 24;
  attrs.stencilBits = 8;
  cocos2d::GLView::setGLContextAttrs(attrs);
}

bool AppDelegate::applicationDidFinishLaunching() {
  // Randomness of keys comes from OpenSSL; this seeds only rand() users.
  srand(static_cast<unsigned>(time(nullptr)));
  cocos2d::Device::setKeepScreenOn(true);
  cocos2d::Device::setAccelerometerEnabled(true);
  cocos2d::Device::setAccelerometerInterval(1.0f / 60);
  if (!initGLView()) return false;
  initPlatformName();
  initLanguageName();
  initWritablePath();
  // A save cut short by a crash or a kill left its hidden temporary file
  // in the videos folder.
  SavedFile::removeStale(UserFolders::get()->videos());
  initServerAndZWave();
  LanguageManager::getInstance();
  initRSAKeys();

  savedBrightness = getScreenBrightness();
  whiteColor3 = cocos2d::Color3B::WHITE;
  whiteColor4 = cocos2d::Color4B::WHITE;

  UserDefault* settings = UserDefault::getInstance();
  int mode = settings->getIntegerForKey("Mode", 0);
  int userId = settings->getIntegerForKey("UserId", 0);
  std::string token = SecretSettings::load(SecretSettings::kToken);

  if (!startWinSock()) return false;
  bool showTutorial = settings->getBoolForKey("isShowTutorial", true);
  FirstScene which = chooseFirstScene(mode, userId, token, showTutorial);
  Director::getInstance()->runWithScene(createFirstScene(which, mode, userId, token, designSize));
  // One of the two start-ups stays in force for the life of the process.
  WSACleanup();
  return true;
}

bool AppDelegate::initGLView() {
  Director* director = Director::getInstance();
  cocos2d::GLView* view = director->getOpenGLView();
  if (!view) {
    view = cocos2d::GLViewImpl::createWithRect(
        "Orvendale", cocos2d::Rect(0, 0, windowSize.width, windowSize.height), 1.0f, false);
    if (!view) {
      cocos2d::log("AppDelegate: cannot open the window");
      return false;
    }
    director->setOpenGLView(view);
  }
  DesignResolution design = designResolutionFor(view->getFrameSize());
  view->setDesignResolutionSize(design.width, design.height, design.policy);

  cocos2d::Size size = director->getWinSize();
  designSize = size;
  screenWidth = size.width;
  screenHeight = size.height;
  leftPartWidth = size.width * 0.5f;
  heightScale = size.height / kReferenceHeight;

  getStatusBarHeight();  // a phone's status bar; the desktop window has none
  statusBarHeight = 0;
  cocos2d::log("STATUS_BAR_HEIGHT %f", statusBarHeight);

  director->setDisplayStats(false);
  director->setAnimationInterval(kFrameInterval);
  director->setDepthTest(false);
  return true;
}

AppDelegate::DesignResolution AppDelegate::designResolutionFor(const cocos2d::Size& frame) {
  DesignResolution fit{kDesignWidth, kMinDesignHeight, cocos2d::ResolutionPolicy::EXACT_FIT};
  if (frame.width <= 0 || frame.height <= 0) return fit;
  float height = frame.height * kDesignWidth / frame.width;
  if (height < kMinDesignHeight) return fit;
  return {kDesignWidth, height, cocos2d::ResolutionPolicy::SHOW_ALL};
}

std::string AppDelegate::platformNameFor(cocos2d::ApplicationProtocol::Platform platform, std::string* osName) {
  using P = cocos2d::ApplicationProtocol::Platform;
  switch (platform) {
    case P::OS_WINDOWS:
      return "windows";
    case P::OS_LINUX:
      return "linux";
    case P::OS_MAC:
      return "mac";
    case P::OS_ANDROID:
      if (osName) *osName = "android";
      return "android";
    case P::OS_IPHONE:
      if (osName) *osName = "ios";
      return "iphone";
    case P::OS_IPAD:
      if (osName) *osName = "ios";
      return "ipad";
    case P::OS_BLACKBERRY:
      return "blackberry";
    case P::OS_NACL:
      return "nacl";
    case P::OS_EMSCRIPTEN:
      return "emscripten";
    case P::OS_TIZEN:
      return "tizen";
    case P::OS_WINRT:
      return "winrt";
    case P::OS_WP8:
      return "wp8";
  }
  return "other";
}

void AppDelegate::initPlatformName() { platformName = platformNameFor(getTargetPlatform(), &platformOsName); }

void AppDelegate::initLanguageName() {
  // The UI texts are UTF-8: multibyte conversions follow the user's locale.
  setlocale(LC_CTYPE, "");
}

void AppDelegate::initWritablePath() { writablePath = cocos2d::FileUtils::getInstance()->getWritablePath(); }

void AppDelegate::initServerAndZWave() {
  UserDefault* settings = UserDefault::getInstance();
  int ownAddrId = settings->getIntegerForKey("SRC", 0);
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.ownAddrId = ownAddrId;
    s.serverHost = s.defaultServerHost;
    s.serverPort = s.defaultServerPort;
  });
  // Test-store addresses are configuration only; a shipped settings store
  // has none.
  testStoreUrl = settings->getStringForKey("TestStoreUrl", "");
  testStoreBucketUrl = settings->getStringForKey("TestStoreBucketUrl", "");

  ServerChangeMgr::getInstance();
  // The gateway link starts connecting now, on the address just set.
  installGatewayLink(LinuxNetMgr::getInstance());
  // Before any screen: the store sees each frame before the screens do.
  ZWaveData::getInstance();
  AppHooks::install();
  scheduleProgramJobs();
}

void AppDelegate::installGatewayLink(LinuxNetMgr* link) {
  AppHooks::installLinkHooks(link);
  // Start-ups in one process (tests) each get a port for their own link;
  // the one installed before stays alive until the new one replaces it.
  static std::unique_ptr<LinuxNetLinkPort> port;
  auto fresh = std::make_unique<LinuxNetLinkPort>(link);
  GatewayLinkPort::install(fresh.get());
  port = std::move(fresh);
}

void AppDelegate::scheduleProgramJobs() {
  cocos2d::Scheduler* scheduler = Director::getInstance()->getScheduler();
  AccountData* session = AccountData::getInstance();
  scheduler->schedule([session](float dt) { session->updateData(dt); }, session, kJobInterval, false,
                      kSessionJob);
  abm::EventCustonListenerManager* bus = abm::EventCustonListenerManager::getInstance();
  scheduler->schedule([bus](float dt) { bus->updateData(dt); }, bus,
                      abm::EventCustonListenerManager::kDeliveryInterval, false, kBusJob);
  ServerChangeMgr* queue = ServerChangeMgr::getInstance();
  scheduler->schedule([queue](float dt) { queue->update(dt); }, queue, kJobInterval, false, kQueueJob);
}

void AppDelegate::initRSAKeys() {
  ensureDeviceKeys(GenerateRSAKeyPair);
  publishDeviceKeys();
}

bool AppDelegate::ensureDeviceKeys(const std::function<bool()>& generate) {
  UserDefault* settings = UserDefault::getInstance();
  // The private key lives in the secret store, apart from the settings: a
  // damaged settings file (which looks like a first start) must not cost
  // the device the identity its authorisation and security code are bound to.
  if (keepPairOfPrivateKey()) {
    if (settings->getBoolForKey("isFirstRun", true)) {
      settings->setBoolForKey("isFirstRun", false);
      settings->flush();
    }
    return true;
  }
  if (settings->getBoolForKey("isFirstRun", true)) {
    if (!generate()) {
      cocos2d::log("AppDelegate: key pair generation failed; tried again next start");
      return false;
    }
    settings->setBoolForKey("isFirstRun", false);
    settings->flush();
    return true;
  }
  seedFromFile("privateKey", "Key/privateKey.pem");
  seedFromFile("publicKey", "Key/publiceKey.pem");
  if (!getUserDefaultString("privateKey").empty()) return true;
  if (!generate()) {
    cocos2d::log("AppDelegate: no device key pair; generation failed, tried again next start");
    return false;
  }
  return true;
}

bool AppDelegate::keepPairOfPrivateKey() {
  std::string privatePem = getUserDefaultString("privateKey");
  std::string publicPem = privatePem.empty() ? "" : PublicKeyOfPrivateKey(privatePem);
  if (publicPem.empty()) return false;
  // A public key that is missing, or not this key's, would have the server
  // wrap the media key for a key this PC cannot open. One that is (in
  // whichever PEM form) stays as the server knows it.
  if (!IsPublicKeyOf(getUserDefaultString("publicKey"), privatePem)) {
    cocos2d::log("AppDelegate: the public key is taken again from the kept private key");
    setUserDefaultString(publicPem, "publicKey");
  }
  return true;
}

void AppDelegate::publishDeviceKeys() {
  std::string publicPem = getUserDefaultString("publicKey");
  std::string privatePem = getUserDefaultString("privateKey");
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.devicePublicKey = publicPem;
    s.devicePrivateKey = privatePem;
  });
}

AppDelegate::FirstScene AppDelegate::chooseFirstScene(int mode, int userId, const std::string& token,
                                                      bool showTutorial) {
  if (mode != kModeSignedOut && userId != 0 && !token.empty()) return FirstScene::kAutoLogin;
  return showTutorial ? FirstScene::kTutorial : FirstScene::kLogin;
}

cocos2d::Scene* AppDelegate::createFirstScene(FirstScene which, int mode, int userId, const std::string& token,
                                              const cocos2d::Size& size) {
  cocos2d::Scene* scene = nullptr;
  loginMode = which == FirstScene::kAutoLogin ? mode : 1;
  if (which == FirstScene::kAutoLogin) {
    scene = AutoLogin::createScene(mode, userId, token);
  } else if (which == FirstScene::kTutorial) {
    cocos2d::Node* tutorial = TutorialScene::create(size);
    if (tutorial) {
      scene = cocos2d::Scene::create();
      scene->addChild(tutorial);
    }
  }
  if (!scene) {
    if (which != FirstScene::kLogin) cocos2d::log("AppDelegate: first screen failed; showing the login screen");
    loginMode = 1;
    scene = LoginScene::createScene();
  }
  return scene;
}

bool AppDelegate::keepsRunningInBackground(int mode) { return mode == kModeCamera || mode == kModeHub; }

void AppDelegate::applicationDidEnterBackground() {
  setScreenBrightness(savedBrightness);
  int mode = AccountData::getInstance()->getMode();
  if (!keepsRunningInBackground(mode)) {
    Director::getInstance()->pause();
    Director::getInstance()->stopAnimation();
  }
  isInBackground = true;
  resumedFromBackground = true;
  backgroundSince = static_cast<int64_t>(time(nullptr));
  // A minimised camera or hub keeps capturing and relaying: surveillance
  // must not stop because the window is out of sight.
}

void AppDelegate::applicationWillEnterForeground() {
  savedBrightness = getScreenBrightness();
  Director::getInstance()->resume();
  Director::getInstance()->startAnimation();
  isInBackground = false;
  int64_t since = backgroundSince.exchange(0);
  long seconds = since > 0 ? static_cast<long>(time(nullptr) - since) : -1;
  LinuxNetMgr::getInstance()->checkNetworkOnForeground(seconds);

  AccountData* session = AccountData::getInstance();
  CameraController* controller = session->getLocalDeviceController();
  if (!controller) return;
  // A camera the user switched off stays off (its screen says "Stopped").
  if (session->getLocalCameraInfo().is_live) controller->start();
  Json::Value body(Json::objectValue);
  body["cameraId"] = session->getLocalCameraInfo().id;
  GatewayLinkPort::get()->sendFrame(FRAME_CMD_CAMERA_EDIT, 0, jsonToString(body), GatewayFrame::kModeAes,
                                    GatewayFrame::kServerAddrId);
}

void AppDelegate::shutdown() {
  // The device host a hub's home screen started outlives that screen (a
  // camera screen ends its own): its recorders hand what they hold since
  // their last minute to their spools, written before the program ends
  // and sent at the next start.
  HubContral::destroyInstance();
  GatewayLinkPort::install(nullptr);
  LinuxNetMgr::destroyInstance();
}
