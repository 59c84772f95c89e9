// The camera-mode main screen on a headless scene with a capture controller
// that records what it is told: parameters to capture settings, camera
// edits only for this camera, bounded talk-back, the LAN announcement, the
// report after going live, and the controller's end with the screen.
#include <gtest/gtest.h>

#include <json/value.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "WaveIn.h"

#include "core/FakeGatewayLink.h"
#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/CameraData.h"
#include "devicehost/CameraMain.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/HubContral.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/capture/CameraController.h"
#include "devicehost/stream/AdtsHeader.h"
#include "devicehost/stream/CameraServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/FakeCameraController.h"
#include "support/SceneHarness.h"
#include "support/TypeSwap.h"
#include "ui/widgets/SelectItem.h"

namespace {

struct Call {
  std::string what;
  std::string text;
  int value;
  bool operator==(const Call& o) const { return what == o.what && text == o.text && value == o.value; }
  friend void PrintTo(const Call& c, std::ostream* os) { *os << c.what << "(" << c.text << "," << c.value << ")"; }
};

class RecordingController : public testsupport::FakeCameraController {
 public:
  std::vector<std::string> getResolutions(const std::string&) override { return sizes; }
  bool setResolution(const std::string& size, int index) override {
    calls.push_back({"size", size, index});
    return true;
  }
  void setBitrate(int bits) override { calls.push_back({"bitrate", "", bits}); }
  void setFrameRate(int fps) override { calls.push_back({"fps", "", fps}); }
  AudioController* getAudioController() override { return &audio; }
  std::vector<std::string> sizes{"1920:1080", "1280:720", "640:480"};
  std::vector<Call> calls;
  AudioController audio{2};
};

class AnnouncingLink : public FakeGatewayLink {
 public:
  bool broadcastLanMessage(uint8_t cmd, uint8_t type, int mode, const std::string& payload) override {
    broadcasts.push_back(SentFrame{cmd, type, payload, mode, 0});
    return true;
  }
  std::vector<SentFrame> broadcasts;
};

class CameraMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    HubContral::setServerPort(0);
    CameraMain::Hooks hooks;
    hooks.makeController = [this](CameraPlayer*) {
      controller = new RecordingController();
      controller->sizes = sizes;
      return controller;
    };
    CameraMain::setHooks(hooks);
  }
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    harness.step();
    CameraMain::setHooks({});
    HubContral::setServerPort(18080);
  }
  // The record as the login reply gives it, with these parameters.
  CameraMain* open(const Json::Value& parameters, bool live = false) {
    Json::Value record;
    record["id"] = kOwnCamera;
    record["username"] = "cam";
    record["password"] = "secret";
    Json::Value p = parameters;
    p["is_live"] = live ? 1 : 0;
    record["parameters"] = jsonToString(p);
    record["is_live"] = live ? 1 : 0;
    // As the login reply fills it: the record keeps the session's copy.
    AccountData::getInstance()->getCameraData()->updateCameraInfo(jsonToString(record));
    harness.run(CameraMain::createScene());
    return harness.findAs<CameraMain>("CameraMain");
  }
  void send(CameraMain* screen, uint8_t cmd, int sender, const std::string& body) {
    EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, sender, 7, cmd, FRAME_CMD_REQ, body);
    screen->onEvent(&frame);
  }
  std::vector<Call> captureCalls() {
    std::vector<Call> out;
    for (const Call& c : controller->calls) out.push_back(c);
    return out;
  }

  AnnouncingLink link;
  testsupport::SceneHarness harness;
  RecordingController* controller = nullptr;
  std::vector<std::string> sizes{"1920:1080", "1280:720", "640:480"};
};

