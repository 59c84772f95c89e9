// The program itself in a real window: an X server of the test's own, the
// built `orvendale` binary with a fresh home, the stand-in gateway on
// loopback, and xdotool clicking and typing as a person does. Where each
// widget sits comes from the same screens laid out in this process at the
// window's size; what the window shows is read back from the X server
// and compared with those screens. Each road is a test of its own, in a
// suite derived from this fixture (a suite of its own runs beside the others).
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account/CloudStorage.h"
#include "core/base/AccountMode.h"
#include "account/LoginScene.h"
#include "account/TutorialScene.h"
#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "core/session/AccountData.h"
#include "core/session/CameraData.h"
#include "core/base/JsonText.h"
#include "core/media/FmFileReader.h"
#include "devicehost/CameraMain.h"
#include "home/CameraSettingView.h"
#include "home/Main.h"
#include "home/VideoEventListScene.h"
#include "support/FakeCameraController.h"
#include "support/RecordingLink.h"
#include "WindowGrab.h"
#include "app/AppHooks.h"
#include "gateway/AccountScreenHandlers.h"
#include "gateway/AutomationHandlers.h"
#include "gateway/EventLog.h"
#include "gateway/GatewayPeer.h"
#include "gateway/HomeHandlers.h"
#include "gateway/PeerJson.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SecurityHandlers.h"
#include "gateway/SessionHandlers.h"
#include "gateway/SignupHandlers.h"
#include "gateway/RecordingHandlers.h"
#include "gateway/SyntheticCamera.h"
#include "player/history/SelectTimeView.h"
#include "player/history/RecordingScrollView.h"
#include "player/VideoPlayView.h"
#include "gateway/ZWaveHandlers.h"
#include "support/ChildProcess.h"
#include "support/CloudStoreProcess.h"
#include "support/RtspCameraProcess.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/AwaitedReply.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/dialogs/PopNewsView.h"
#include "ui/widgets/TopBar.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/BaseLayout.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "security/SecurityData.h"
#include "security/SecurityItem.h"
#include "security/SecurityLayer.h"
#include "security/SceneListLayout.h"
#include "ui/dialogs/PopListView.h"
#include "ui/lists/UIEditCellButton.h"
#include "zwave/store/ZWaveData.h"
#include "zwave/screens/ZWaveDeviceEventListScene.h"
#include "zwave/screens/ZWaveDeviceView.h"
#include "zwave/icons/ZWaveMainIcon.h"
#include "zwave/models/ZWaveModelSwitch.h"
#include "zwave/store/ZWaveReport.h"


// Shared by every road's file, hence inline rather than file-local.
namespace realwindow {

using cocos2d::Image;
using cocos2d::Vec2;
using namespace std::chrono_literals;
using testsupport::eventually;

constexpr const char* kEmail = "ada@example.org";
constexpr const char* kPassword = "correct horse";
constexpr int kTextLogin = 120;
// The fixture camera whose firmware is the latest: a tap opens its video
// at once (the other one first offers its firmware update).
constexpr int kLiveCameraId = 12;
constexpr int kLiveCameraAddr = 902;
// The fixture's IP camera ("rtspCamera").
constexpr int kRtspCameraId = 14;
// The fixture's camera record of this PC ("thisPc").
constexpr int kThisPcCamera = 31;
// A continuous segment closes at the first key frame after a minute of
// stream (the stream starts a few seconds after sign-in), then uploads.
constexpr auto kRecordingWait = 150s;
constexpr uint8_t kSessionMode = 0xFE;  // a frame under the key a login bound
// ASan-built program on a busy machine: starting and signing in can take a
// while; every wait below ends as soon as its state is reached.
constexpr auto kSlowStep = 90s;
// A request left unanswered: the program's overlay gives up after its own
// wait, in the program's real time.
constexpr auto kOverlayGivesUp = std::chrono::seconds(AwaitedReply::kWaitSeconds) + kSlowStep;

inline std::string programPath() { return std::string(ORVENDALE_TEST_BINARY_DIR) + "/orvendale"; }
// One folder per road, so roads that run at once keep their own screenshots and logs.
inline std::string artifactDir() {
  std::string dir = std::string(ORVENDALE_TEST_BINARY_DIR) + "/tests/app/artifacts";
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? dir + "/" + info->test_suite_name() : dir;
}

inline bool hasTool(const std::string& name) {
  return testsupport::runCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// A look at the window or the stand-in costs far more than a plain flag.
constexpr auto kPoll = 100ms;

using Child = testsupport::ChildProcess;
using testsupport::environmentWithout;

// Mean difference per colour channel (0..255) over a rectangle in window
// pixels, both pictures top row first.
inline double meanDifference(const Image& a, const Image& b, int x0, int y0, int w, int h) {
  if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return 255;
  if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > a.getWidth() || y0 + h > a.getHeight()) return 255;
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y) {
    const unsigned char* pa = a.getData() + (static_cast<size_t>(y) * a.getWidth() + x0) * 4;
    const unsigned char* pb = b.getData() + (static_cast<size_t>(y) * b.getWidth() + x0) * 4;
    for (int x = 0; x < w * 4; x += 4) {
      for (int c = 0; c < 3; ++c) sum += std::abs(static_cast<int>(pa[x + c]) - static_cast<int>(pb[x + c]));
    }
  }
  return sum / (3.0 * w * h);
}

// Pixels of the rectangle where some channel differs by more than `by`.
inline int changedPixels(const Image& a, const Image& b, int x0, int y0, int w, int h, int by) {
  if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return w * h;
  if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > a.getWidth() || y0 + h > a.getHeight()) return w * h;
  int changed = 0;
  for (int y = y0; y < y0 + h; ++y) {
    const unsigned char* pa = a.getData() + (static_cast<size_t>(y) * a.getWidth() + x0) * 4;
    const unsigned char* pb = b.getData() + (static_cast<size_t>(y) * b.getWidth() + x0) * 4;
    for (int x = 0; x < w * 4; x += 4) {
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs |= std::abs(static_cast<int>(pa[x + c]) - static_cast<int>(pb[x + c])) > by;
      changed += differs ? 1 : 0;
    }
  }
  return changed;
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  Vec2 centre() const { return Vec2(x + w / 2.0f, y + h / 2.0f); }
};

// The largest difference of a colour channel between two pixels of one
// picture; 255 for a point outside it.
inline int channelGap(const Image& shot, const Box& a, const Box& b) {
  for (const Box& p : {a, b})
    if (p.x < 0 || p.y < 0 || p.x >= shot.getWidth() || p.y >= shot.getHeight()) return 255;
  const unsigned char* pa = shot.getData() + (static_cast<size_t>(a.y) * shot.getWidth() + a.x) * 4;
  const unsigned char* pb = shot.getData() + (static_cast<size_t>(b.y) * shot.getWidth() + b.x) * 4;
  int gap = 0;
  for (int c = 0; c < 3; ++c) gap = std::max(gap, std::abs(static_cast<int>(pa[c]) - static_cast<int>(pb[c])));
  return gap;
}

// What the window should show at each step, and where the widgets are, from
// the same screens laid out here on a headless view of the window's size.
struct Expected {
  Image tutorial, closing, login, emailTyped, passwordTyped, home, news, menu, notifications, switchOff, switchOn,
      switchEvents, video, camera;
  Box skip, closingLogin, email, password, loginButton, newsDone, menuButton, notificationsRow, notificationsTitle,
      cameraBar;
  // Two points of the side menu's panel where no row draws: in its middle
  // and at its left margin, at one height.
  Box menuMiddle, menuMargin;
  Box switchTile, switchOnButton, switchCard, deviceBack, deviceEvents, eventsBack;
  Box cameraTile, videoTitle, videoPicture, videoBack, videoBackPage, videoGoLive;
  // The video screen's window (landscape), and its band above the picture:
  // the back and sound buttons, the camera's name, the time panel, the switch.
  Box videoWindow, videoTopBand;
  // The top bar left of the time panel: the camera's name, which tells the
  // screen apart while the time moves on.
  Box videoNameBand;
  // The timeline strip, and its window pixels per second of time.
  Box videoStrip;
  double stripPixelsPerSecond = 0;
  // The timelapse step chooser over the video screen in history, and its
  // ten-second step.
  Image timelapseChooser;
  Box videoTimelapse, chooserArea, timelapseTen;
  // The fixture's IP camera, streaming from the RTSP camera on loopback.
  Box rtspTile;
  // The security panel from the side menu: disarmed, then in the exit delay
  // of an arm (only its title bar: the button blinks), the disarm question.
  Image securityDisarmed, securityExitDelay, disarmQuestion;
  Box securityRow, armStay, securityTitle, disarmOk, menuArea;
  // The scene list from the side menu, a scene run from it and its answer;
  // the overlay's notice when a run's answer has not come in its time.
  Image sceneList, sceneRun, sceneRunTimedOut;
  Box sceneRow, welcomeHome, sceneRunOk, sceneListBack, timedOutOk;
  // The hub from its home tile, its IP camera's form, the camera's motion
  // alert set to None there.
  Image homeScrolled, hubEditor, ipCameraForm, alarmOptions, ipCameraChanged;
  Box gridDragFrom, gridDragTo, hubTile, hubCameraRow, alarmRow, alarmNone, formDone;
  // The hub editor's own camera: its settings, and its motion sensitivity
  // dragged up there.
  Image cameraSettings, sensitivityChanged;
  Box videoSettings, detectionPanel, motionFrom, motionTo, settingsDone;
  int motionSaved = -1;
  // The settings' name row, whose text page the Escape road opens.
  Box cameraNameRow;
  // The cloud-storage screen from the camera settings' storage row (the
  // list dragged until the row shows) and from an expired recording in the
  // camera's events.
  Image settingsScrolled, storageOptions, cloudStorage, cameraEvents, expiredQuestion;
  Box settingsDragFrom, settingsDragTo, storageRow, moreStorage, cloudBack, videoEvents, expiredRow, expiredOk;
  int settingsDrags = 0;
  // The camera screen's bar items: their state (the live switch, the torch)
  // follows the machine's camera, so only the bar around them compares.
  std::vector<Box> cameraItems;
  // The video screen's record button and the question it asks, with its OK.
  Image saveQuestion;
  Box videoRecord, saveOk;
};