TEST_F(CameraMainTest, ParametersBecomeCaptureSettings) {
  struct Row {
    const char* name;
    const char* parameters;
    std::vector<Call> calls;
  };
  const Row rows[] = {
      {"level 0 takes the first size below 721 lines", R"({"use_back_camera":1,"video_level":0})",
       {{"size", "1280:720", 1}, {"fps", "", 10}, {"bitrate", "", 131072}}},
      {"level 2", R"({"use_back_camera":1,"video_level":2})",
       {{"size", "1280:720", 1}, {"fps", "", 10}, {"bitrate", "", 1048576}}},
      {"level 5 keeps the bitrate", R"({"use_back_camera":1,"video_level":5})",
       {{"size", "1280:720", 1}, {"fps", "", 10}}},
      {"back bitrate beyond the choices takes the first",
       R"({"use_back_camera":1,"video_bandwidth":1,"back_video_size":"1280:720","back_video_index":1,
           "back_video_bitrate":99,"back_video_framerate":14})",
       {{"size", "1280:720", 1}, {"bitrate", "", 256 * 1024}, {"fps", "", 15}}},
      {"front bitrate beyond the choices takes the second",
       R"({"use_back_camera":0,"video_bandwidth":1,"front_video_size":"640:480","front_video_index":2,
           "front_video_bitrate":-1})",
       {{"size", "640:480", 2}, {"bitrate", "", 128 * 1024}}},
  };
  for (const Row& r : rows) {
    open(stringToJson(r.parameters));
    // What the controller was told last: the settings of this record.
    std::vector<Call> calls = captureCalls();
    ASSERT_GE(calls.size(), r.calls.size()) << r.name;
    std::vector<Call> tail(calls.end() - static_cast<long>(r.calls.size()), calls.end());
    EXPECT_EQ(tail, r.calls) << r.name;
    harness.run(cocos2d::Scene::create());
    harness.step();
  }
}

TEST_F(CameraMainTest, OnlyAnEditOfThisCameraIsAppliedForwardedAndAnswered) {
  CameraMain* screen = open(Json::Value(Json::objectValue));
  link.clear();  // the record's own report at start
  for (int id : {0, 99}) {
    Json::Value edit;
    edit["cameraId"] = id;
    edit["name"] = "Not mine";
    send(screen, FRAME_CMD_CAMERA_EDIT, 555, jsonToString(edit));
  }
  EXPECT_TRUE(link.frames.empty());
  EXPECT_NE(AccountData::getInstance()->getLocalCameraInfo().name, "Not mine");
  Json::Value edit;
  edit["cameraId"] = kOwnCamera;
  edit["name"] = "Garden";
  edit["parameters"] = "{\"is_live\":1}";
  send(screen, FRAME_CMD_CAMERA_EDIT, 555, jsonToString(edit));
  EXPECT_EQ(AccountData::getInstance()->getLocalCameraInfo().name, "Garden");
  EXPECT_TRUE(screen->isLiveSelected());
  EXPECT_TRUE(controller->isRunning());
  bool forwarded = false, answered = false;
  for (const SentFrame& f : link.frames) {
    if (f.cmd != FRAME_CMD_CAMERA_EDIT) continue;
    if (f.target == GatewayFrame::kServerAddrId && f.type == FRAME_CMD_REQ && f.mode == GatewayFrame::kModeAes &&
        stringToJson(f.body)["name"].asString() == "Garden") {
      forwarded = true;
    }
    if (f.target == 555 && f.type == FRAME_CMD_RES && f.mode == GatewayFrame::kModePlain) answered = true;
  }
  EXPECT_TRUE(forwarded);
  EXPECT_TRUE(answered);
}

// One whole ADTS frame is queued as AAC; anything else is the viewer's PCM,
// cut into 2048-byte pieces of whole samples; a body over the bound or a
// queue already holding two seconds adds nothing.
TEST_F(CameraMainTest, TalkBackPlaysAnAacFrameOrPcmPiecesAndEndsOnAnyOtherByte) {
  CameraMain* screen = open(Json::Value(Json::objectValue));
  std::string frame(40, '\x11');
  uint8_t header[AdtsHeader::kSize];
  ASSERT_TRUE(AdtsHeader::write(1, 11, 1, frame.size(), header));
  std::string adts = std::string(reinterpret_cast<char*>(header), sizeof header) + frame;
  const std::string speech(1, '\x01');
  struct Row {
    const char* name;
    std::string body;
    int state;
    int queued;
  };
  const Row rows[] = {
      {"one ADTS frame", speech + adts, 1, 1},
      {"longer than its header says: PCM", speech + adts + "x", 1, 2},
      {"over the bound", speech + std::string(9000, '\xff'), 1, 2},
      {"4097 bytes: two pieces, the odd byte dropped", speech + std::string(4097, '\x10'), 1, 4},
      {"text is PCM too", speech + "not aac", 1, 5},
      {"no sound at all", speech, 1, 5},
      {"talk-back ended, nothing queued", std::string("\x02", 1), 2, 5},
      {"speech again", speech + std::string(8192, '\x10'), 1, 9},
      {"up to two seconds wait", speech + std::string(8192, '\x10'), 1, 13},
      {"beyond them nothing is queued", speech + std::string(8192, '\x10'), 1, 13},
  };
  for (const Row& r : rows) {
    send(screen, FRAME_CMD_PLAYER_SOUND, 555, r.body);
    EXPECT_EQ(controller->audio.getTalkState(), r.state) << r.name;
    EXPECT_EQ(controller->audio.getPacketCount(), r.queued) << r.name;
  }
}