// The fixture's wall switch: the first Z-Wave button on the home screen.
constexpr int kHallSwitch = 101;

// Takes every frame the reference screens send (the buttons' re-reads, the
// device screen's question), so no "cannot connect" box covers them.
struct QuietLink : testsupport::RecordingLink {
  QuietLink() { connectState = 1; }
};

// The id of the live camera's event whose recording is no longer kept.
constexpr int kExpiredEventId = 5901;

// The stand-in's one system message: answered "done" on the first run, it
// does not come back on the second. The live camera also has an event of
// today whose recording expired long ago.
inline Json::Value oneMessageStore() {
  Json::Value store = gatewaypeer::HomeHandlers::defaultStore();
  Json::Value first = store["messages"][0];
  store["messages"] = Json::Value(Json::arrayValue);
  store["messages"].append(first);
  Json::Value expired;
  expired["id"] = kExpiredEventId;
  expired["object_id"] = kLiveCameraId;
  expired["name"] = "Garden motion detected";
  expired["type"] = "motion";
  expired["daysAgo"] = 0;
  expired["secondOfDay"] = 60;
  expired["extra"] = R"({"files":[{"expired_time":1000000000000}]})";
  store["events"].append(expired);
  return store;
}

}  // namespace realwindow
using namespace realwindow;

class RealWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "ffmpeg"}) {
      if (!hasTool(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    }
    if (access(programPath().c_str(), X_OK) != 0) GTEST_SKIP() << "the program is not built: " << programPath();
    // The reference screens are drawn off-screen, whatever display the
    // test itself was started on.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testsupport::runCommand("mkdir -p '" + artifactDir() + "'");
    // Without GStreamer's RTSP server the road leaves the IP camera out.
    const Json::Value gate = gatewaypeer::SessionHandlers::defaultAccount()["rtspCamera"];
    if (rtspCamera.start(gate["username"].asString(), gate["password"].asString(), "aac")) {
      rtspPort = rtspCamera.port();
    }
    ASSERT_NO_FATAL_FAILURE(layOutReferenceScreens());
    if (!startXServer()) GTEST_SKIP() << "Xvfb could not start here";
    std::string why;
    ASSERT_TRUE(screen.open(display, &why)) << why;
    startGateway();
  }

  ~RealWindowFixture() override {
    if (refusing_ >= 0) close(refusing_);
  }