TEST_F(CameraMainTest, TheLanAnnouncementGoesOutEverySecondWhileCaptureIsStopped) {
  CameraMain* screen = open(Json::Value(Json::objectValue));
  ASSERT_FALSE(controller->isRunning());
  harness.advance(3.5f);
  ASSERT_EQ(link.broadcasts.size(), 3u);
  Json::Value body = stringToJson(link.broadcasts[0].body);
  EXPECT_EQ(body["name"].asString(), CameraMain::kLanName);
  EXPECT_EQ(body["serial_number"].asString(), std::to_string(kOwnCamera));
  EXPECT_EQ(link.broadcasts[0].cmd, 2);
  EXPECT_EQ(link.broadcasts[0].type, 3);
  EXPECT_EQ(screen->statusText(), "Stopped");
}

TEST_F(CameraMainTest, GoingLiveStartsCaptureAndReportsTheCameraASecondLater) {
  CameraMain* screen = open(Json::Value(Json::objectValue));
  harness.step();
  link.clear();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("live")));
  EXPECT_TRUE(controller->isRunning());
  EXPECT_TRUE(screen->isLiveSelected());
  auto reports = [&] {
    int n = 0;
    for (const SentFrame& f : link.frames) {
      if (f.cmd == FRAME_CMD_CAMERA_EDIT && f.body == jsonToString(stringToJson("{\"cameraId\":41}"))) ++n;
    }
    return n;
  };
  harness.advance(0.5f);
  EXPECT_EQ(reports(), 0);
  harness.advance(1.0f);
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(screen->statusText(), "Idle");
}

TEST_F(CameraMainTest, LeavingTheScreenEndsTheControllerAndTheDeviceHost) {
  open(Json::Value(Json::objectValue), true);
  EXPECT_TRUE(controller->isRunning());
  EXPECT_NE(AccountData::getInstance()->getLocalDeviceController(), nullptr);
  EXPECT_NE(HubContral::existing(), nullptr);
  harness.run(cocos2d::Scene::create());
  harness.step();
  EXPECT_EQ(AccountData::getInstance()->getLocalDeviceController(), nullptr);
  EXPECT_EQ(AccountData::getInstance()->getCameraMainScreen(), nullptr);
  EXPECT_EQ(HubContral::existing(), nullptr);
}

TEST_F(CameraMainTest, BarsHideAfterFiveSecondsAndATapBringsThemBack) {
  CameraMain* screen = open(Json::Value(Json::objectValue));
  cocos2d::Node* bottom = harness.findAnywhere("bottomBar");
  ASSERT_NE(bottom, nullptr);
  harness.advance(4.5f);
  EXPECT_TRUE(screen->barsShown());
  harness.advance(1.5f);
  EXPECT_FALSE(screen->barsShown());
  EXPECT_LT(bottom->getPositionY(), 0);
  harness.tap(cocos2d::Vec2(320, 426));
  harness.advance(0.6f);
  EXPECT_TRUE(screen->barsShown());
  EXPECT_EQ(bottom->getPositionY(), 0);
  harness.tap(cocos2d::Vec2(320, 426));  // a tap while shown hides them
  harness.advance(0.6f);
  EXPECT_FALSE(screen->barsShown());
}

// Camera mode on a PC without a usable webcam, with the program's own
// controller: no sizes go to the server, nothing is captured, streamed or
// recorded, the log names the node and the reason, and the screen says
// there is no camera. Once the setting names a source that captures, the
// next camera screen finds it.
TEST_F(CameraMainTest, WithoutAUsableCameraNothingIsSentOrRecordedAndTheScreenSaysSo) {
  testsupport::TempDir dir;
  static constexpr const char* kEnv = "ORVENDALE_CAPTURE_DEVICE";
  // The machine's own setting comes back however this ends.
  struct Restore {
    std::string env = std::getenv(kEnv) ? std::getenv(kEnv) : "";
    ~Restore() { env.empty() ? unsetenv(kEnv) : setenv(kEnv, env.c_str(), 1); }
  } restore;
  WaveIn::Source silent;
  silent.kind = WaveIn::Source::kNone;
  WaveIn::getInstance()->setSource(silent);
  CameraMain::setHooks({});  // the program's controller and webcam setting
  auto sizesSent = [&] {
    for (const SentFrame& f : link.frames) {
      if (f.cmd != FRAME_CMD_CAMERA_EDIT) continue;
      Json::Value p = stringToJson(stringToJson(f.body)["parameters"].asString());
      if (p.isMember("backVideoSizes")) return true;
    }
    return false;
  };
  struct Case {
    const char* name;
    std::string device;
    const char* why;
  } cases[] = {
      {"no first video node", dir.file("video0"), "no such node"},
      {"a node that is no camera", "/dev/null", "not a video device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv(kEnv, c.device.c_str(), 1);
    link.clear();
    testsupport::LogCapture log;
    CameraMain* screen = open(Json::Value(Json::objectValue), true);
    ASSERT_NE(screen, nullptr);
    harness.advance(1.5f);
    EXPECT_FALSE(sizesSent());
    ASSERT_NE(screen->controller(), nullptr);
    EXPECT_FALSE(screen->controller()->isRunning());
    EXPECT_FALSE(screen->controller()->hasCamera());
    EXPECT_TRUE(screen->showsNoCamera());
    EXPECT_EQ(screen->statusText(), "No Camera");
    EXPECT_FALSE(log.matching({c.device, c.why}).empty());
    // Nothing reaches the recorder: the buffers hold no stream to record.
    uint8_t header[4096];
    EXPECT_EQ(CameraServer::getInstance()->getStreamHeader(CameraServer::kRecorderSlot, header, sizeof header), 0);
    harness.run(cocos2d::Scene::create());
    harness.step();
  }
  setenv(kEnv, "synthetic", 1);
  link.clear();
  CameraMain* screen = open(Json::Value(Json::objectValue), true);
  ASSERT_NE(screen, nullptr);
  harness.step();
  EXPECT_TRUE(sizesSent());
  EXPECT_TRUE(screen->controller()->isRunning());
  EXPECT_FALSE(screen->showsNoCamera());
  EXPECT_EQ(screen->statusText(), "Idle");
  harness.run(cocos2d::Scene::create());
  harness.step();
}

TEST(CameraMainSizes, TheDefaultCaptureSizeIsTheFirstBelow721Lines) {
  EXPECT_EQ(CameraMain::defaultCaptureIndex({"1920:1080", "1280:720", "640:480"}), 1);
  EXPECT_EQ(CameraMain::defaultCaptureIndex({"1920:1080", "bad", "320:240:1", "640:480"}), 3);
  EXPECT_EQ(CameraMain::defaultCaptureIndex({"1920:1080"}), -1);
  EXPECT_EQ(CameraMain::bitrateOfLevel(1), 393216);
  EXPECT_EQ(CameraMain::bitrateOfLevel(5), 0);
}

// No frame can crash the screen or leave it deaf: a viewer's camera edit
// and a link error, with every value swapped for each other kind of JSON
// value and for edge numbers (inside the parameter text too); afterwards
// the screen still applies and answers a well-formed edit of this camera.
TEST_F(CameraMainTest, NoFrameCrashesItOrLeavesItDeaf) {
  CameraMain* screen = open(stringToJson(R"({"video_level":2})"));
  ASSERT_NE(screen, nullptr);
  constexpr int kProbingViewer = 556;
  int probes = 0;
  auto answers = [&] {
    std::string name = "Camera " + std::to_string(++probes);
    Json::Value edit;
    edit["cameraId"] = kOwnCamera;
    edit["name"] = name;
    edit["parameters"] = R"({"is_live":0,"video_level":2})";
    auto answered = [&] {
      size_t n = 0;
      for (const SentFrame& f : link.frames)
        if (f.target == kProbingViewer && f.cmd == FRAME_CMD_CAMERA_EDIT && f.type == FRAME_CMD_RES) ++n;
      return n;
    };
    size_t before = answered();
    send(screen, FRAME_CMD_CAMERA_EDIT, kProbingViewer, jsonToString(edit));
    harness.step();
    return answered() == before + 1 && AccountData::getInstance()->getLocalCameraInfo().name == name;
  };
  struct Recorded {
    uint8_t cmd, type;
    const char* body;
  } frames[] = {
      {FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ,
       R"({"cameraId":41,"camera_handler_id":3,"name":"Garden","username":"cam","password":"secret",)"
       R"("parameters":"{\"is_live\":1,\"video_level\":2,\"use_back_camera\":1,\"motion_sensitivity\":50}",)"
       R"("addr_id":950,"ip_address":"","rtsp_port":0,"http_port":0})"},
      // A link error the screen only reconnects for.
      {FRAME_CMD_NET_ERROR, FRAME_CMD_RES, R"({"code":1})"},
  };
  for (const Recorded& r : frames) {
    testsupport::runBodySwaps(
        "frame " + std::to_string(r.cmd), r.body,
        [&](const std::string& body) {
          EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, 555, 7, r.cmd, r.type, body);
          screen->onEvent(&frame);
          harness.step();
        },
        answers);
  }
}

}  // namespace