  // The account's camera at a private address, which a hub would try off
  // this machine: here a loopback port bound with nothing listening, so
  // that its tries are refused at once. From a suite's constructor.
  void keepCameraOnLoopback(int cameraId) {
    refusing_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (refusing_ >= 0 && bind(refusing_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(refusing_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    accountEdit = [cameraId, port](Json::Value& account) {
      for (Json::Value& camera : account["cameras"]) {
        if (camera["id"].asInt() != cameraId) continue;
        camera["ip_address"] = "127.0.0.1";
        camera["rtsp_port"] = port;
        Json::Value parameters = gatewaypeer::parse(camera["parameters"].asString());
        parameters["cameraIP"] = "127.0.0.1";
        parameters["cameraPort"] = port;
        camera["parameters"] = gatewaypeer::compact(parameters);
      }
    };
  }

  void TearDown() override {
    program.kill(SIGKILL);
    // The log of every start, kept beside the screenshots: a passing run
    // shows what the program went through too (a display that answered
    // only on a second try, say).
    testsupport::writeFile(artifactDir() + "/program.log", programLog());
    screen.close();
    xserver.kill(SIGTERM);
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    harness.reset();
    stopGateway();
  }

  // --- the reference screens ----------------------------------------------

  // The node's box in the window, whatever turns lie above or on it.
  Box boxOf(const cocos2d::Node* node) const {
    const cocos2d::Size s = node->getContentSize();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Vec2& corner : {Vec2(0, 0), Vec2(s.width, 0), Vec2(0, s.height), Vec2(s.width, s.height)}) {
      const Vec2 w = harness->view()->designToWindow(node->convertToWorldSpace(corner));
      x0 = std::min(x0, w.x);
      y0 = std::min(y0, w.y);
      x1 = std::max(x1, w.x);
      y1 = std::max(y1, w.y);
    }
    Box box;
    box.x = static_cast<int>(std::lround(x0));
    box.y = static_cast<int>(std::lround(y0));
    box.w = static_cast<int>(std::lround(x1 - x0));
    box.h = static_cast<int>(std::lround(y1 - y0));
    return box;
  }

  void shoot(Image* out, const std::string& name) {
    harness->step();
    ASSERT_TRUE(harness->screenshot(out));
    out->saveToFile(artifactDir() + "/expected-" + name + ".png", false);
  }

  void layOutReferenceScreens() {
    testsupport::SceneHarness::Options options;
    options.frame = windowSize;
    AppDelegate::DesignResolution design = AppDelegate::designResolutionFor(windowSize);
    options.design = cocos2d::Size(design.width, design.height);
    options.policy = design.policy;
    harness = std::make_unique<testsupport::SceneHarness>(options);
    // As the program's start-up sets them for its window.
    designSize = cocos2d::Director::getInstance()->getWinSize();
    screenWidth = designSize.width;
    screenHeight = designSize.height;
    leftPartWidth = designSize.width * 0.5f;
    heightScale = screenHeight / 1136;
    statusBarHeight = 0;
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);

    TutorialScene* tutorial = TutorialScene::create(designSize);
    ASSERT_NE(tutorial, nullptr);
    harness->runNode(tutorial);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.tutorial, "tutorial"));
    cocos2d::Node* skip = harness->findAnywhere("skip");
    ASSERT_NE(skip, nullptr);
    expected.skip = boxOf(skip);
    ASSERT_TRUE(harness->tap(skip));
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.closing, "closing"));
    cocos2d::Node* closing = harness->findAnywhere("closing");
    ASSERT_NE(closing, nullptr);
    cocos2d::Node* closingLogin = nullptr;
    for (cocos2d::Node* child : closing->getChildren()) {
      auto* button = dynamic_cast<cocos2d::ui::Button*>(child);
      if (!button) continue;
      bool captioned = button->getTitleText() == getLangString(kTextLogin);
      for (cocos2d::Node* inner : button->getChildren()) {
        auto* text = dynamic_cast<cocos2d::ui::Text*>(inner);
        captioned |= text && text->getString() == getLangString(kTextLogin);
      }
      if (captioned) closingLogin = button;
    }
    ASSERT_NE(closingLogin, nullptr);
    expected.closingLogin = boxOf(closingLogin);

    harness->run(LoginScene::createScene());
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.login, "login"));
    cocos2d::Node* email = harness->find("LoginScene/email");
    cocos2d::Node* password = harness->find("LoginScene/password");
    cocos2d::Node* login = harness->find("LoginScene/login");
    ASSERT_TRUE(email && password && login);
    expected.email = boxOf(email);
    expected.password = boxOf(password);
    expected.loginButton = boxOf(login);
    ASSERT_TRUE(harness->tap(email));
    ASSERT_TRUE(harness->typeText(kEmail));
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.emailTyped, "email-typed"));
    ASSERT_TRUE(harness->tap(password));
    ASSERT_TRUE(harness->typeText(kPassword));
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.passwordTyped, "password-typed"));

    // The fixture account's home as its sign-in fills it (no camera has
    // left a picture in the fresh home folder yet).
    Json::Value account = fixtureAccount();
    AccountData::getInstance()->setCameraList(account["cameras"]);
    AccountData::getInstance()->setHubList(account["hubs"]);
    accountIdText = std::to_string(account["accountInfo"]["id"].asInt());
    GatewayLinkPort::install(&quietLink);
    ZWaveReport::resetReadLimit();
    Json::Value controllers, devices;
    gatewaypeer::ZWaveHandlers::loginListsOf(gatewaypeer::ZWaveHandlers::defaultStore(), controllers, devices);
    ZWaveData* zwave = ZWaveData::getInstance();
    zwave->clear();
    zwave->parseControllers(controllers);
    zwave->parseDevices(devices);
    GlobalMethod::getInstance()->goToMainScene();
    harness->advance(0.2f);
    ASSERT_NE(harness->findAnywhere("Main"), nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.home, "home"));
    expected.menuButton = boxOf(harness->findAnywhere("hide"));
    ASSERT_NO_FATAL_FAILURE(layOutDeviceScreen());
    ASSERT_NO_FATAL_FAILURE(layOutHubRoad());

    // The first camera's tile opens its live screen: the title bar over the
    // picture area, which shows nothing here (no camera streams to this
    // process) and the relayed clip in the real run.
    cocos2d::Node* tile = nullptr;
    for (cocos2d::Node* node : harness->findAll("camera")) {
      if (node->getTag() == kLiveCameraId) tile = node;
      if (node->getTag() == kRtspCameraId) expected.rtspTile = boxOf(node);
    }
    ASSERT_NE(tile, nullptr);
    expected.cameraTile = boxOf(tile);
    ASSERT_TRUE(harness->tap(tile));
    harness->advance(1.0f);
    auto* video = dynamic_cast<VideoPlayView*>(harness->findAnywhere(VideoPlayView::kViewName));
    ASSERT_NE(video, nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.video, "video"));
    // Laid out upright in the turned window: the window is wider than
    // high, the time panel too, and the back button stands at the top left.
    const cocos2d::Size turned = harness->view()->getFrameSize();
    expected.videoWindow = Box{0, 0, static_cast<int>(turned.width), static_cast<int>(turned.height)};
    ASSERT_EQ(expected.videoWindow.w, static_cast<int>(windowSize.height));
    ASSERT_EQ(expected.videoWindow.h, static_cast<int>(windowSize.width));
    // The time panel: the picture runs under the rest of the top bar.
    expected.videoTitle = boxOf(harness->findAnywhere("titlePanel"));
    expected.videoPicture = boxOf(harness->findAnywhere("videoFrame"));
    expected.videoBack = boxOf(harness->findAnywhere("back"));
    ASSERT_GT(expected.videoTitle.w, expected.videoTitle.h);
    ASSERT_LT(expected.videoBack.centre().x, expected.videoWindow.w / 4);
    ASSERT_LT(expected.videoBack.centre().y, expected.videoPicture.y);
    expected.videoTopBand = Box{0, 0, expected.videoWindow.w, expected.videoPicture.y};
    expected.videoNameBand = Box{0, 0, expected.videoTitle.x, expected.videoPicture.y};
    ASSERT_GT(expected.videoNameBand.w, expected.videoBack.w);
    expected.videoBackPage = boxOf(harness->findAnywhere("backPage"));
    expected.videoGoLive = boxOf(harness->findAnywhere("goLive"));
    cocos2d::Node* strip = harness->findAnywhere("timelineStrip");
    ASSERT_NE(strip, nullptr);
    expected.videoStrip = boxOf(strip);
    expected.stripPixelsPerSecond =
        RecordingScrollView::kPixelsPerSecond * expected.videoStrip.h / strip->getContentSize().height;
    expected.videoSettings = boxOf(harness->findAnywhere("settings"));
    expected.videoTimelapse = boxOf(harness->findAnywhere("timelapse"));
    expected.videoRecord = boxOf(harness->findAnywhere("record"));
    ASSERT_TRUE(harness->tap(harness->findAnywhere("record")));
    harness->steps(2);
    auto* saveQuestion = harness->findAs<PopListView>(PopListView::kNodeName);
    ASSERT_TRUE(saveQuestion && saveQuestion->okButton);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.saveQuestion, "save-question"));
    expected.saveOk = boxOf(saveQuestion->okButton);
    PopListView::removeFromScene();
    // A page back leaves live (no recordings answer here): the timelapse
    // button then opens its step chooser.
    ASSERT_TRUE(harness->tap(harness->findAnywhere("backPage")));
    harness->advance(0.5f);
    ASSERT_TRUE(harness->tap(harness->findAnywhere("timelapse")));
    auto* chooser = dynamic_cast<SelectTimeView*>(harness->findAnywhere("SelectTimeView"));
    ASSERT_NE(chooser, nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.timelapseChooser, "timelapse-chooser"));
    expected.chooserArea = boxOf(chooser);
    expected.timelapseTen = boxOf(chooser->item(10)->button());
    // A touch outside the chooser only closes it; the next one reaches back.
    ASSERT_TRUE(harness->tap(harness->findAnywhere("back")));
    harness->step();
    ASSERT_EQ(harness->findAnywhere("SelectTimeView"), nullptr);
    ASSERT_TRUE(harness->tap(harness->findAnywhere("back")));
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere("Main"), nullptr);
    ASSERT_NO_FATAL_FAILURE(layOutCameraSettingsRoad());
    ASSERT_NO_FATAL_FAILURE(layOutCloudStorageRoads());

    Json::Value message = oneMessageStore()["messages"][0];
    PopNewsView::show(message["title"].asString(), message["content"].asString(), nullptr, nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.news, "news"));
    auto* news = harness->findAs<PopNewsView>("PopListView");
    ASSERT_NE(news, nullptr);
    expected.newsDone = boxOf(news->doneButton);
    ASSERT_TRUE(harness->tap(news->doneButton));
    harness->advance(0.2f);

    ASSERT_TRUE(harness->tap(harness->findAnywhere("hide")));
    harness->advance(1.0f);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.menu, "menu"));
    cocos2d::Node* menuList = harness->findAnywhere("MenuList");
    ASSERT_NE(menuList, nullptr);
    const cocos2d::Size menuSize = menuList->getContentSize();
    auto panelPoint = [&](float x) {
      const Vec2 w = harness->view()->designToWindow(menuList->convertToWorldSpace(Vec2(x, menuSize.height / 2 - 18)));
      return Box{static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)), 1, 1};
    };
    expected.menuMiddle = panelPoint(menuSize.width / 2);
    expected.menuMargin = panelPoint(10);
    ASSERT_NO_FATAL_FAILURE(layOutSecurityPanel());
    ASSERT_NO_FATAL_FAILURE(layOutSceneList());
    // A row in the menu's first screenful, whose screen comes from an
    // earlier issue: the notification options.
    cocos2d::Node* row = harness->findAnywhere("Notifications");
    ASSERT_NE(row, nullptr);
    expected.notificationsRow = boxOf(row);
    ASSERT_TRUE(harness->tap(row));
    harness->advance(1.0f);
    LoadingLayer::hide();  // no server here: its options never come
    BaseLayout* screen = nullptr;
    for (cocos2d::Node* child :
         GlobalMethod::getInstance()->getCurrentLayout()->getPart(BaseSceneControl::kContent)->getChildren())
      if (!screen) screen = dynamic_cast<BaseLayout*>(child);
    ASSERT_TRUE(screen && screen->topBar);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.notifications, "notifications"));
    // The title and the back button; the options and their Done button
    // come from the stand-in in the real run.
    expected.notificationsTitle = boxOf(screen->topBar);
    expected.notificationsTitle.w = expected.notificationsTitle.w * 7 / 10;
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);

    // This PC as the fixture's camera: the camera screen with its bars (a
    // controller that captures nothing: live frames differ, the bars not).
    Json::Value modeInfo;
    modeInfo["cameraInfo"] = account["thisPc"]["camera"];
    AccountData::getInstance()->getCameraData()->parseCameraInfo(jsonToString(modeInfo));
    CameraMain::Hooks still;
    still.makeController = [](CameraPlayer*) -> CameraController* { return new testsupport::FakeCameraController(); };
    CameraMain::setHooks(still);
    harness->run(CameraMain::createScene());
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.camera, "camera"));
    cocos2d::Node* bar = harness->findAnywhere("bottomBar");
    ASSERT_NE(bar, nullptr);
    expected.cameraBar = boxOf(bar);
    for (cocos2d::Node* item : bar->getChildren()) {
      if (item->isVisible()) expected.cameraItems.push_back(boxOf(item));
    }
    harness->run(cocos2d::Scene::create());
    harness->step();
    AppHooks::install();  // the camera screen's hooks as the program has them
    AccountData::resetInstanceForTest();
    ZWaveData::getInstance()->clear();
    GatewayLinkPort::install(nullptr);
  }

  // The security panel from the menu's Security row, disarmed as the
  // fixture account signs in; Arm Stay starts the exit delay; its disarm is
  // asked first. Afterwards the menu open over the panel, as the real run
  // goes on from there.
  void layOutSecurityPanel() {
    SecurityData* model = SecurityData::getInstance();
    model->updateState(1, 0);
    model->setEnabled(true);
    cocos2d::Node* row = harness->findAnywhere("Security");
    ASSERT_NE(row, nullptr);
    expected.securityRow = boxOf(row);
    cocos2d::Node* menu = harness->findAnywhere("MenuList");
    ASSERT_NE(menu, nullptr);
    expected.menuArea = boxOf(menu);
    ASSERT_TRUE(harness->tap(row));
    harness->advance(1.0f);
    auto* panel = dynamic_cast<SecurityLayer*>(harness->findAnywhere(SecurityLayer::kViewName));
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.securityDisarmed, "security-disarmed"));
    expected.securityTitle = boxOf(panel->topBar);
    expected.securityTitle.w = expected.securityTitle.w * 7 / 10;
    expected.armStay = boxOf(panel->firstItem());
    model->updateState(2, 1);
    harness->advance(0.2f);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.securityExitDelay, "security-exit-delay"));
    ASSERT_TRUE(harness->tap(panel->firstItem()));
    harness->advance(0.5f);
    auto* question = harness->findAs<PopListView>(PopListView::kNodeName);
    ASSERT_TRUE(question && question->okButton);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.disarmQuestion, "disarm-question"));
    expected.disarmOk = boxOf(question->okButton);
    PopListView::removeFromScene();
    model->updateState(1, 0);
    ASSERT_TRUE(harness->tap(panel->topBar->leftButton));
    harness->advance(1.0f);
    model->reset();
  }

  // The scene list from the menu's Scene row, filled as the stand-in
  // answers (the scene whose light is gone left out), and the answer to a
  // run, in time and after the overlay gave up; afterwards the menu open
  // over the home, as the real run goes on.
  void layOutSceneList() {
    cocos2d::Node* row = harness->findAnywhere("Scene");
    ASSERT_NE(row, nullptr);
    expected.sceneRow = boxOf(row);
    ASSERT_TRUE(harness->tap(row));
    harness->advance(1.0f);
    auto* list = dynamic_cast<SceneListLayout*>(harness->findAnywhere(SceneListLayout::kViewName));
    ASSERT_NE(list, nullptr);
    Json::Value scenes;
    scenes["status"] = 1;
    scenes["sceneList"] = gatewaypeer::AutomationHandlers::defaultStore()["scenes"];
    deliver(98, jsonToString(scenes));
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.sceneList, "scene-list"));
    cocos2d::Node* welcome = harness->findAnywhere("scene32");
    ASSERT_NE(welcome, nullptr);
    expected.welcomeHome = boxOf(welcome);
    expected.sceneListBack = boxOf(list->topBar->leftButton);
    ASSERT_TRUE(harness->tap(welcome));
    harness->advance(0.2f);
    deliver(97, "{\"status\":1}");
    auto* answer = harness->findAs<PopListView>(PopListView::kNodeName);
    ASSERT_TRUE(answer && answer->okButton);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.sceneRun, "scene-run"));
    expected.sceneRunOk = boxOf(answer->okButton);
    PopListView::removeFromScene();
    // The same run unanswered: the overlay gives up and says so over the
    // list. Its OK, then the answer late: it says what a timely one does.
    ASSERT_TRUE(harness->tap(harness->findAnywhere("scene32")));
    harness->step();
    ASSERT_NE(harness->findAnywhere("loading"), nullptr);
    harness->advance(AwaitedReply::kWaitSeconds + 1.0f, 1.0f);
    harness->advance(0.5f);
    ASSERT_EQ(harness->findAnywhere("loading"), nullptr);
    auto* notice = harness->findAs<PopListView>(PopListView::kNodeName);
    ASSERT_TRUE(notice && notice->okButton);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.sceneRunTimedOut, "scene-run-timed-out"));
    expected.timedOutOk = boxOf(notice->okButton);
    ASSERT_TRUE(harness->tap(notice->okButton));
    harness->advance(0.2f);
    ASSERT_EQ(harness->findAs<PopListView>(PopListView::kNodeName), nullptr);
    deliver(97, "{\"status\":1}");
    ASSERT_NE(harness->findAs<PopListView>(PopListView::kNodeName), nullptr);
    PopListView::removeFromScene();
    ASSERT_TRUE(harness->tap(list->topBar->leftButton));
    harness->advance(1.0f);
    ASSERT_TRUE(harness->tap(harness->findAnywhere("hide")));
    harness->advance(1.0f);
  }

  // A reply from the server, as the link's job hands it to the bus.
  void deliver(uint8_t cmd, const std::string& body) {
    EventCustonServerFrame frame(0xFE, 1, -1, 1000, cmd, 1, body);
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
    harness->advance(0.2f);
  }

  // The wall switch's screen from its home button, off and then on as the
  // hub reports it; afterwards the home as it was.
  void layOutDeviceScreen() {
    cocos2d::Node* tile = nullptr;
    for (cocos2d::Node* n : harness->findAll(ZWaveMainIcon::kNodeName))
      if (n->getTag() == kHallSwitch) tile = n;
    ASSERT_NE(tile, nullptr);
    expected.switchTile = boxOf(tile);
    ASSERT_TRUE(harness->tap(tile));
    harness->advance(1.0f);
    auto* view = dynamic_cast<ZWaveDeviceView*>(harness->findAnywhere("ZWaveDeviceView"));
    ASSERT_NE(view, nullptr);
    LoadingLayer::hide();  // no server here: the card is built from the store
    view->buildPanels();
    harness->advance(0.2f);
    auto* panel = dynamic_cast<ZWaveModelSwitch*>(harness->findAnywhere("state")->getParent());
    ASSERT_NE(panel, nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.switchOff, "switch-off"));
    expected.switchOnButton = boxOf(panel->upperButton());
    expected.switchCard = boxOf(harness->findAnywhere("card"));
    expected.deviceBack = boxOf(harness->findAnywhere("back"));
    expected.deviceEvents = boxOf(harness->findAnywhere("events"));
    Json::Value data;
    data["homeId"] = panel->getHomeId();
    data["nodeId"] = panel->getNodeId();
    data["instance"] = 1;
    data["classId"] = 0x25;
    data["index"] = 0;
    data["type"] = 0;
    data["value"] = true;
    Json::Value report;
    report["type"] = 2;
    report["addrId"] = panel->getAddrId();
    report["data"] = data;
    EventCustonServerFrame frame(kSessionMode, 1, -1, 0, 0x90, 0, gatewaypeer::compact(report));
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
    ASSERT_TRUE(panel->isOn());
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.switchOn, "switch-on"));
    ASSERT_NO_FATAL_FAILURE(layOutDeviceEvents(view));
    GlobalMethod::getInstance()->showMain();
    harness->advance(1.0f);
  }

  // The home's hub tile opens the hub editor with the IP camera behind the
  // hub; its row opens the camera's form once the stand-in's camera record
  // and hub list came; the motion alert's options, None picked. Afterwards
  // the home as it was.
  void layOutHubRoad() {
    constexpr int kHall = 3;
    constexpr int kDriveway = 13;
    cocos2d::Node* tile = nullptr;
    for (cocos2d::Node* n : harness->findAll("hub"))
      if (n->getTag() == kHall) tile = n;
    ASSERT_NE(tile, nullptr);
    // Below the fold: the grid dragged up twice settles at its bottom. How
    // far one drag's glide carries depends on how fast the moves come (a
    // loaded machine glides less); the second drag goes past the end
    // wherever the first one stopped.
    auto* home = dynamic_cast<Main*>(harness->findAnywhere("Main"));
    ASSERT_TRUE(home && home->listView);
    Box grid = boxOf(home->listView);
    expected.gridDragFrom = Box{grid.x + grid.w / 2, grid.y + grid.h * 8 / 10, 0, 0};
    expected.gridDragTo = Box{grid.x + grid.w / 2, grid.y + grid.h / 10, 0, 0};
    for (int i = 0; i < 2; ++i) {
      harness->drag(harness->view()->windowToDesign(expected.gridDragFrom.centre()),
                    harness->view()->windowToDesign(expected.gridDragTo.centre()), 10);
      harness->advance(3.0f);
    }
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.homeScrolled, "home-scrolled"));
    expected.hubTile = boxOf(tile);
    ASSERT_LT(expected.hubTile.y + expected.hubTile.h, static_cast<int>(windowSize.height));
    ASSERT_TRUE(harness->tap(tile));
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere("EditHubView"), nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.hubEditor, "hub-editor"));
    cocos2d::Node* row = nullptr;
    for (cocos2d::Node* n : harness->findAll("camera"))
      if (n->getTag() == kDriveway && n->isRunning()) row = n;
    ASSERT_NE(row, nullptr);
    expected.hubCameraRow = boxOf(row);
    ASSERT_TRUE(harness->tap(row));
    harness->advance(1.0f);
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    Json::Value camera;
    camera["status"] = 1;
    for (const Json::Value& c : account["cameras"])
      if (c["id"].asInt() == kDriveway) camera["info"] = c;
    ASSERT_TRUE(camera["info"].isObject());
    Json::Value hubs;
    hubs["status"] = 1;
    hubs["list"] = account["hubs"];
    deliver(35, jsonToString(camera));
    deliver(116, jsonToString(hubs));
    ASSERT_NE(harness->findAnywhere("nameRow"), nullptr);
    harness->advance(0.5f);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.ipCameraForm, "ip-camera-form"));
    expected.formDone = boxOf(harness->findAnywhere("Done"));
    cocos2d::Node* alarm = harness->findAnywhere("alarmRow");
    ASSERT_NE(alarm, nullptr);
    expected.alarmRow = boxOf(alarm);
    ASSERT_TRUE(harness->tap(alarm));
    harness->advance(0.5f);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.alarmOptions, "alarm-options"));
    cocos2d::Node* options = harness->scene()->getChildByName("UIEditCellButton::showCallback");
    ASSERT_NE(options, nullptr);
    cocos2d::Node* none = nullptr;
    std::function<void(cocos2d::Node*)> search = [&](cocos2d::Node* n) {
      if (!none && n->getName() == "0" && n != options) none = n;
      for (cocos2d::Node* child : n->getChildren()) search(child);
    };
    search(options);
    ASSERT_NE(none, nullptr);
    expected.alarmNone = boxOf(none);
    ASSERT_TRUE(harness->tap(none));
    harness->advance(1.0f);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.ipCameraChanged, "ip-camera-changed"));
    LoadingLayer::hide();
    GlobalMethod::getInstance()->showMain();
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere("Main"), nullptr);
  }

  // The live camera's settings from its video screen's settings button,
  // once the stand-in's record came; the motion sensitivity dragged up from
  // where it was. Afterwards the home as it was.
  void layOutCameraSettingsRoad() {
    cocos2d::Node* tile = nullptr;
    for (cocos2d::Node* node : harness->findAll("camera"))
      if (node->getTag() == kLiveCameraId) tile = node;
    ASSERT_TRUE(tile && harness->tap(tile));
    harness->advance(1.0f);
    ASSERT_TRUE(harness->tap(harness->findAnywhere("settings")));
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere("CameraSettingView"), nullptr);
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    Json::Value camera;
    camera["status"] = 1;
    for (const Json::Value& c : account["cameras"])
      if (c["id"].asInt() == kLiveCameraId) camera["info"] = c;
    ASSERT_TRUE(camera["info"].isObject());
    deliver(35, jsonToString(camera));
    ASSERT_NE(harness->findAnywhere("nameRow"), nullptr);
    expected.cameraNameRow = boxOf(harness->findAnywhere("nameRow"));
    harness->advance(0.5f);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.cameraSettings, "camera-settings"));
    auto* slider = dynamic_cast<cocos2d::ui::Slider*>(harness->findAnywhere("Motion"));
    ASSERT_NE(slider, nullptr);
    // The panel as far as the window shows it.
    expected.detectionPanel = boxOf(harness->findAnywhere("detectionPanel"));
    Box& panel = expected.detectionPanel;
    panel.y = std::max(panel.y, 0);
    panel.h = std::min(panel.h, static_cast<int>(windowSize.height) - panel.y);
    Box bar = boxOf(slider);
    int y = bar.y + bar.h / 2;
    expected.motionFrom = Box{bar.x + bar.w * slider->getPercent() / slider->getMaxPercent(), y, 0, 0};
    expected.motionTo = Box{bar.x + bar.w * 9 / 10, y, 0, 0};
    harness->drag(harness->view()->windowToDesign(expected.motionFrom.centre()),
                  harness->view()->windowToDesign(expected.motionTo.centre()), 10);
    harness->advance(0.5f);
    expected.motionSaved = slider->getPercent();
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.sensitivityChanged, "sensitivity-changed"));
    expected.settingsDone = boxOf(harness->findAnywhere("Done"));
    LoadingLayer::hide();
    GlobalMethod::getInstance()->showMain();
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere("Main"), nullptr);
  }

  // Opens the live camera's video screen from its home tile.
  void openLiveCamera() {
    cocos2d::Node* tile = nullptr;
    for (cocos2d::Node* node : harness->findAll("camera"))
      if (node->getTag() == kLiveCameraId) tile = node;
    ASSERT_TRUE(tile && harness->tap(tile));
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere(VideoPlayView::kViewName), nullptr);
  }

  // The press, the moves and a still moment before the release, so the
  // list stops where the finger left it instead of gliding on.
  void slowDragInReference(const Box& from, const Box& to) {
    Vec2 a = from.centre(), b = to.centre();
    harness->touchDown(harness->view()->windowToDesign(a));
    harness->step();
    for (int i = 1; i <= 10; ++i) {
      Vec2 p = a + (b - a) * (static_cast<float>(i) / 10);
      harness->touchMove(harness->view()->windowToDesign(Vec2(static_cast<int>(p.x), static_cast<int>(p.y))));
      harness->advance(0.03f);
    }
    harness->advance(0.5f);
    harness->touchUp(harness->view()->windowToDesign(Vec2(static_cast<int>(b.x), static_cast<int>(b.y))));
    harness->advance(0.5f);
  }

  // The cloud-storage screen from its two places in the viewer: the camera
  // settings' storage row ("More cloud storage", the list dragged up until
  // the row shows) and the OK on an expired recording of the camera's
  // events. Its back button leads home from both. Afterwards the home.
  void layOutCloudStorageRoads() {
    AccountData* data = AccountData::getInstance();
    // As the stand-in's sign-in and server information give them; the
    // viewer's screens open it as the main content, back leads home.
    data->setMode(kModeViewer);
    data->setRecordingType(kRecordingS3Remote);
    data->setRegion("us");
    Json::Value regions;
    regions[0]["region"] = "us";
    regions[0]["name"] = "US";
    data->setStorageRegions(regions);

    ASSERT_NO_FATAL_FAILURE(openLiveCamera());
    ASSERT_TRUE(harness->tap(harness->findAnywhere("settings")));
    harness->advance(1.0f);
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    Json::Value camera;
    camera["status"] = 1;
    for (const Json::Value& c : account["cameras"])
      if (c["id"].asInt() == kLiveCameraId) camera["info"] = c;
    deliver(35, jsonToString(camera));
    harness->advance(0.5f);
    auto* settings = dynamic_cast<CameraSettingView*>(harness->findAnywhere("CameraSettingView"));
    ASSERT_NE(settings, nullptr);
    cocos2d::Node* row = harness->findAnywhere("SelectCloundStorage");
    ASSERT_NE(row, nullptr);
    Box list = boxOf(settings->listView);
    expected.settingsDragFrom = Box{list.x + list.w / 2, list.y + list.h * 3 / 4, 0, 0};
    expected.settingsDragTo = Box{list.x + list.w / 2, list.y + list.h / 4, 0, 0};
    auto rowShown = [&] {
      Box r = boxOf(row);
      return r.y >= list.y && r.y + r.h <= list.y + list.h;
    };
    while (!rowShown() && expected.settingsDrags < 4) {
      ASSERT_NO_FATAL_FAILURE(slowDragInReference(expected.settingsDragFrom, expected.settingsDragTo));
      ++expected.settingsDrags;
    }
    ASSERT_TRUE(rowShown()) << "the storage row never came into view";
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.settingsScrolled, "settings-scrolled"));
    expected.storageRow = boxOf(row);
    ASSERT_TRUE(harness->tap(row));
    harness->advance(0.5f);
    auto* options = dynamic_cast<PopListView*>(harness->scene()->getChildByName(UIEditCellButton::kListName));
    ASSERT_NE(options, nullptr);
    cocos2d::Node* more = nullptr;
    for (cocos2d::ui::Widget* item : options->getItems())
      if (item->getName() == "0") more = item;
    ASSERT_NE(more, nullptr) << "no More cloud storage option";
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.storageOptions, "storage-options"));
    expected.moreStorage = boxOf(more);
    ASSERT_TRUE(harness->tap(more));
    harness->advance(1.0f);
    auto* cloud = dynamic_cast<CloudStorage*>(harness->findAnywhere(CloudStorage::kViewName));
    ASSERT_NE(cloud, nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.cloudStorage, "cloud-storage"));
    expected.cloudBack = boxOf(cloud->topBar->leftButton);
    ASSERT_TRUE(harness->tap(cloud->topBar->leftButton));
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere("Main"), nullptr);

    // The camera's events of today, as the stand-in lists them.
    ASSERT_NO_FATAL_FAILURE(openLiveCamera());
    expected.videoEvents = boxOf(harness->findAnywhere("events"));
    ASSERT_TRUE(harness->tap(harness->findAnywhere("events")));
    harness->advance(1.0f);
    auto* events = dynamic_cast<VideoEventListScene*>(harness->findAnywhere(VideoEventListScene::kViewName));
    ASSERT_NE(events, nullptr);
    Json::Value ask;
    ask["date"] = events->currentDate();
    Json::Value page = gatewaypeer::EventLog::dayPage(oneMessageStore()["events"], ask);
    deliver(66, gatewaypeer::compact(page));
    harness->advance(1.0f);
    cocos2d::Node* expiredRow = nullptr;
    for (cocos2d::Node* item : events->listView->getItems())
      if (item->getName() == "0" && item->getTag() == kLiveCameraId) expiredRow = item;
    ASSERT_NE(expiredRow, nullptr) << "no expired row among " << events->listView->getItems().size() << " for "
                                   << gatewaypeer::compact(page) << " pending " << events->isPending();
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.cameraEvents, "camera-events"));
    expected.expiredRow = boxOf(expiredRow);
    ASSERT_TRUE(harness->tap(expiredRow));
    harness->advance(0.5f);
    auto* question = harness->findAs<PopListView>(PopListView::kNodeName);
    ASSERT_NE(question, nullptr);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.expiredQuestion, "expired-question"));
    expected.expiredOk = boxOf(question->okButton);
    ASSERT_TRUE(harness->tap(question->okButton));
    harness->advance(1.0f);
    cloud = dynamic_cast<CloudStorage*>(harness->findAnywhere(CloudStorage::kViewName));
    ASSERT_NE(cloud, nullptr);
    ASSERT_TRUE(harness->tap(cloud->topBar->leftButton));
    harness->advance(1.0f);
    ASSERT_NE(harness->findAnywhere("Main"), nullptr);
  }

  // The switch's events of today as the stand-in lists them.
  void layOutDeviceEvents(ZWaveDeviceView* view) {
    view->openEventList();
    harness->advance(1.0f);
    auto* events = dynamic_cast<ZWaveDeviceEventListScene*>(harness->findAnywhere(ZWaveDeviceEventListScene::kViewName));
    ASSERT_NE(events, nullptr);
    Json::Value page = gatewaypeer::ZWaveHandlers::deviceEventPage(gatewaypeer::ZWaveHandlers::defaultStore(),
                                                                   kHallSwitch, events->currentDate());
    ASSERT_FALSE(page["eventList"].empty());
    EventCustonServerFrame reply(kSessionMode, 1, -1, 0, 66, 1, gatewaypeer::compact(page));
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&reply);
    ASSERT_EQ(events->records().size(), page["eventList"].size());
    harness->advance(0.5f);
    ASSERT_NO_FATAL_FAILURE(shoot(&expected.switchEvents, "switch-events"));
    expected.eventsBack = boxOf(harness->findAnywhere("back"));
  }

  // --- the X server, the stand-in gateway and the program -----------------

  bool startXServer() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    bool started = xserver.spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "800x800x24", "-nolisten", "tcp"},
                                 environmentWithout({}), home.file("xvfb.log"), fds[1], fds[0]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + 30s;
    while (started && std::chrono::steady_clock::now() < end) {
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display = ":" + number;
    return true;
  }

  // As the stand-in program runs: its state (server key, address ids, issued
  // tokens) in a folder that outlives a restart.
  void startGateway(uint16_t port = 0, uint16_t accountPort = 0) {
    gatewaypeer::PeerOptions options;
    options.stateDir = state.path();
    options.port = port;
    options.accountPort = accountPort;
    peer = std::make_unique<gatewaypeer::GatewayPeer>(options);
    // The same fixture account and handlers as the stand-in program; the
    // account's cloud keys are those of the store stand-in.
    Json::Value account = fixtureAccount();
    using testsupport::CloudStoreProcess;
    account["cloud"]["AccessKeyId"] = CloudStoreProcess::kKeyId;
    account["cloud"]["SecretAccessKey"] = CloudStoreProcess::kSecret;
    account["cloud"]["bucket"] = CloudStoreProcess::kBucket;
    account["cloud"]["region"] = CloudStoreProcess::kRegion;
    session = std::make_unique<gatewaypeer::SessionHandlers>(*peer, account);
    session->install();
    session->keepTokensIn(state.file("tokens"));
    screens = std::make_unique<gatewaypeer::AccountScreenHandlers>(
        *peer, account, gatewaypeer::AccountScreenHandlers::defaultStore());
    screens->install();
    signup = std::make_unique<gatewaypeer::SignupHandlers>(*peer, account);
    signup->install();
    homeSide = std::make_unique<gatewaypeer::HomeHandlers>(*peer, account, oneMessageStore());
    homeSide->install();
    homeSide->keepAcksIn(state.file("news-acks"));
    relay = std::make_unique<gatewaypeer::RelayHandlers>(*peer, account["cameras"]);
    relay->install();
    session->setCameraOnlineListener([this](const Json::Value& record) {
      relay->serveCamera(record);
      homeSide->serveCamera(record);
    });
    screens->setModeInfo([this](int addrId, int mode) { return session->modeInfo(addrId, mode); });
    camera = std::make_unique<gatewaypeer::SyntheticCamera>(
        *peer, gatewaypeer::fromHex(gatewaypeer::text(account, "mediaKey")));
    if (gatewaypeer::SyntheticCamera::makeClip(clipPath()) && camera->load(clipPath()) && camera->start()) {
      relay->setSyntheticCamera(camera.get());
    }
    zwaveSide = std::make_unique<gatewaypeer::ZWaveHandlers>(*peer, account, gatewaypeer::ZWaveHandlers::defaultStore());
    zwaveSide->install();
    session->setZWaveLists([this](Json::Value& controllers, Json::Value& devices) {
      zwaveSide->fillLoginLists(controllers, devices);
    });
    // The security engine with its delays kept in the options; its clock
    // is not started, so a delay ends only when the test says.
    securitySide = std::make_unique<gatewaypeer::SecurityHandlers>(*peer, account);
    securitySide->install();
    securitySide->setDelaySource(
        [this] { return gatewaypeer::compact(screens->storedOption("security_parameters")); });
    session->setPanelState([this] { return securitySide->state(); });
    automation = std::make_unique<gatewaypeer::AutomationHandlers>(*peer, account,
                                                                   gatewaypeer::AutomationHandlers::defaultStore());
    automation->install();
    automation->setDeviceCheck([this](int id) { return !zwaveSide->device(id).isNull(); });
    // Recorded video: the recordings list and the hub that keeps the
    // garden camera's files, made by our own recorder.
    recordings = std::make_unique<gatewaypeer::RecordingHandlers>(*peer, account,
                                                                  gatewaypeer::RecordingHandlers::defaultStore());
    recordings->install();
    recordingsMade = recordings->makeFiles(state.file("recordings"));
    recordings->serveHub(state.file("recordings"));
    ASSERT_TRUE(peer->start());
    gatewayPort = peer->port();
  }

  // The peer's thread runs the handlers: it ends before they go.
  void stopGateway() {
    if (peer) peer->stop();
    if (camera) camera->stop();
    relay.reset();
    camera.reset();
    recordings.reset();
    securitySide.reset();
    automation.reset();
    zwaveSide.reset();
    homeSide.reset();
    signup.reset();
    screens.reset();
    session.reset();
    peer.reset();
  }

  // A fresh start walked as a newcomer does: the tutorial skipped to its
  // closing page, whose button opens Login.
  void reachLoginAsNewcomer() {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(waitForScreen(expected.tutorial, "tutorial")) << "difference " << lastDifference;
    ASSERT_NO_FATAL_FAILURE(click(expected.skip));
    ASSERT_TRUE(waitForScreen(expected.closing, "closing")) << "difference " << lastDifference;
    ASSERT_NO_FATAL_FAILURE(click(expected.closingLogin));
    ASSERT_TRUE(waitForScreen(expected.login, "login")) << "difference " << lastDifference;
  }

  // The fixture account typed into Login and sent.
  void typeCredentialsAndLogIn() {
    ASSERT_NO_FATAL_FAILURE(typeInto(expected.email, kEmail, expected.emailTyped, "email"));
    ASSERT_NO_FATAL_FAILURE(typeInto(expected.password, kPassword, expected.passwordTyped, "password"));
    ASSERT_NO_FATAL_FAILURE(click(expected.loginButton));
  }

  // The service's latest message answered: the viewer home is there.
  void closeNewsToHome() {
    ASSERT_TRUE(waitForScreen(expected.news, "news")) << "difference " << lastDifference;
    ASSERT_NO_FATAL_FAILURE(click(expected.newsDone));
    ASSERT_TRUE(waitForScreen(expected.home, "home")) << "difference " << lastDifference;
  }

  void startProgram() {
    std::vector<std::string> drop = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "ORVENDALE_*",
                                     "XDG_DATA_HOME", "LANG", "LANGUAGE", "LC_*"};
    for (const std::string& e : programEnv) drop.push_back(e.substr(0, e.find('=')));
    std::vector<std::string> env = environmentWithout(drop);
    env.insert(env.end(), programEnv.begin(), programEnv.end());
    env.push_back("DISPLAY=" + display);
    env.push_back("ORVENDALE_HOME=" + home.file("home"));
    env.push_back("ORVENDALE_GATEWAY_HOST=127.0.0.1");
    env.push_back("ORVENDALE_GATEWAY_IP=127.0.0.1");
    env.push_back("ORVENDALE_GATEWAY_PORT=" + std::to_string(gatewayPort));
    env.push_back("LANG=C.UTF-8");
    // The camera this PC uses in camera mode: by name, never by chance.
    env.push_back("ORVENDALE_CAPTURE_DEVICE=" + captureDevice);
    if (cloudStore.port() > 0) {
      // Every store host name leads to the stand-in, trusted through its
      // test authority only.
      env.push_back(std::string("ORVENDALE_S3_ENDPOINT=") + testsupport::CloudStoreProcess::kS3Endpoint);
      env.push_back("ORVENDALE_CLOUD_CA=" + cloudStore.caFile());
      env.push_back("ORVENDALE_CLOUD_CONNECT_TO=" + cloudStore.connectTo()[0]);
    }
    ASSERT_TRUE(program.spawn({programPath()}, env, home.file("program.log")));
    window.clear();
    searches = {};
    ASSERT_TRUE(eventually([this] { return findWindow(); }, kSlowStep, kPoll))
        << "no window of the program's shape; " << windowReport() << "program log:\n" << programLog();
  }

  // A clean close: the program ends its loop, joins its threads and exits 0
  // (under the address sanitizer a leak would make it fail). A failed close
  // keeps the program's log, with the sanitizer's report, next to the
  // screenshots: the home folder goes with the test, and a close that fails
  // once in many runs must still be traceable afterwards.
  // signal: how the program is asked (SIGTERM as a service manager does,
  // SIGHUP as a closing terminal does).
  void closeProgram(int signal = SIGTERM) {
    int status = program.stop(signal, kSlowStep);
    ++closes;
    bool clean = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean) testsupport::writeFile(artifactDir() + "/program-close-" + std::to_string(closes) + ".log", programLog());
    ASSERT_NE(status, -1) << "still running after signal " << signal << "; log:\n" << programLog();
    EXPECT_TRUE(clean) << "status " << status << "; log:\n" << programLog();
    // The X server takes the window down when the program's connection
    // closes; a process the program left behind holding that connection
    // would keep it on the screen.
    EXPECT_TRUE(eventually(
        [this] {
          std::string out;
          return x("xdotool search --name '^Orvendale$' 2>&1", &out) == 1 && out.empty();
        },
        kSlowStep, kPoll))
        << "the window outlived the program; " << windowReport();
  }

  // Made once per machine's build tree would do, but a test keeps to its own
  // folder: ffmpeg makes the clip in about a second.
  std::string clipPath() const { return state.file("camera-clip.ts"); }

  std::string programLog() const { return testsupport::readFile(home.file("program.log")); }

  int x(const std::string& args, std::string* out = nullptr) const {
    return testsupport::runCommand("DISPLAY=" + display + " timeout 30 " + args, out);
  }

  // The program's one window, in its portrait shape. Every window of that
  // name counts: while an ended program's window is still being taken down
  // there are two, and the new one is not known yet.
  bool findWindow() {
    std::string out;
    ++searches.tries;
    searches.lastExit =
        x("xdotool search --name '^Orvendale$' getwindowgeometry --shell %@ 2>&1", &searches.lastOutput);
    out = searches.lastOutput;
    if (searches.lastExit != 0) {
      ++searches.failed;
      return false;
    }
    if (out.find("WINDOW=") != out.rfind("WINDOW=")) {
      ++searches.several;
      return false;
    }
    auto value = [&out](const std::string& key) {
      size_t at = out.find(key + "=");
      return at == std::string::npos ? -1 : atoi(out.c_str() + at + key.size() + 1);
    };
    if (value("WIDTH") != static_cast<int>(windowSize.width)) {
      ++searches.otherShape;
      return false;
    }
    window = std::to_string(value("WINDOW"));
    return value("WINDOW") > 0;
  }

  // What the X server held when no window of the program's shape showed up:
  // how the searches went, every window with its name, shape and whether it
  // is mapped, whether the program and the X server still run, and the X
  // server's own log. A failure that comes once in many loaded runs has to
  // explain itself.
  std::string windowReport() {
    std::string report = std::to_string(searches.tries) + " searches, " + std::to_string(searches.failed) +
                         " found nothing, " + std::to_string(searches.several) + " found several, " +
                         std::to_string(searches.otherShape) +
                         " found another shape; the last (exit " + std::to_string(searches.lastExit) + "):\n" +
                         searches.lastOutput + "\n";
    std::string all, shown;
    int listed = x("xdotool search --name '' 2>&1", &all);
    x("xdotool search --onlyvisible --name '' 2>/dev/null", &shown);
    report += "windows (exit " + std::to_string(listed) + "):\n";
    std::istringstream ids(all);
    std::string id;
    for (int n = 0; std::getline(ids, id) && n < 20; ++n) {
      if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
        report += "  " + id + "\n";
        continue;
      }
      std::string name, shape;
      x("xdotool getwindowname " + id + " 2>&1", &name);
      x("xdotool getwindowgeometry --shell " + id + " 2>&1", &shape);
      std::replace(name.begin(), name.end(), '\n', ' ');
      std::replace(shape.begin(), shape.end(), '\n', ' ');
      bool mapped = ("\n" + shown).find("\n" + id + "\n") != std::string::npos;
      report += "  " + id + " '" + name + "' " + shape + (mapped ? " mapped" : " unmapped") + "\n";
    }
    report += std::string("program ") + (program.running() ? "running" : "ended") + ", X server " +
              (xserver.running() ? "running" : "ended") + "; X server log:\n" + testsupport::readFile(home.file("xvfb.log"));
    return report;
  }

  // Where the window is and how large, now: it turns for the video screen.
  bool windowGeometry(Box* box) const {
    std::string out;
    if (x("xdotool getwindowgeometry --shell " + window, &out) != 0) return false;
    auto value = [&out](const std::string& key) {
      size_t at = out.find("\n" + key + "=");
      return at == std::string::npos ? -1 : atoi(out.c_str() + at + key.size() + 2);
    };
    *box = Box{value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    return box->w > 0 && box->h > 0;
  }

  bool windowIs(const Box& size) const {
    Box now;
    return windowGeometry(&now) && now.w == size.w && now.h == size.h;
  }

  // The window as it is on the screen now (without the mouse pointer).
  bool capture(Image* out) {
    Box shape;
    return windowGeometry(&shape) && screen.grab(shape.x, shape.y, shape.w, shape.h, out);
  }

  // Waits until the window shows the expected picture (within a small mean
  // difference: the window draws through the graphics driver, the reference
  // through the software canvas), then until it holds still: a screen that
  // slides in already matches on average while its buttons are still on
  // their way, and a click then misses them. A screen whose video moves is
  // taken after kSettleLimit. The last picture is kept as an artifact.
  // patience: how long the screen may take to come.
  bool waitForScreen(const Image& want, const std::string& name, const Box* region = nullptr,
                     std::chrono::milliseconds patience = kSlowStep) {
    Box all{0, 0, want.getWidth(), want.getHeight()};
    const Box& r = region ? *region : all;
    lastDifference = 255;
    bool shown = eventually(
        [&] {
          Image live;
          if (!capture(&live)) return false;
          lastDifference = meanDifference(live, want, r.x, r.y, r.w, r.h);
          lastShot = std::move(live);
          return lastDifference < kSameScreen;
        },
        patience, 200ms);
    if (shown) {
      // Stillness is judged between pictures some way apart: a loaded
      // machine draws a sliding screen's frames far apart, and two pictures
      // taken between the same two frames would look still.
      std::this_thread::sleep_for(kStillGap);
      eventually(
          [&] {
            Image live;
            if (!capture(&live)) return false;
            bool still = changedPixels(live, lastShot, r.x, r.y, r.w, r.h, 40) <= kCaretPixels;
            double difference = meanDifference(live, want, r.x, r.y, r.w, r.h);
            if (difference < kSameScreen) {
              lastDifference = difference;
              lastShot = std::move(live);
            }
            return still;
          },
          kSettleLimit, kStillGap);
    }
    lastShot.saveToFile(artifactDir() + "/window-" + name + ".png", false);
    return shown;
  }

  void click(const Box& box) {
    Vec2 c = box.centre();
    ASSERT_EQ(x("xdotool mousemove --window " + window + " " + std::to_string(static_cast<int>(c.x)) + " " +
                std::to_string(static_cast<int>(c.y)) + " click 1"),
              0);
  }

  // The mouse pressed at one point, moved in steps and let go at another.
  void drag(const Box& from, const Box& to) {
    Vec2 a = from.centre(), b = to.centre();
    std::string cmd = "xdotool mousemove --window " + window + " " + std::to_string(static_cast<int>(a.x)) + " " +
                      std::to_string(static_cast<int>(a.y)) + " mousedown 1";
    for (int i = 1; i <= 10; ++i) {
      Vec2 p = a + (b - a) * (static_cast<float>(i) / 10);
      cmd += " sleep 0.03 mousemove --window " + window + " " + std::to_string(static_cast<int>(p.x)) + " " +
             std::to_string(static_cast<int>(p.y));
    }
    ASSERT_EQ(x(cmd + " mouseup 1"), 0);
  }

  // The same, slowly, with the mouse held still before the release: the
  // list stops where it was let go.
  void slowDrag(const Box& from, const Box& to) {
    Vec2 a = from.centre(), b = to.centre();
    std::string cmd = "xdotool mousemove --window " + window + " " + std::to_string(static_cast<int>(a.x)) + " " +
                      std::to_string(static_cast<int>(a.y)) + " mousedown 1";
    for (int i = 1; i <= 10; ++i) {
      Vec2 p = a + (b - a) * (static_cast<float>(i) / 10);
      cmd += " sleep 0.05 mousemove --window " + window + " " + std::to_string(static_cast<int>(p.x)) + " " +
             std::to_string(static_cast<int>(p.y));
    }
    ASSERT_EQ(x(cmd + " sleep 0.6 mouseup 1"), 0);
  }

  // A person clicks the box, sees the caret and types.
  void typeInto(const Box& box, const std::string& text, const Image& typed, const std::string& name) {
    Image before;
    ASSERT_TRUE(capture(&before));
    ASSERT_NO_FATAL_FAILURE(click(box));
    // The caret (a thin bar) shows once the program has the box in focus;
    // keys typed before that would reach no text field.
    bool focused = eventually(
        [&] {
          Image live;
          return capture(&live) && changedPixels(live, before, box.x, box.y, box.w, box.h, 60) >= kCaretPixels;
        },
        kSlowStep, kPoll);
    ASSERT_TRUE(focused) << name << " box never took the focus";
    ASSERT_EQ(x("xdotool type --delay 30 '" + text + "'"), 0);
    EXPECT_TRUE(waitForScreen(typed, name, &box)) << name << ": difference " << lastDifference;
  }

  std::vector<gatewaypeer::PeerFrame> framesOf(uint8_t cmd) const {
    std::vector<gatewaypeer::PeerFrame> out;
    for (auto& f : peer->received()) {
      if (f.cmd == cmd) out.push_back(f);
    }
    return out;
  }
  // A request under the session key after the last sign-in: the program
  // went on as a signed-in client.
  bool sessionRequestAfterLast(uint8_t loginCmd) const {
    auto all = peer->received();
    size_t last = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].cmd == loginCmd) last = i;
    }
    for (size_t i = last + 1; i < all.size(); ++i) {
      if (all[i].mode == kSessionMode) return true;
    }
    return false;
  }

  // The camera screen's bottom bar (a strip along the landscape window's
  // lower edge) in bands across it, leaving out the bands that hold an item.
  double barDifference(const Image& live) const {
    const Box& bar = expected.cameraBar;
    constexpr int kBand = 10;
    double sum = 0;
    int bands = 0;
    for (int x = bar.x; x + kBand <= bar.x + bar.w; x += kBand) {
      bool holdsItem = false;
      for (const Box& item : expected.cameraItems) holdsItem |= x + kBand > item.x && x < item.x + item.w;
      if (holdsItem) continue;
      sum += meanDifference(live, expected.camera, x, bar.y, kBand, bar.h);
      ++bands;
    }
    return bands ? sum / bands : 255;
  }

  Json::Value fixtureAccount() const {
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    if (rtspPort > 0) account = gatewaypeer::SessionHandlers::withRtspCamera(account, rtspPort);
    if (accountEdit) accountEdit(account);
    return account;
  }

  // The picture area shows a picture (not the empty area of the reference)
  // and a new one at each of several looks.
  bool pictureMoves(const std::string& name) {
    const Box& picture = expected.videoPicture;
    Image previous;
    int changes = 0;
    bool moving = eventually(
        [&] {
          Image live;
          if (!capture(&live)) return false;
          bool shown = meanDifference(live, expected.video, picture.x, picture.y, picture.w, picture.h) > kSameScreen;
          if (shown && previous.getData() &&
              changedPixels(live, previous, picture.x, picture.y, picture.w, picture.h, 40) > kMovingPixels) {
            ++changes;
          }
          lastShot = std::move(live);
          previous.initWithRawData(lastShot.getData(), lastShot.getDataLen(), lastShot.getWidth(),
                                   lastShot.getHeight(), 8, false);
          return changes >= 3;
        },
        kSlowStep, 300ms);
    lastShot.saveToFile(artifactDir() + "/window-" + name + ".png", false);
    return moving;
  }

  // The time panel changes as the seconds go by (a digit or more redrawn).
  bool titleMovesOn(const std::string& name) {
    const Box& title = expected.videoTitle;
    Image first;
    if (!eventually([&] { return capture(&first); }, kSlowStep, kPoll)) return false;
    bool moved = eventually(
        [&] {
          Image live;
          if (!capture(&live)) return false;
          lastShot = std::move(live);
          return changedPixels(lastShot, first, title.x, title.y, title.w, title.h, 40) > kTickPixels;
        },
        10s, 200ms);
    lastShot.saveToFile(artifactDir() + "/window-" + name + ".png", false);
    return moved;
  }

  struct MediaKeys {
    std::string header, media;
  };
  static MediaKeys fixtureKeys() {
    Json::Value fixture = gatewaypeer::SessionHandlers::defaultAccount();
    return {gatewaypeer::fromHex(fixture["accountInfo"]["server_key"].asString()),
            gatewaypeer::fromHex(gatewaypeer::text(fixture, "mediaKey"))};
  }

  // A recording of the camera is in the store stand-in, reported (87) under
  // the name the store holds, and what the store holds opens with the
  // account's keys and starts at a key frame.
  void expectRecordingInTheStore(const MediaKeys& keys) {
    Json::Value entry;
    ASSERT_TRUE(eventually(
        [&] {
          std::vector<std::string> stored = cloudStore.storedEntries();
          if (!stored.empty()) entry = gatewaypeer::parse(stored[0]);
          return !stored.empty() && !framesOf(87).empty();
        },
        kRecordingWait, 500ms))
        << "nothing recorded; log:\n" << programLog();
    Json::Value report = gatewaypeer::parse(framesOf(87)[0].payload);
    EXPECT_EQ(report["cameraId"].asInt(), kThisPcCamera);
    EXPECT_EQ(report["storageType"].asString(), "S3Local");
    EXPECT_EQ(report["fileName"].asString(), entry["key"].asString());
    std::string object = cloudStore.s3Object(entry["key"].asString());
    FmFileReader reader;
    ASSERT_EQ(reader.open(object, keys.header), FmFileReader::Status::kOk);
    std::vector<MediaChunkReassembler::Record> records = reader.records(keys.media);
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records.front().header.isKeyFrame());
    EXPECT_EQ(programLog().find(testsupport::CloudStoreProcess::kSecret), std::string::npos);
  }

  static constexpr double kSameScreen = 6.0;
  static constexpr int kCaretPixels = 12;
  static constexpr int kMovingPixels = 200;
  // A digit of the time panel redrawn, well above a caret's blink.
  static constexpr int kTickPixels = 3 * kCaretPixels;
  static constexpr auto kSettleLimit = std::chrono::milliseconds(1500);
  static constexpr auto kStillGap = std::chrono::milliseconds(300);

  testsupport::TempDir home;
  testsupport::TempDir state;
  testsupport::TempDir cloudRoot;
  testsupport::CloudStoreProcess cloudStore;
  testsupport::RtspCameraProcess rtspCamera;
  int rtspPort = 0;
  // A suite's change to the fixture account, for the stand-in and the
  // reference screens alike; set in the suite's constructor (before SetUp).
  std::function<void(Json::Value& account)> accountEdit;
  int closes = 0;  // closeProgram calls so far
  int refusing_ = -1;  // keepCameraOnLoopback's port: bound, never listening
  // Variables a road sets for the program (NAME=value), in place of the
  // test's own.
  std::vector<std::string> programEnv;
  std::unique_ptr<testsupport::SceneHarness> harness;
  Expected expected;
  Child xserver;
  WindowGrab screen;  // of xserver; closed before it ends
  Child program;
  std::string display;
  std::string window;
  // How the searches for the program's window went since its last start.
  struct Searches {
    int tries = 0, failed = 0, several = 0, otherShape = 0, lastExit = 0;
    std::string lastOutput;
  } searches;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  // Where the program finds the stand-in: its port, known while it is down.
  uint16_t gatewayPort = 0;
  std::unique_ptr<gatewaypeer::SessionHandlers> session;
  std::unique_ptr<gatewaypeer::AccountScreenHandlers> screens;
  std::unique_ptr<gatewaypeer::SignupHandlers> signup;
  std::unique_ptr<gatewaypeer::HomeHandlers> homeSide;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay;
  std::unique_ptr<gatewaypeer::SyntheticCamera> camera;
  std::unique_ptr<gatewaypeer::ZWaveHandlers> zwaveSide;
  std::unique_ptr<gatewaypeer::SecurityHandlers> securitySide;
  std::unique_ptr<gatewaypeer::AutomationHandlers> automation;
  std::unique_ptr<gatewaypeer::RecordingHandlers> recordings;
  bool recordingsMade = false;
  // What camera mode captures from: the synthetic picture unless a road
  // names a node.
  std::string captureDevice = "synthetic";
  QuietLink quietLink;
  Image lastShot;
  double lastDifference = 255;
};