namespace {

// The camera's settings (or its hub home) over it: a screen of its own
// scene that keeps the camera screen, off-scene, to come back to.
class KeptCameraTest : public CameraMainTest {
 protected:
  void SetUp() override {
    CameraMainTest::SetUp();
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    installHooks(nullptr);
  }
  // The screens the camera screen opens stand in as empty layouts; opened,
  // when given, notes each one's size and the window's size as it is built.
  void installHooks(std::vector<std::string>* opened) {
    CameraMain::Hooks hooks;
    hooks.makeController = [this](CameraPlayer*) {
      controller = new RecordingController();
      return controller;
    };
    auto above = [this, opened](const cocos2d::Size& size, CameraMain* returnTo) -> cocos2d::ui::Layout* {
      if (opened) {
        const cocos2d::Size window = harness.view()->getFrameSize();
        opened->push_back(std::to_string(static_cast<int>(size.width)) + "x" +
                          std::to_string(static_cast<int>(size.height)) + " in " +
                          std::to_string(static_cast<int>(window.width)) + "x" +
                          std::to_string(static_cast<int>(window.height)));
      }
      returnTo->retain();
      kept = returnTo;
      auto* screen = cocos2d::ui::Layout::create();
      screen->setName("above");
      screen->setContentSize(size);
      return screen;
    };
    hooks.cameraSettings = above;
    hooks.hubHome = above;
    CameraMain::setHooks(hooks);
  }
  void TearDown() override {
    CameraMainTest::TearDown();
    if (kept) kept->release();
  }
  // Through the bus, as the link hands a frame over.
  void deliver(uint8_t cmd, uint8_t type, const std::string& body) {
    EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, kViewer, 7, cmd, type, body);
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
  }
  size_t answersToViewer() const {
    size_t n = 0;
    for (const SentFrame& f : link.frames)
      if (f.target == kViewer && f.cmd == FRAME_CMD_CAMERA_EDIT && f.type == FRAME_CMD_RES) ++n;
    return n;
  }

  static constexpr int kViewer = 557;
  CameraMain* kept = nullptr;
};

// A node drawn upright: no turn nor mirror between it and the window.
bool upright(const cocos2d::Node* node) {
  const cocos2d::AffineTransform t = node->getNodeToWorldAffineTransform();
  return std::fabs(t.b) < 1e-4f && std::fabs(t.c) < 1e-4f && t.a > 0 && t.d > 0;
}

cocos2d::Rect windowBox(const cocos2d::Node* node) {
  const cocos2d::Size s = node->getContentSize();
  const cocos2d::Vec2 a = node->convertToWorldSpace(cocos2d::Vec2(0, 0));
  const cocos2d::Vec2 b = node->convertToWorldSpace(cocos2d::Vec2(s.width, s.height));
  return cocos2d::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// The 640 x 853 window turns into 853 x 640 while the camera screen shows,
// which lays itself out upright in it: its texts read across, its bars run
// along the top and bottom edges, the preview covers the window upright. A
// tap where a button is drawn reaches it; the screen it opens is built for
// the portrait window, which it gets back, and the camera screen turns the
// window again when it comes back.
TEST_F(KeptCameraTest, TheScreenShowsUprightInALandscapeWindowAndWhatItOpensIsPortrait) {
  std::vector<std::string> opened;
  installHooks(&opened);
  const cocos2d::Size portrait(640, 853), landscape(853, 640);
  for (const char* button : {"settings", "hubMenu"}) {
    SCOPED_TRACE(button);
    opened.clear();
    CameraMain* screen = open(Json::Value(Json::objectValue));
    ASSERT_NE(screen, nullptr);
    harness.step();
    EXPECT_EQ(harness.view()->getFrameSize(), landscape);
    EXPECT_EQ(cocos2d::Director::getInstance()->getWinSize(), landscape);
    EXPECT_EQ(screen->getContentSize(), landscape);
    const cocos2d::Rect window(0, 0, landscape.width, landscape.height);
    for (const char* name : {"status", "time", "stats", "noCamera", "topBar", "bottomBar", "preview", "settings",
                             "hubMenu", "live", "camera"}) {
      cocos2d::Node* node = harness.findAnywhere(name);
      ASSERT_NE(node, nullptr) << name;
      EXPECT_TRUE(upright(node)) << name;
      const cocos2d::Rect box = windowBox(node);
      EXPECT_TRUE(window.intersectsRect(box) && box.getMinX() >= -0.5f && box.getMaxX() <= window.getMaxX() + 0.5f)
          << name << " at " << box.origin.x << "," << box.origin.y;
    }
    // The bars span the window's width at its top and bottom edges; the
    // preview covers it.
    EXPECT_EQ(windowBox(harness.findAnywhere("topBar")), cocos2d::Rect(0, 640 - CameraMain::kBarHeight, 853, CameraMain::kBarHeight));
    EXPECT_EQ(windowBox(harness.findAnywhere("bottomBar")), cocos2d::Rect(0, 0, 853, CameraMain::kBarHeight));
    EXPECT_EQ(windowBox(harness.findAnywhere("preview")), window);
    // A tap at the centre of where the button is drawn.
    const cocos2d::Rect at = windowBox(harness.findAnywhere(button));
    harness.tap(cocos2d::Vec2(at.getMidX(), at.getMidY()));
    harness.step();
    ASSERT_NE(harness.findAnywhere("above"), nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"640x853 in 640x853"});
    EXPECT_EQ(harness.view()->getFrameSize(), portrait);
    EXPECT_EQ(cocos2d::Director::getInstance()->getWinSize(), portrait);
    // Back to the camera screen: the window turns again.
    cocos2d::Scene* back = cocos2d::Scene::create();
    back->addChild(kept);
    harness.run(back);
    harness.step();
    EXPECT_EQ(harness.view()->getFrameSize(), landscape);
    EXPECT_TRUE(upright(harness.findAnywhere("status")));
    // Gone for good: the portrait window the next screen needs.
    harness.run(cocos2d::Scene::create());
    harness.step();
    EXPECT_EQ(harness.view()->getFrameSize(), portrait);
    kept->release();
    kept = nullptr;
  }
}

TEST_F(KeptCameraTest, UnderItsSettingsOrHubHomeTheCameraStillAnswersViewers) {
  std::string aac(40, '\x11');
  uint8_t header[AdtsHeader::kSize];
  ASSERT_TRUE(AdtsHeader::write(1, 11, 1, aac.size(), header));
  const std::string talk = std::string("\x01", 1) + std::string(reinterpret_cast<char*>(header), sizeof header) + aac;
  for (const char* button : {"settings", "hubMenu"}) {
    CameraMain* screen = open(Json::Value(Json::objectValue));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(harness.tap(harness.findAnywhere(button))) << button;
    harness.step();
    ASSERT_NE(harness.findAnywhere("above"), nullptr) << button;
    ASSERT_EQ(kept, screen) << button;
    ASSERT_FALSE(screen->isRunning()) << button;

    // A viewer renames the camera: the edit is applied and answered.
    link.clear();
    Json::Value edit;
    edit["cameraId"] = kOwnCamera;
    edit["name"] = std::string("Renamed under ") + button;
    deliver(FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ, jsonToString(edit));
    EXPECT_EQ(answersToViewer(), 1u) << button;
    EXPECT_EQ(AccountData::getInstance()->getLocalCameraInfo().name, edit["name"].asString());
    // And talks to it: the sound is queued for playing.
    int queued = controller->audio.getPacketCount();
    deliver(FRAME_CMD_PLAYER_SOUND, FRAME_CMD_REQ, talk);
    EXPECT_EQ(controller->audio.getPacketCount(), queued + 1) << button;
    // The link's errors are the screen on stage's to answer, once.
    deliver(FRAME_CMD_NET_ERROR, FRAME_CMD_RES, R"({"code":4})");
    harness.step();
    EXPECT_EQ(harness.findAnywhere("PopListView"), nullptr) << button;

    // Gone for good, it hears nothing more.
    harness.run(cocos2d::Scene::create());
    harness.step();
    kept->release();
    kept = nullptr;
    link.clear();
    deliver(FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ, jsonToString(edit));
    EXPECT_EQ(answersToViewer(), 0u) << button;
  }
}

}  // namespace
