#include "player/VideoPlayView.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EncodedClip.h"
#include "RelayedCameraStream.h"
#include "core/base/ByteOrder.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "player/PlayerFixture.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/LocalStreamMessage.h"
#include "core/link/GatewayLinkPort.h"
#include "core/media/StreamHeader.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/dialogs/PopListView.h"
#include "ui/widgets/SelectItem.h"
#include "player/history/RecordingScrollView.h"
#include "player/history/SliderLayout.h"
#include "player/render/VideoPlayer2.h"
#include "ui/dates/SGTime.h"
#include <cmath>
#include <algorithm>
#include "player/live/TalkUplink.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

namespace {

using testsupport::SceneHarness;


struct Sent {
  uint8_t cmd;
  uint8_t type;
  Json::Value body;
  int mode;
  int target;
  std::string raw;
};

// The gateway link as the screen sees it: sends recorded, the play view
// held, the data channel ready when the test says so.
class FakeLink : public GatewayLinkPort {
 public:
  bool sendFrame(uint8_t cmd, uint8_t type, const std::string& body, int mode, int target) override {
    sent.push_back({cmd, type, stringToJson(body), mode, target, body});
    return true;
  }
  // Never connected as far as the request queue knows: queued requests
  // stay there for the test to read.
  int getConnectState() override { return 0; }
  bool isLoggedIn() override { return true; }
  void requestReconnect(bool) override {}
  void update(float) override {}
  void setHeartbeatTimeout(int) override {}
  std::string getLocalIp() override { return "127.0.0.1"; }
  bool sendLanMessage(uint8_t, uint8_t, int, const std::string&, const std::string&) override { return false; }
  void setP2PIndex(int) override {}
  void stopP2P() override {}
  void setPlayView(std::shared_ptr<IPlayView> view) override { registered = std::move(view); }
  std::shared_ptr<IPlayView> playView() override { return registered; }
  void openDataChannel() override { ++channelOpens; }
  bool isDataChannelReady() override { return ready; }

  // The relay commands (83) sent so far, by command number.
  std::vector<int> signals() const {
    std::vector<int> out;
    for (const Sent& s : sent) {
      if (s.cmd == FRAME_CMD_CAMERA_CHANNEL_SIGNAL) out.push_back(s.body["command"].asInt());
    }
    return out;
  }

  std::vector<Sent> sent;
  std::shared_ptr<IPlayView> registered;
  int channelOpens = 0;
  bool ready = false;
};

CameraInfo camera(int id, int isLive = 1) {
  CameraInfo c;
  c.id = id;
  c.type = 1;
  c.name = "Porch";
  c.addr_id = 901;
  c.parameters = R"({"serial_number":"MODEL-0001","is_live":)" + std::to_string(isLive) + "}";
  return c;
}

// The camera's side of a relayed stream under this test's device key.
struct CameraStream : RelayedCameraStream {
  CameraStream() : RelayedCameraStream(kMediaKey) {}
};

class VideoPlayViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window the dialogs are laid out for.
    designSize = cocos2d::Size(640, 853);
    screenWidth = 640;
    screenHeight = 853;
    leftPartWidth = 320;
    writablePath = home.path() + "/";
    accountIdText = "42";
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    // The harness's fresh engine has no delivery job yet.
    abm::EventCustonListenerManager::getInstance()->scheduleDelivery();
    AccountData::resetInstanceForTest();
    AccountData::getInstance()->setDeviceKey(kMediaKey);
    ServerChangeMgr::resetInstanceForTest();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 1000; });
    GatewayLinkPort::install(&link);
  }
  // The camera edits (34) queued for the camera's address.
  std::vector<Json::Value> cameraEdits() const {
    std::vector<Json::Value> out;
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      if (r.cmd == FRAME_CMD_CAMERA_EDIT && r.target == 901 && r.mode == 0xFD) out.push_back(stringToJson(r.body));
    }
    return out;
  }
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }

  VideoPlayView* open(const CameraInfo& c) {
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), c, false, 0, false);
    harness.runNode(view);
    return view;
  }
  void deliver(int sender, uint8_t cmd, uint8_t type, const std::string& body) {
    EventCustonServerFrame frame(0xFE, 1, sender, 1000, cmd, type, body);
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
    harness.step();
  }
  void reply(const std::string& json) { deliver(-1, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_RES, json); }
  // The start goes out once the channel is ready.
  void startRelay() {
    harness.steps(3);
    link.ready = true;
    harness.step();
  }

  testsupport::WritableHome home;
  SceneHarness harness;
  FakeLink link;
};

TEST_F(VideoPlayViewTest, TheRelayRoadShowsMovingPicturesAndEndsWithOneStop) {
  CameraStream cam;
  if (cam.clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  VideoPlayView* view = open(camera(11));
  EXPECT_EQ(view->route(), LiveRoute::kRelay);
  EXPECT_EQ(link.registered, view->target());
  EXPECT_GE(link.channelOpens, 1);
  EXPECT_TRUE(link.signals().empty());
  startRelay();
  ASSERT_EQ(link.signals(), std::vector<int>{1});
  const Sent& start = link.sent.back();
  EXPECT_EQ(start.mode, 0xFE);
  EXPECT_EQ(start.target, -1);
  EXPECT_EQ(start.body["cameraId"].asInt(), 11);
  reply(R"({"status":1,"command":1})");

  deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, cam.headerBody(11));
  ASSERT_TRUE(view->isStreaming());
  ASSERT_NE(view->player(), nullptr);
  size_t next = 0;
  auto feed = [&](size_t upTo) {
    // As the data channel's receive thread hands them over.
    for (; next < upTo; ++next) {
      auto [unit, cipher] = cam.media(next);
      link.registered->onStreamData(cipher, unit);
    }
  };
  feed(5);
  EXPECT_TRUE(testsupport::eventually([&] {
    harness.step();
    return view->player()->picturesShown() >= 1;
  }));
  uint64_t before = view->player()->picturesShown();
  feed(cam.clip.packets.size());
  EXPECT_TRUE(testsupport::eventually([&] {
    harness.step();
    return view->player()->picturesShown() > before;
  }));
  EXPECT_EQ(view->target()->receiver().stats().malformed, 0u);
  // The first picture became the camera's picture on the home screen.
  EXPECT_TRUE(view->thumbnailWritten());
  EXPECT_TRUE(cocos2d::FileUtils::getInstance()->isFileExist(AccountData::cameraSnapshotPath(11, 901)));

  harness.advance(2.1f);
  EXPECT_EQ(link.signals(), (std::vector<int>{1, 2}));
  harness.run(cocos2d::Scene::create());
  EXPECT_EQ(link.signals(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(link.registered, nullptr);
}

// Live, the title and the slider's right end tell the present from the
// moment the screen opens; each new picture moves them on with the clock,
// and a stream that stalls leaves them at its last picture's time.
TEST_F(VideoPlayViewTest, LiveTheTitleAndTheSlidersEndTellThePresent) {
  CameraStream cam;
  if (cam.clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  auto clockText = [] {
    SGTime now;
    now.setTimestamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count());
    return now.toDateTimeString();
  };
  // The title as the clock read it just before and after what set it.
  std::string before = clockText(), after;
  VideoPlayView* view = open(camera(11));
  after = clockText();
  auto* title = dynamic_cast<cocos2d::ui::Text*>(SceneHarness::findBelow(view, "title"));
  ASSERT_NE(title, nullptr);
  cocos2d::ui::Text* end = view->slider()->endLabel();
  auto endText = [end] {
    std::string line = end->getString();
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
  };
  auto tellsTheClock = [&] {
    return (title->getString() == before || title->getString() == after) && endText() == title->getString();
  };
  EXPECT_TRUE(tellsTheClock()) << title->getString() << " / " << endText();

  startRelay();
  deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, cam.headerBody(11));
  ASSERT_NE(view->player(), nullptr);
  size_t next = 0;
  auto feed = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto [unit, cipher] = cam.media(next++);
      link.registered->onStreamData(cipher, unit);
    }
  };
  // Steps until the player has dealt with `count` pictures (drawn, or
  // passed over for a newer one); the clock around the step that drew last.
  auto stepUntilDealtWith = [&](uint64_t count) {
    uint64_t drawn = view->player()->picturesShown();
    return testsupport::eventually([&] {
      const std::string b = clockText();
      harness.step();
      if (view->player()->picturesShown() != drawn) {
        drawn = view->player()->picturesShown();
        before = b;
        after = clockText();
      }
      return drawn + view->player()->picturesSkipped() >= count && drawn > 0;
    });
  };
  feed(3);
  ASSERT_TRUE(stepUntilDealtWith(3));
  EXPECT_TRUE(tellsTheClock()) << title->getString() << " between " << before << " and " << after;
  // The clock moves on past the title while no picture comes.
  const std::string stalled = title->getString();
  ASSERT_TRUE(testsupport::eventually([&] {
    harness.step();
    return clockText() != stalled;
  }));
  EXPECT_EQ(title->getString(), stalled);
  // The next pictures bring the title to the clock again.
  feed(5);
  ASSERT_TRUE(stepUntilDealtWith(8));
  EXPECT_TRUE(tellsTheClock()) << title->getString() << " between " << before << " and " << after;
  EXPECT_NE(title->getString(), stalled);
}

// A relay that streamed and stops: with nothing more sent, or with the
// camera saying it stopped relaying. Either way the road is left with its
// stop, the connecting status shows, and a new start follows (after the
// back-off of a failed attempt when the stream just went quiet).
TEST_F(VideoPlayViewTest, AStoppedRelayStreamIsLeftAndTheRoadChosenAgain) {
  CameraStream cam;
  if (cam.clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  struct Case {
    const char* name;
    bool cameraSaysSo;
  } cases[] = {{"nothing more is sent", false}, {"the camera says it stopped", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.sent.clear();
    link.ready = false;
    testsupport::LogCapture log;
    VideoPlayView* view = open(camera(11));
    startRelay();
    reply(R"({"status":1,"command":1})");
    deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, cam.headerBody(11));
    ASSERT_TRUE(view->isStreaming());
    for (size_t i = 0; i < cam.clip.packets.size(); ++i) {
      auto [unit, cipher] = cam.media(i);
      link.registered->onStreamData(cipher, unit);
    }
    ASSERT_TRUE(testsupport::eventually([&] {
      harness.step();
      return view->player()->picturesShown() >= 1;
    }));
    EXPECT_EQ(SceneHarness::findBelow(view, "delayplaystart"), nullptr);
    if (c.cameraSaysSo) {
      // Another camera's word, or this one's from the wrong address, is not it.
      deliver(902, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, R"({"signal":1,"cameraId":11})");
      deliver(901, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, R"({"signal":1,"cameraId":12})");
      EXPECT_TRUE(view->isStreaming());
      deliver(901, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, R"({"signal":1,"cameraId":11})");
    } else {
      harness.advance(VideoPlayView::kStreamSilenceSeconds - 1.f);
      EXPECT_TRUE(view->isStreaming());
      harness.advance(1.5f);
      EXPECT_EQ(log.matching({"nothing from camera 11", "relay road"}).size(), 1u);
    }
    EXPECT_FALSE(view->isStreaming());
    EXPECT_TRUE(view->isLiveMode());
    EXPECT_NE(SceneHarness::findBelow(view, "delayplaystart"), nullptr);
    std::vector<int> signals = link.signals();
    ASSERT_GE(signals.size(), 2u);
    EXPECT_EQ(signals.front(), 1);
    EXPECT_NE(std::find(signals.begin(), signals.end(), 3), signals.end()) << "the road was left with its stop";
    harness.advance(RelaySignalling::backoffAfter(1) + 0.5f);
    EXPECT_EQ(link.signals().back(), 1) << "a new start";
    EXPECT_EQ(view->route(), LiveRoute::kRelay);
    harness.run(cocos2d::Scene::create());
  }
}

TEST_F(VideoPlayViewTest, HeadersThatAnswerNoStartOfThisScreenStartNothing) {
  CameraStream cam;
  VideoPlayView* view = open(camera(11));
  // Before the start went out.
  deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, cam.headerBody(11));
  EXPECT_FALSE(view->isStreaming());
  startRelay();
  // Another camera's, and one whose sizes run past its end.
  deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, cam.headerBody(12));
  std::string broken = cam.headerBody(11);
  byteorder::putBE16(reinterpret_cast<uint8_t*>(broken.data()) + 5 + 23, 60000);
  deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, broken);
  std::string shortBody = cam.headerBody(11).substr(0, 5);
  deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, shortBody);
  EXPECT_FALSE(view->isStreaming());
  EXPECT_EQ(view->player(), nullptr);
}

TEST_F(VideoPlayViewTest, RelayRepliesDecideByCode) {
  struct Case {
    const char* name;
    const char* reply;
    int sender;
    bool timeoutShown;
    RelaySignalling::Phase phase;
  };
  const Case cases[] = {
      {"camera did not connect", R"({"status":0,"command":1,"code":144})", -1, true, RelaySignalling::Phase::kGaveUp},
      {"other failure waits and retries", R"({"status":0,"command":1,"code":5})", -1, false,
       RelaySignalling::Phase::kBackoff},
      {"failed stop reply", R"({"status":0,"command":3,"code":5})", -1, false, RelaySignalling::Phase::kStarted},
      {"from a device, not the server", R"({"status":0,"command":1,"code":144})", 902, false,
       RelaySignalling::Phase::kStarted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.sent.clear();
    link.ready = false;
    VideoPlayView* view = open(camera(11));
    startRelay();
    deliver(c.sender, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_RES, c.reply);
    EXPECT_EQ(view->statusText() == getLangString(388), c.timeoutShown);
    EXPECT_EQ(view->relay().phase(), c.phase);
  }
}

TEST_F(VideoPlayViewTest, AFailedStartIsRetriedAfterItsBackOff) {
  VideoPlayView* view = open(camera(11));
  startRelay();
  reply(R"({"status":0,"command":1,"code":5})");
  harness.advance(RelaySignalling::backoffAfter(1) + 0.1f);
  EXPECT_EQ(link.signals(), (std::vector<int>{1, 3, 1}));
  EXPECT_EQ(view->relay().phase(), RelaySignalling::Phase::kStarted);
}

TEST_F(VideoPlayViewTest, ASecondScreenOfTheSameCameraKeepsItsRelayWhenTheFirstLeavesLate) {
  VideoPlayView* first = open(camera(11));
  first->retain();
  startRelay();
  // The container shows the new screen before the old one has left.
  VideoPlayView* second = VideoPlayView::create(cocos2d::Size(640, 853), camera(11), false, 0, false);
  harness.scene()->addChild(second);
  harness.step();
  ASSERT_EQ(link.registered, second->target());
  link.sent.clear();
  first->removeFromParent();
  first->release();
  harness.step();
  EXPECT_EQ(link.registered, second->target());
  EXPECT_TRUE(link.signals().empty());
}

TEST_F(VideoPlayViewTest, ACameraThatIsOffIsOfferedToBeSwitchedOnAndDeclinedStaysIdle) {
  VideoPlayView* view = open(camera(11, 0));
  harness.steps(2);
  auto* ask = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
  ASSERT_NE(ask, nullptr);
  ASSERT_TRUE(harness.tap(ask->cancelButton));
  harness.advance(0.5f);

  link.ready = true;
  harness.advance(1.f);
  EXPECT_TRUE(link.signals().empty());
  EXPECT_TRUE(cameraEdits().empty());
  EXPECT_EQ(view->statusText(), getLangString(388));
}

TEST_F(VideoPlayViewTest, SwitchingACameraOnTakesOnlyItsOwnAnswerAndAFailureFlipsNothing) {
  VideoPlayView* view = open(camera(11, 0));
  harness.steps(2);
  auto* ask = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
  ASSERT_NE(ask, nullptr);
  ASSERT_TRUE(harness.tap(ask->okButton));
  harness.advance(0.5f);
  auto edits = cameraEdits();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0]["cameraId"].asInt(), 11);
  EXPECT_EQ(stringToJson(edits[0]["parameters"].asString())["is_live"].asInt(), 1);
  // Another camera's answer changes nothing.
  deliver(902, FRAME_CMD_CAMERA_EDIT, FRAME_CMD_RES, R"({"status":1})");
  EXPECT_FALSE(view->isCameraOn());
  // This camera refuses: the switch stays off, the user is told.
  deliver(901, FRAME_CMD_CAMERA_EDIT, FRAME_CMD_RES, R"({"status":0})");
  EXPECT_FALSE(view->isCameraOn());
  auto* liveSwitch = dynamic_cast<SelectItem*>(harness.findAnywhere("liveSwitch"));
  ASSERT_NE(liveSwitch, nullptr);
  EXPECT_FALSE(liveSwitch->isSelected());
  EXPECT_EQ(view->statusText(), getLangString(388));
  PopListView::removeFromScene();
  // Asked again, it agrees: the live picture starts on the relay.
  view->onLiveSwitch();
  deliver(901, FRAME_CMD_CAMERA_EDIT, FRAME_CMD_RES, R"({"status":1})");
  EXPECT_TRUE(view->isCameraOn());
  EXPECT_TRUE(liveSwitch->isSelected());
  EXPECT_EQ(view->relay().phase(), RelaySignalling::Phase::kPending);
  // A change of another camera's record leaves this one alone; its own
  // record switched off shows on the switch.
  deliver(-1, FRAME_CMD_CAMERA_LIVE_STATE, FRAME_CMD_RES, R"({"id":12,"parameters":"{\"is_live\":0}"})");
  EXPECT_TRUE(view->isCameraOn());
  deliver(-1, FRAME_CMD_CAMERA_LIVE_STATE, FRAME_CMD_RES, R"({"id":11,"parameters":"{\"is_live\":0}"})");
  EXPECT_FALSE(view->isCameraOn());
}

// The server answers for a camera it cannot reach: its refusal ends the
// switch's wait at once and the user hears the camera is offline; the
// server never says yes in the camera's place.
TEST_F(VideoPlayViewTest, TheServersRefusalForAnUnreachableCameraEndsTheSwitch) {
  VideoPlayView* view = open(camera(11, 0));
  harness.steps(2);
  auto* ask = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
  ASSERT_NE(ask, nullptr);
  ASSERT_TRUE(harness.tap(ask->okButton));
  harness.advance(0.5f);
  ASSERT_EQ(cameraEdits().size(), 1u);
  deliver(-1, FRAME_CMD_CAMERA_EDIT, FRAME_CMD_RES, R"({"status":1})");
  EXPECT_FALSE(view->isCameraOn());
  EXPECT_EQ(dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName)), nullptr);
  deliver(-1, FRAME_CMD_CAMERA_EDIT, FRAME_CMD_RES, R"({"status":0,"code":37,"message":"offline"})");
  EXPECT_FALSE(view->isCameraOn());
  EXPECT_TRUE(testsupport::showsText(harness, getLangString(379)));
  EXPECT_EQ(harness.findAnywhere("loading"), nullptr);
}

// A switch-over whose answer never comes: the wait ends with the link's
// error or the overlay's time-out, and the switch works again.
TEST_F(VideoPlayViewTest, TheSwitchWorksAgainWhenItsAnswerIsLost) {
  struct Case {
    const char* name;
    bool linkFails;
  } cases[] = {{"the link fails", true}, {"no answer comes", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerChangeMgr::resetInstanceForTest();
    VideoPlayView* view = open(camera(11, 1));
    harness.steps(2);
    PopListView::removeFromScene();
    auto* liveSwitch = dynamic_cast<SelectItem*>(harness.findAnywhere("liveSwitch"));
    ASSERT_NE(liveSwitch, nullptr);
    view->onLiveSwitch();
    ASSERT_EQ(cameraEdits().size(), 1u);
    // Tapped again while it waits: nothing more is asked.
    view->onLiveSwitch();
    EXPECT_EQ(cameraEdits().size(), 1u);
    if (c.linkFails) {
      // A command 0 relayed from another address (here the camera's) is no
      // link error: the switch still waits.
      deliver(901, FRAME_CMD_NET_ERROR, FRAME_CMD_REQ, "");
      view->onLiveSwitch();
      EXPECT_EQ(cameraEdits().size(), 1u);
      deliver(-1, FRAME_CMD_NET_ERROR, FRAME_CMD_REQ, "");
      const auto texts = harness.visibleTexts();
      EXPECT_NE(std::find(texts.begin(), texts.end(), getLangString(611)), texts.end());
      PopListView::removeFromScene();
    } else {
      harness.advance(AwaitedReply::kWaitSeconds + 1.f, 0.5f);
    }
    EXPECT_TRUE(liveSwitch->isSelected()) << "the camera's state as it was";
    EXPECT_TRUE(view->isCameraOn());
    view->onLiveSwitch();
    EXPECT_EQ(cameraEdits().size(), 2u);
    harness.run(cocos2d::Scene::create());
  }
}

TEST(VideoPlayViewStartTime, SecondsAreScaledAndNonsenseMeansNow) {
  const int64_t now = 1780000000000LL;
  struct Case {
    int64_t given, expected;
  };
  const Case cases[] = {
      {0, now},
      {1700000000LL, 1700000000000LL},
      {1700000000000LL, 1700000000000LL},
      {-5, now},
      {4990000000LL, now},  // 4.99e12 ms is years ahead
      {now + 1000, now + 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VideoPlayView::normaliseStartTime(c.given, now), c.expected) << c.given;
  }
}

}  // namespace

namespace {

// The node's box in the window, whatever turns lie above it.
cocos2d::Rect worldBox(const cocos2d::Node* node) {
  const cocos2d::Size s = node->getContentSize();
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const cocos2d::Vec2& corner : {cocos2d::Vec2(0, 0), cocos2d::Vec2(s.width, 0),
                                      cocos2d::Vec2(0, s.height), cocos2d::Vec2(s.width, s.height)}) {
    const cocos2d::Vec2 w = node->convertToWorldSpace(corner);
    x0 = std::min(x0, w.x);
    y0 = std::min(y0, w.y);
    x1 = std::max(x1, w.x);
    y1 = std::max(y1, w.y);
  }
  return cocos2d::Rect(x0, y0, x1 - x0, y1 - y0);
}

// A spot on the picture that the timeline strip lying over its far side
// leaves bare, for touches meant for the picture itself.
cocos2d::Vec2 barePictureSpot(SceneHarness& harness) {
  const cocos2d::Rect picture = worldBox(harness.findAnywhere("videoFrame"));
  const cocos2d::Rect strip = worldBox(harness.findAnywhere("timelineStrip"));
  return cocos2d::Vec2((picture.getMinX() + strip.getMinX()) / 2, picture.getMidY());
}


CameraInfo ptzCamera(int type, const std::string& serial, bool sized) {
  CameraInfo c = camera(11);
  c.type = type;
  c.parameters = std::string(R"({"is_live":1,"serial_number":")") + serial + "\"" +
                 (sized ? R"(,"cameraVideoSizes":"1280x720")" : "") + "}";
  return c;
}

TEST_F(VideoPlayViewTest, ASwipeOnThePictureTurnsOnlyACameraThatCanTurn) {
  struct Case {
    const char* name;
    CameraInfo camera;
    int sent;  // PTZ requests after one swipe right
  };
  const Case cases[] = {
      {"K52 with sizes", ptzCamera(1, "K52-0001", true), 1},
      {"K53 with sizes", ptzCamera(1, "K53-0001", true), 1},
      {"K40 with sizes", ptzCamera(1, "K40-0001", true), 0},
      {"K52 without sizes", ptzCamera(1, "K52-0001", false), 0},
      {"IP camera (type 0)", ptzCamera(0, "K52-0001", true), 0},
      {"behind a hub (type 2)", ptzCamera(2, "K52-0001", true), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerChangeMgr::resetInstanceForTest();
    VideoPlayView* view = open(c.camera);
    harness.steps(2);
    PopListView::removeFromScene();
    cocos2d::Vec2 centre = barePictureSpot(harness);
    harness.drag(centre, centre + cocos2d::Vec2(120, 0), 4);
    int sent = 0;
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      if (r.cmd != 40) continue;
      ++sent;
      Json::Value body = stringToJson(r.body);
      EXPECT_EQ(body["direction"].asInt(), SwipeDetector::kRight);
      EXPECT_EQ(body["cameraId"].asInt(), 11);
      EXPECT_EQ(r.target, 901);
      EXPECT_EQ(r.mode, 0xFD);
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(view->ptzCapable(), c.sent == 1);
  }
}


// A PC camera that keeps recordings of its own is asked for them; only its
// own answer counts, and the answer takes the overlay away.
TEST_F(VideoPlayViewTest, ACameraWithoutRecordingsOfItsOwnSaysSo) {
  struct Case {
    const char* name;
    const char* reply;
    bool noSd;
    int64_t firstFile;
  };
  const Case cases[] = {
      {"no card", R"({"status":1,"command":10,"exist":false})", true, 0},
      {"card", R"({"status":1,"command":10,"exist":true,"firstFileStartTime":1700000000000})", false, 1700000000000},
      {"failed", R"({"status":0,"command":10})", false, 0},
      {"a time beyond signed 64 bits", R"({"status":1,"command":10,"exist":true,"firstFileStartTime":18446744073709551615})",
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerChangeMgr::resetInstanceForTest();
    CameraInfo cam = ptzCamera(1, "K52-0001", true);
    cam.parameters = R"({"is_live":1,"serial_number":"K52-0001","cameraVideoSizes":"1280x720","video_save_local":1})";
    VideoPlayView* view = open(cam);
    int asked = 0;
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      if (r.cmd != FRAME_CMD_DEVICE_COMMAND) continue;
      ++asked;
      EXPECT_EQ(stringToJson(r.body)["command"].asInt(), 10);
      EXPECT_EQ(r.target, 901);
      EXPECT_EQ(r.mode, 0xFD);
    }
    EXPECT_EQ(asked, 1);
    EXPECT_NE(view->getChildByName("loading"), nullptr);
    // Another camera's answer changes nothing here.
    deliver(902, FRAME_CMD_DEVICE_COMMAND, FRAME_CMD_RES, R"({"status":1,"command":10,"exist":false})");
    EXPECT_FALSE(view->noSdCard());
    EXPECT_NE(view->getChildByName("loading"), nullptr);
    deliver(901, FRAME_CMD_DEVICE_COMMAND, FRAME_CMD_RES, c.reply);
    EXPECT_EQ(view->getChildByName("loading"), nullptr);
    EXPECT_EQ(view->noSdCard(), c.noSd);
    EXPECT_EQ(harness.findAnywhere("noSd")->isVisible(), c.noSd);
    EXPECT_EQ(view->sdFirstFileTime(), c.firstFile);
    harness.run(cocos2d::Scene::create());
  }
  // A camera that does not keep recordings is not asked.
  ServerChangeMgr::resetInstanceForTest();
  VideoPlayView* view = open(ptzCamera(1, "K52-0001", true));
  for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) EXPECT_NE(r.cmd, FRAME_CMD_DEVICE_COMMAND);
  EXPECT_EQ(view->getChildByName("loading"), nullptr);
}

TEST_F(VideoPlayViewTest, ANewerFirmwareIsOfferedAndUpdateNowAsksTheCamera) {
  struct Case {
    const char* latest;
    bool offered;
  };
  const Case cases[] = {
      {"1.3.0", true}, {"2.0.0", false}, {"1.2.5", false}, {"1.2.0", false}, {"001.002.000", false}, {"1.1.9", false}};
  int opened = 0;
  VideoPlayView::Hooks hooks;
  hooks.firmwareUpdate = [&](const cocos2d::Size&, const CameraInfo& c) -> cocos2d::ui::Layout* {
    EXPECT_EQ(c.id, 11);
    ++opened;
    return cocos2d::ui::Layout::create();
  };
  VideoPlayView::setHooks(hooks);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latest);
    ServerChangeMgr::resetInstanceForTest();
    versionInfo = Json::Value(Json::objectValue);
    versionInfo["K52"] = c.latest;
    CameraInfo cam = ptzCamera(1, "K52-0001", true);
    cam.parameters = R"({"is_live":1,"serial_number":"K52-0001","cameraVideoSizes":"1280x720","firmware":"1.2.0"})";
    open(cam);
    harness.steps(2);
    auto* offer = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
    ASSERT_EQ(offer != nullptr, c.offered);
    if (offer) {
      ASSERT_TRUE(offer->cancelButton && offer->cancelButton->isVisible()) << "the user may decline";
      ASSERT_TRUE(harness.tap(offer->okButton));
      int asked = 0;
      for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
        if (r.cmd == FRAME_CMD_DEVICE_COMMAND && stringToJson(r.body)["command"].asInt() == 2 && r.target == 901) ++asked;
      }
      EXPECT_EQ(asked, 1);
    }
    PopListView::removeFromScene();
    harness.run(cocos2d::Scene::create());
  }
  EXPECT_EQ(opened, 1);
  VideoPlayView::setHooks({});
  versionInfo = Json::Value();
}

TEST_F(VideoPlayViewTest, WhatIsWatchedIsReportedAsActivity) {
  auto activities = [&] {
    std::vector<std::string> out;
    for (const Sent& s : link.sent) {
      if (s.cmd != FRAME_CMD_ACTIVITY_LOG) continue;
      EXPECT_EQ(s.mode, 0xFE);
      EXPECT_EQ(s.target, -1);
      EXPECT_TRUE(s.body.isArray() && s.body.size() == 2u);
      EXPECT_EQ(s.body[0]["camera_id"].asInt(), 11);
      EXPECT_EQ(s.body[0]["info"]["camera_id"].asInt(), 11);
      EXPECT_EQ(s.body[1]["user_activity"], s.body[0]["camera_activity"]);
      out.push_back(s.body[0]["camera_activity"].asString());
    }
    return out;
  };
  open(camera(11));
  EXPECT_EQ(activities(), std::vector<std::string>{"live_start"});
  harness.run(cocos2d::Scene::create());
  EXPECT_EQ(activities(), (std::vector<std::string>{"live_start", "live_end"}));
}

// Each way back to live from recorded tells the service that live starts
// again, so every "live_end" it hears closes a "live_start".
TEST_F(VideoPlayViewTest, EveryRoadBackToLiveReportsThatLiveStarts) {
  auto liveReports = [&] {
    std::vector<std::string> out;
    for (const Sent& s : link.sent) {
      if (s.cmd != FRAME_CMD_ACTIVITY_LOG) continue;
      const std::string activity = s.body[0]["camera_activity"].asString();
      if (activity.rfind("live_", 0) == 0) out.push_back(activity);
    }
    return out;
  };
  auto tapButton = [&](VideoPlayView* view, const char* name) {
    ASSERT_TRUE(harness.tap(SceneHarness::findBelow(view, name))) << name;
  };
  // A drag on the strip back in time and on past the present: let go at
  // the live edge.
  auto dragStripToTheLiveEdge = [&](VideoPlayView* view) {
    RecordingScrollView* strip = view->timelineStrip();
    ASSERT_NE(strip, nullptr);
    const cocos2d::Vec2 from = strip->convertToWorldSpace(cocos2d::Vec2(strip->getContentSize().width / 2, 80));
    harness.touchDown(from);
    for (float dy : {10.f, 100.f, 200.f, -200.f, -400.f}) {
      harness.touchMove(from + cocos2d::Vec2(0, dy));
      harness.step();
      if (dy == 200.f) {
        EXPECT_FALSE(view->isLiveMode()) << "the drag leaves live";
      }
    }
    EXPECT_TRUE(strip->isPinned());
    harness.touchUp(from + cocos2d::Vec2(0, -400.f));
    harness.step();
  };
  struct Road {
    const char* name;
    bool fromPageBack;  // live is left with a page back first
    std::function<void(VideoPlayView*)> back;
  };
  const Road roads[] = {
      {"the go-live button", true, [&](VideoPlayView* v) { tapButton(v, "goLive"); }},
      {"a page on from the newest page", true, [&](VideoPlayView* v) { tapButton(v, "nextPage"); }},
      {"the slider let go at its end",
       true,
       [&](VideoPlayView* v) {
         SliderLayout* slider = v->slider();
         const cocos2d::Vec2 end =
             slider->convertToWorldSpace(cocos2d::Vec2(slider->trackX() + slider->trackWidth() + 2, 4));
         harness.touchDown(end);
         harness.touchUp(end);
         harness.step();
       }},
      {"the strip let go at the live edge", false, dragStripToTheLiveEdge},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    link.sent.clear();
    VideoPlayView* view = open(camera(11));
    harness.steps(2);
    if (road.fromPageBack) {
      tapButton(view, "backPage");
      ASSERT_FALSE(view->isLiveMode());
    }
    road.back(view);
    EXPECT_TRUE(view->isLiveMode());
    EXPECT_EQ(liveReports(), (std::vector<std::string>{"live_start", "live_end", "live_start"}));
    harness.run(cocos2d::Scene::create());
    EXPECT_EQ(liveReports(), (std::vector<std::string>{"live_start", "live_end", "live_start", "live_end"}));
  }
}

// A push of this camera's changed record (here renamed elsewhere, with
// other settings changed too) is the record the switch sends back later,
// and the top bar names the camera anew; another camera's push changes
// nothing.
TEST_F(VideoPlayViewTest, TheSwitchSendsTheRecordAsTheLastChangeLeftIt) {
  CameraInfo porch = camera(11);
  Json::Value record;
  record["id"] = 11;
  record["name"] = "Porch";
  record["type"] = 1;
  record["addr_id"] = 901;
  record["rtsp_port"] = 554;
  record["parameters"] = porch.parameters;
  porch.json = jsonToString(record);
  VideoPlayView* view = open(porch);
  harness.steps(2);
  auto* name = dynamic_cast<cocos2d::ui::Text*>(harness.findAnywhere("cameraName"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->getString(), "Porch");

  Json::Value other = record;
  other["id"] = 12;
  other["name"] = "Garage";
  deliver(-1, FRAME_CMD_CAMERA_LIVE_STATE, FRAME_CMD_REQ, jsonToString(other));
  Json::Value changed = record;
  changed["cameraId"] = 11;
  changed["name"] = "Front door";
  changed["rtsp_port"] = 8554;
  changed["parameters"] = R"({"serial_number":"MODEL-0001","is_live":1,"video_level":2})";
  deliver(-1, FRAME_CMD_CAMERA_LIVE_STATE, FRAME_CMD_REQ, jsonToString(changed));
  EXPECT_EQ(name->getString(), "Front door");
  EXPECT_EQ(view->camera().name, "Front door");

  ASSERT_TRUE(harness.tap(harness.findAnywhere("liveSwitch")));
  auto edits = cameraEdits();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0]["name"].asString(), "Front door");
  EXPECT_EQ(edits[0]["rtsp_port"].asInt(), 8554);
  EXPECT_EQ(edits[0]["cameraId"].asInt(), 11);
  Json::Value params = stringToJson(edits[0]["parameters"].asString());
  EXPECT_EQ(params["video_level"].asInt(), 2);
  EXPECT_EQ(params["is_live"].asInt(), 0);
}

// The siren screen takes over once: the relay stops, the home screen is
// asked for once, and nothing more happens on later ticks.
TEST_F(VideoPlayViewTest, TheSirenHandsTheScreenBackToHomeOnce) {
  int homes = 0;
  GlobalMethod::setHomeFactory([&](const cocos2d::Size&) -> cocos2d::ui::Layout* {
    ++homes;
    return nullptr;
  });
  VideoPlayView* view = open(camera(11));
  startRelay();
  ASSERT_EQ(link.signals(), std::vector<int>{1});
  AccountData::getInstance()->setAlarmShown(true);
  harness.steps(5);
  EXPECT_EQ(homes, 1);
  EXPECT_EQ(link.signals(), (std::vector<int>{1, 3}));
  EXPECT_FALSE(view->isStreaming());
  AccountData::getInstance()->setAlarmShown(false);
  GlobalMethod::setHomeFactory(nullptr);
}

// The switch-on question belongs to the scene: when the siren screen has
// replaced the video screen while it was open, OK and Cancel touch nothing
// of the gone screen and ask nothing of the camera.
TEST_F(VideoPlayViewTest, TheSwitchOnQuestionOutlivesTheScreenTheSirenReplaced) {
  GlobalMethod::setHomeFactory([](const cocos2d::Size&) -> cocos2d::ui::Layout* { return cocos2d::ui::Layout::create(); });
  BaseSceneControl::setSecuritySwitch([](bool) {});
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    ServerChangeMgr::resetInstanceForTest();
    BaseSceneControl* viewer = BaseSceneControl::create();
    harness.runNode(viewer);
    GlobalMethod::getInstance()->setCurrentLayout(viewer);
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), camera(11, 0), false, 0, false);
    GlobalMethod::getInstance()->setMainContent(view, VideoPlayView::kViewName, VideoPlayView::kModuleName, false);
    harness.steps(2);
    auto* ask = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
    ASSERT_NE(ask, nullptr);
    AccountData::getInstance()->setAlarmShown(true);
    harness.advance(2.f);
    ASSERT_EQ(harness.findAnywhere(VideoPlayView::kViewName), nullptr) << "the home screen took its place";
    ASSERT_TRUE(harness.tap(ok ? ask->okButton : ask->cancelButton));
    harness.advance(0.5f);
    EXPECT_TRUE(cameraEdits().empty());
    AccountData::getInstance()->setAlarmShown(false);
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    harness.run(cocos2d::Scene::create());
  }
  GlobalMethod::setHomeFactory(nullptr);
}

TEST_F(VideoPlayViewTest, ThePictureZoomsWithinItsLimitsAndAlwaysCoversItsFrame) {
  CameraStream cam;
  if (cam.clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  VideoPlayView* view = open(camera(11));
  view->pinchZoom(2.f);
  EXPECT_EQ(view->zoomScale(), 1.f) << "no zoom before a picture";
  startRelay();
  reply(R"({"status":1,"command":1})");
  deliver(-1, FRAME_CMD_CAMERA_CHANNEL_PACKET, 1, cam.headerBody(11));
  for (size_t i = 0; i < cam.clip.packets.size(); ++i) {
    auto [unit, cipher] = cam.media(i);
    link.registered->onStreamData(cipher, unit);
  }
  ASSERT_TRUE(testsupport::eventually([&] {
    harness.step();
    return view->player()->firstPictureShown();
  }));
  cocos2d::Node* holder = harness.findAnywhere("videoHolder");
  cocos2d::Node* frame = harness.findAnywhere("videoFrame");
  const cocos2d::Size f = frame->getContentSize();
  struct Case {
    float asked, scale;
  };
  const Case cases[] = {{0.5f, 1.f}, {2.f, 2.f}, {5.f, 3.f}, {1.f, 1.f}};
  for (const Case& c : cases) {
    view->pinchZoom(c.asked);
    EXPECT_FLOAT_EQ(view->zoomScale(), c.scale) << c.asked;
    EXPECT_FLOAT_EQ(holder->getScale(), c.scale) << c.asked;
  }
  // Zoomed, a drag pans the picture (no PTZ) but never past its edge.
  view->pinchZoom(2.f);
  cocos2d::Vec2 centre = barePictureSpot(harness);
  harness.drag(centre, centre + cocos2d::Vec2(2000, -2000), 8);
  cocos2d::Vec2 pos = holder->getPosition();
  EXPECT_FLOAT_EQ(pos.x, f.width / 2 + f.width / 2);
  EXPECT_FLOAT_EQ(pos.y, f.height / 2 - f.height / 2);
  // Double taps: only a second tap 0.05 to 0.2 s after the first zooms
  // (back to 1 when zoomed); any other tap starts a new pair.
  view->pinchZoom(1.f);
  struct Tap {
    float gap;
    float scale;
  };
  const Tap taps[] = {{0.3f, 1.f}, {0.1f, 2.f}, {0.1f, 2.f}, {0.1f, 1.f}, {0.22f, 1.f}, {0.03f, 1.f}};
  harness.advance(1.f);
  harness.tap(centre);
  for (const Tap& t : taps) {
    harness.advance(t.gap - SceneHarness::kFrame, SceneHarness::kFrame);
    harness.tap(centre);
    EXPECT_FLOAT_EQ(view->zoomScale(), t.scale) << "gap " << t.gap;
  }
  // Two fingers moving apart zoom in; coinciding fingers do nothing odd.
  view->pinchZoom(1.f);
  harness.touchDown(centre + cocos2d::Vec2(-20, 0), 1);
  harness.touchDown(centre + cocos2d::Vec2(20, 0), 2);
  harness.touchMove(centre + cocos2d::Vec2(-40, 0), 1);
  harness.touchMove(centre + cocos2d::Vec2(40, 0), 2);
  harness.touchUp(centre + cocos2d::Vec2(-40, 0), 1);
  harness.touchUp(centre + cocos2d::Vec2(40, 0), 2);
  EXPECT_FLOAT_EQ(view->zoomScale(), 2.f);
  harness.touchDown(centre, 1);
  harness.touchDown(centre, 2);
  harness.touchMove(centre + cocos2d::Vec2(30, 0), 2);
  harness.touchUp(centre, 1);
  harness.touchUp(centre + cocos2d::Vec2(30, 0), 2);
  EXPECT_GE(view->zoomScale(), 1.f);
  EXPECT_LE(view->zoomScale(), VideoPlayView::kZoomLimit);
}

// The talk-back microphone: a 440 Hz tone in 20 ms buffers from a thread
// of its own, which must never call after stop has returned.
class ToneMicrophone : public Microphone {
 public:
  ~ToneMicrophone() override { stop(); }
  bool start(Data data) override {
    data_ = std::move(data);
    stop_ = false;
    thread_ = std::thread([this] {
      std::vector<int16_t> samples(160);
      uint64_t n = 0;
      while (!stop_) {
        for (int16_t& s : samples) s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (n++) / 8000.0));
        data_(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    return true;
  }
  void stop() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  Data data_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class TalkTest : public VideoPlayViewTest {
 protected:
  void SetUp() override {
    VideoPlayViewTest::SetUp();
    VideoPlayView::setMicrophoneFactory([] { return std::make_unique<ToneMicrophone>(); });
  }
  void TearDown() override {
    VideoPlayViewTest::TearDown();
    VideoPlayView::setMicrophoneFactory(nullptr);
  }
  static CameraInfo talker(const std::string& serial, bool sized, int hasAudio = 1) {
    CameraInfo c = camera(11);
    c.parameters = std::string(R"({"is_live":1,"has_audio":)") + std::to_string(hasAudio) +
                   R"(,"serial_number":")" + serial + "\"" + (sized ? R"(,"cameraVideoSizes":"1280x720")" : "") + "}";
    return c;
  }
  // The talk frames (80) sent so far: their first byte.
  std::vector<uint8_t> talkKinds() const {
    std::vector<uint8_t> out;
    for (const Sent& s : link.sent) {
      if (s.cmd != FRAME_CMD_PLAYER_SOUND) continue;
      EXPECT_EQ(s.target, 901);
      EXPECT_EQ(s.mode, 0xFD);
      EXPECT_FALSE(s.raw.empty());
      if (!s.raw.empty()) out.push_back(static_cast<uint8_t>(s.raw[0]));
    }
    return out;
  }
  size_t speechBytes() const {
    size_t n = 0;
    for (const Sent& s : link.sent) {
      if (s.cmd == FRAME_CMD_PLAYER_SOUND && !s.raw.empty() && s.raw[0] == 0x01) n += s.raw.size() - 1;
    }
    return n;
  }
};

TEST(TalkUplink, SpeechIsCutIntoBoundedWholeSampleBodies) {
  struct Case {
    std::vector<size_t> pushes;
    std::vector<size_t> bodies;  // PCM bytes of each body taken
  };
  const Case cases[] = {
      {{320}, {320}},
      {{320, 320}, {640}},
      {{5000}, {4096, 904}},
      {{321}, {320}},  // the odd byte waits for its sample's other half
      {{20000}, {4096, 4096, 4096, 3712}},  // a second at most: the oldest went
      {{}, {}},
  };
  for (const Case& c : cases) {
    TalkUplink uplink;
    for (size_t n : c.pushes) {
      std::vector<uint8_t> pcm(n, 0x11);
      uplink.push(pcm.data(), pcm.size());
    }
    std::vector<size_t> got;
    for (const std::string& body : uplink.take()) {
      EXPECT_EQ(body[0], 0x01);
      got.push_back(body.size() - 1);
    }
    EXPECT_EQ(got, c.bodies);
  }
}

TEST_F(TalkTest, TalkSendsSpeechThenOneEndAndNothingAfter) {
  VideoPlayView* view = open(talker("K52-0001", true));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("mic")));
  ASSERT_TRUE(view->talkOn());
  ASSERT_TRUE(testsupport::eventually([&] {
    harness.step();
    return speechBytes() >= 3200;  // 200 ms of speech
  }));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("mic")));
  EXPECT_FALSE(view->talkOn());
  std::vector<uint8_t> kinds = talkKinds();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), 0x02);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0x02), 1);
  harness.steps(10);
  EXPECT_EQ(talkKinds().size(), kinds.size()) << "nothing after the end";
  // The speech is the microphone's tone, in order.
  std::vector<int16_t> pcm;
  for (const Sent& s : link.sent) {
    if (s.cmd != FRAME_CMD_PLAYER_SOUND || s.raw[0] != 0x01) continue;
    for (size_t i = 1; i + 1 < s.raw.size(); i += 2) {
      pcm.push_back(static_cast<int16_t>(uint8_t(s.raw[i]) | (uint8_t(s.raw[i + 1]) << 8)));
    }
  }
  size_t crossings = 0;
  for (size_t i = 1; i < pcm.size(); ++i) crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
  EXPECT_NEAR(crossings * 8000.0 / pcm.size(), 880, 40);
}

TEST_F(TalkTest, TalkStartsOnlyWithTheCamerasSoundAndSetsTheSpeaker) {
  struct Case {
    const char* name;
    CameraInfo camera;
    bool talks;
    bool soundWhileTalking;
  };
  const Case cases[] = {
      {"no camera sound", talker("K52-0001", true, 0), false, false},
      {"K40 keeps its sound", talker("K40-0001", true), true, true},
      {"without sizes keeps its sound", talker("MODEL-1", false), true, true},
      {"other models mute", talker("K52-0001", true), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoPlayView* view = open(c.camera);
    harness.steps(2);
    PopListView::removeFromScene();
    view->toggleSound();  // sound on before talk
    ASSERT_TRUE(view->soundOn());
    view->toggleTalk();
    EXPECT_EQ(view->talkOn(), c.talks);
    if (!c.talks) {
      EXPECT_NE(harness.findAnywhere(PopListView::kNodeName), nullptr);
      PopListView::removeFromScene();
    } else {
      EXPECT_EQ(view->soundOn(), c.soundWhileTalking);
      view->toggleTalk();
      EXPECT_TRUE(view->soundOn()) << "sound as it was before talk";
    }
    harness.run(cocos2d::Scene::create());
  }
}

TEST_F(TalkTest, OnlyTheCamerasRefusalEndsTalkAndLeavingEndsItOnce) {
  VideoPlayView* view = open(talker("K52-0001", true));
  view->toggleTalk();
  ASSERT_TRUE(view->talkOn());
  deliver(902, FRAME_CMD_PLAYER_SOUND, FRAME_CMD_RES, R"({"status":0})");
  EXPECT_TRUE(view->talkOn()) << "another camera's answer";
  deliver(901, FRAME_CMD_PLAYER_SOUND, FRAME_CMD_RES, R"({"status":1})");
  EXPECT_TRUE(view->talkOn());
  deliver(901, FRAME_CMD_PLAYER_SOUND, FRAME_CMD_RES, R"({"status":0})");
  EXPECT_FALSE(view->talkOn());
  EXPECT_EQ(talkKinds().back(), 0x02);

  link.sent.clear();
  view->toggleTalk();
  ASSERT_TRUE(view->talkOn());
  harness.steps(3);
  harness.run(cocos2d::Scene::create());
  std::vector<uint8_t> kinds = talkKinds();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), 0x02);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0x02), 1);
}


// The on/off switch ends talk before it asks the camera: the microphone
// closes and nothing more is sent to a camera being switched off.
TEST_F(TalkTest, TheOnOffSwitchEndsTalkFirst) {
  VideoPlayView* view = open(talker("K52-0001", true));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("mic")));
  ASSERT_TRUE(view->talkOn());
  ASSERT_TRUE(testsupport::eventually([&] {
    harness.step();
    return speechBytes() > 0;
  }));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("liveSwitch")));
  EXPECT_FALSE(view->talkOn());
  EXPECT_EQ(cameraEdits().size(), 1u);
  std::vector<uint8_t> kinds = talkKinds();
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), 0x02);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 0x02), 1);
  harness.steps(10);
  EXPECT_EQ(talkKinds().size(), kinds.size()) << "nothing after the end";
}

// Drawn with no turn left over: it reads upright in the window.
bool upright(const cocos2d::Node* node) {
  const cocos2d::AffineTransform t = node->getNodeToWorldAffineTransform();
  return std::fabs(t.b) < 1e-4f && std::fabs(t.c) < 1e-4f && t.a > 0 && t.d > 0;
}

// The screen turns the 640 x 853 window into 853 x 640 and lays itself out
// upright in it: the 16:9 picture across the width, a side bar at each
// end holding its buttons in order from the top, the strip beside the
// right bar, the dialogs, calendar and chooser centred; a touch on a button
// reaches it. The window is portrait again for the screens it opens.
TEST_F(VideoPlayViewTest, TheScreenShowsUprightInALandscapeWindow) {
  std::vector<std::string> opened;
  VideoPlayView::Hooks hooks;
  hooks.cameraSettings = [&opened](const cocos2d::Size& size, const CameraInfo&) -> cocos2d::ui::Layout* {
    const cocos2d::Size window = cocos2d::Director::getInstance()->getOpenGLView()->getFrameSize();
    opened.push_back(std::to_string(static_cast<int>(size.width)) + "x" +
                     std::to_string(static_cast<int>(size.height)) + " in " +
                     std::to_string(static_cast<int>(window.width)) + "x" +
                     std::to_string(static_cast<int>(window.height)) + " " +
                     std::to_string(static_cast<int>(screenWidth)));
    return cocos2d::ui::Layout::create();
  };
  VideoPlayView::setHooks(hooks);
  VideoPlayView* view = open(camera(11, 0));
  harness.steps(2);
  const cocos2d::Rect window(0, 0, 853, 640);
  EXPECT_EQ(harness.view()->getFrameSize(), window.size);
  EXPECT_EQ(cocos2d::Director::getInstance()->getWinSize(), window.size);
  EXPECT_EQ(view->getContentSize(), window.size);
  auto inside = [&window](const cocos2d::Rect& box) {
    return box.getMinX() >= window.getMinX() - 0.5f && box.getMaxX() <= window.getMaxX() + 0.5f &&
           box.getMinY() >= window.getMinY() - 0.5f && box.getMaxY() <= window.getMaxY() + 0.5f;
  };
  // The switch-on question opens centred in the landscape window.
  auto* ask = dynamic_cast<PopListView*>(harness.findAnywhere(PopListView::kNodeName));
  ASSERT_NE(ask, nullptr);
  const cocos2d::Rect askBox = worldBox(ask->cancelButton);
  EXPECT_TRUE(inside(askBox));
  EXPECT_TRUE(upright(ask->cancelButton));
  EXPECT_GT(askBox.getMinY(), 0);
  EXPECT_LT(askBox.getMaxY(), 640);
  PopListView::removeFromScene();
  harness.step();
  const std::string shots = std::string(ORVENDALE_TEST_BINARY_DIR) + "/screenshots";
  cocos2d::FileUtils::getInstance()->createDirectory(shots);
  EXPECT_TRUE(harness.saveScreenshot(shots + "/video_landscape.png"));

  const cocos2d::Rect picture = worldBox(harness.findAnywhere("videoFrame"));
  EXPECT_NEAR(picture.getMinX(), 0, 0.5);
  EXPECT_NEAR(picture.getMaxX(), 853, 0.5);
  EXPECT_NEAR(picture.size.height, 853 / (16.f / 9.f), 0.5);
  EXPECT_NEAR(picture.getMidY(), 320, 0.5);
  EXPECT_TRUE(upright(harness.findAnywhere("videoFrame")));
  struct Band {
    const char* name;
    cocos2d::Rect box;
  };
  const Band bands[] = {
      {"leftBar", {0, 0, 70, 640}},        {"rightBar", {783, 0, 70, 640}},
      {"topBar", {70, 560, 713, 80}},      {"bottomBar", {70, 0, 713, 80}},
      // Clear of the slider's touch band (20 points over its 8-point track).
      {"timelineStrip", {853 - 70 - 853.f / 3, 108, 853.f / 3, 452}},
  };
  for (const Band& b : bands) {
    SCOPED_TRACE(b.name);
    cocos2d::Node* node = harness.findAnywhere(b.name);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isVisible());
    EXPECT_TRUE(upright(node));
    const cocos2d::Rect box = worldBox(node);
    EXPECT_NEAR(box.getMinX(), b.box.getMinX(), 0.5);
    EXPECT_NEAR(box.getMaxX(), b.box.getMaxX(), 0.5);
    EXPECT_NEAR(box.getMinY(), b.box.getMinY(), 0.5);
    EXPECT_NEAR(box.getMaxY(), b.box.getMaxY(), 0.5);
  }
  struct Button {
    const char* name;
    float x, y;  // where its centre is in the window
  };
  // Each bar's buttons in their order from the top.
  const std::vector<std::vector<Button>> bars = {
      {{"back", 35, 590}, {"settings", 35, 130}, {"events", 35, 50}},
      {{"sound", 818, 590}, {"calendar", 818, 480}, {"backPage", 818, 409.6f}, {"timelapse", 818, 320},
       {"nextPage", 818, 230.4f}, {"goLive", 818, 160}},
      {{"mic", 426.5f, 40}},
  };
  std::vector<std::string> touched;
  for (const auto& bar : bars) {
    for (const Button& b : bar) {
      auto* widget = dynamic_cast<cocos2d::ui::Widget*>(harness.findAnywhere(b.name));
      ASSERT_NE(widget, nullptr) << b.name;
      const std::string name = b.name;
      widget->addTouchEventListener([&touched, name](cocos2d::Ref*, cocos2d::ui::Widget::TouchEventType type) {
        if (type == cocos2d::ui::Widget::TouchEventType::ENDED) touched.push_back(name);
      });
    }
  }
  for (const auto& bar : bars) {
    float above = 1e9f;
    for (const Button& b : bar) {
      SCOPED_TRACE(b.name);
      cocos2d::Node* node = harness.findAnywhere(b.name);
      const cocos2d::Vec2 centre = SceneHarness::centreOf(node);
      EXPECT_NEAR(centre.x, b.x, 0.5);
      EXPECT_NEAR(centre.y, b.y, 0.5);
      EXPECT_LT(centre.y, above);
      above = centre.y;
      EXPECT_TRUE(upright(node));
      EXPECT_TRUE(inside(worldBox(node)));
      touched.clear();
      harness.tap(cocos2d::Vec2(b.x, b.y));
      EXPECT_EQ(touched, std::vector<std::string>{b.name});
      // The calendar opens upright over the middle of the window.
      if (cocos2d::Node* calendar = view->getChildByName("CalenderView")) {
        const cocos2d::Rect box = worldBox(calendar);
        EXPECT_TRUE(upright(calendar));
        EXPECT_TRUE(inside(box));
        EXPECT_NEAR(box.getMidX(), 426.5f, 0.5);
        EXPECT_NEAR(box.getMidY(), 320, 0.5);
      }
      // The calendar and the timelapse chooser take every touch until they close.
      view->removeChildByName("CalenderView");
      view->removeChildByName("SelectTimeView");
    }
  }
  // The sound went on; the settings screen was built for the portrait
  // window (here nothing shows it: the screen stays, in landscape again).
  EXPECT_TRUE(view->soundOn());
  EXPECT_EQ(opened, std::vector<std::string>{"640x853 in 640x853 640"});
  EXPECT_EQ(harness.view()->getFrameSize(), window.size);
  VideoPlayView::setHooks({});
}

// In recorded mode the timelapse step chooser opens upright over the
// middle of the window; leaving the screen gives the portrait window back.
TEST_F(VideoPlayViewTest, TheTimelapseChooserIsUprightAndLeavingTurnsTheWindowBack) {
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), camera(11), true, 1'700'000'000, false);
  harness.runNode(view);
  PopListView::removeFromScene();
  harness.steps(2);
  ASSERT_TRUE(harness.tap(harness.findAnywhere("timelapse")));
  cocos2d::Node* chooser = harness.findAnywhere("SelectTimeView");
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(upright(chooser));
  const cocos2d::Rect box = worldBox(chooser);
  EXPECT_NEAR(box.getMidX(), 426.5f, 0.5);
  EXPECT_NEAR(box.getMidY(), 320, 0.5);
  EXPECT_GE(box.getMinY(), 0);
  EXPECT_LE(box.getMaxY(), 640);
  harness.run(cocos2d::Scene::create());
  EXPECT_EQ(harness.view()->getFrameSize(), cocos2d::Size(640, 853));
  EXPECT_EQ(cocos2d::Director::getInstance()->getWinSize(), cocos2d::Size(640, 853));
  EXPECT_EQ(designSize, cocos2d::Size(640, 853));
}

// The name fits the room the top bar leaves beside the time panel, cut
// between characters.
TEST_F(VideoPlayViewTest, ALongCameraNameIsShortenedBetweenCharacters) {
  struct Case {
    std::string name;
    bool shortened;
  };
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\xC3\xA9t\xC3\xA9";
  const Case cases[] = {{"Porch", false}, {std::string(80, 'W'), true}, {accented, true}};
  for (const Case& c : cases) {
    CameraInfo cam = camera(11);
    cam.name = c.name;
    open(cam);
    auto* text = dynamic_cast<cocos2d::ui::Text*>(harness.findAnywhere("cameraName"));
    ASSERT_NE(text, nullptr);
    const std::string shown = text->getString();
    if (!c.shortened) {
      EXPECT_EQ(shown, c.name);
      continue;
    }
    ASSERT_GE(shown.size(), 3u);
    ASSERT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(c.name.compare(0, kept.size(), kept), 0);
    EXPECT_NE(static_cast<unsigned char>(c.name[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
    const cocos2d::Node* bar = harness.findAnywhere("topBar");
    const cocos2d::Node* panel = harness.findAnywhere("titlePanel");
    EXPECT_LE(text->getPositionX() + text->getContentSize().width, panel->getBoundingBox().getMinX());
    EXPECT_LE(panel->getBoundingBox().getMaxX(), bar->getContentSize().width);
  }
}

// A call shows the picture, the hang-up button and a large talk button,
// and no bar.
// Four arrows over the picture show for a moment which ways a swipe turns
// the camera; a call shows none.
TEST_F(VideoPlayViewTest, TheSwipeHintShowsForAMomentOutsideACall) {
  for (bool call : {false, true}) {
    SCOPED_TRACE(call ? "call" : "watching");
    auto* view = VideoPlayView::create(cocos2d::Size(640, 853), camera(11), false, 0, call);
    harness.runNode(view);
    cocos2d::Node* hint = SceneHarness::findBelow(view, VideoPlayView::kPtzHintName);
    if (call) {
      EXPECT_EQ(hint, nullptr);
      continue;
    }
    ASSERT_NE(hint, nullptr);
    ASSERT_EQ(hint->getChildrenCount(), 4u);
    std::vector<float> turns;
    for (cocos2d::Node* arrow : hint->getChildren()) turns.push_back(std::fmod(arrow->getRotation() + 360.f, 360.f));
    std::sort(turns.begin(), turns.end());
    EXPECT_EQ(turns, (std::vector<float>{45.f, 135.f, 225.f, 315.f}));
    harness.advance(VideoPlayView::kPtzHintSeconds + 0.5f);
    EXPECT_EQ(SceneHarness::findBelow(view, VideoPlayView::kPtzHintName), nullptr);
  }
}

TEST_F(VideoPlayViewTest, ACallHidesTheBarsAndKeepsHangUpAndTalk) {
  auto* view = VideoPlayView::create(cocos2d::Size(640, 853), camera(11), false, 0, true);
  harness.runNode(view);
  PopListView::removeFromScene();
  for (const char* bar : {"leftBar", "rightBar", "topBar", "bottomBar", "slider"}) {
    EXPECT_FALSE(harness.findAnywhere(bar)->isVisible()) << bar;
  }
  for (const char* button : {"back", "settings", "sound", "calendar", "goLive"}) {
    bool shown = true;
    for (cocos2d::Node* n = harness.findAnywhere(button); n; n = n->getParent()) shown = shown && n->isVisible();
    EXPECT_FALSE(shown) << button;
  }
  struct Shown {
    const char* name;
    float scale;
    cocos2d::Vec2 at;  // in the landscape window: 100 points up from its bottom
  };
  for (const Shown& s : {Shown{"hangUp", 0.3f, {426.5f, 100}}, Shown{"mic", 2.f, {753, 100}}}) {
    SCOPED_TRACE(s.name);
    cocos2d::Node* node = harness.findAnywhere(s.name);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isVisible());
    EXPECT_FLOAT_EQ(node->getScale(), s.scale);
    const cocos2d::Vec2 centre = SceneHarness::centreOf(node);
    EXPECT_NEAR(centre.x, s.at.x, 0.5);
    EXPECT_NEAR(centre.y, s.at.y, 0.5);
  }
  bool hungUp = false;
  auto* hangUp = dynamic_cast<cocos2d::ui::Widget*>(harness.findAnywhere("hangUp"));
  hangUp->addTouchEventListener([&hungUp](cocos2d::Ref*, cocos2d::ui::Widget::TouchEventType type) {
    hungUp |= type == cocos2d::ui::Widget::TouchEventType::ENDED;
  });
  harness.tap(cocos2d::Vec2(426.5f, 100));
  EXPECT_TRUE(hungUp);
}

TEST_F(VideoPlayViewTest, SettingsAndEventsOpenTheCamerasScreens) {
  std::vector<std::string> opened;
  VideoPlayView::Hooks hooks;
  auto screen = [&](const char* what) {
    return [&opened, what](const cocos2d::Size&, const CameraInfo& c) -> cocos2d::ui::Layout* {
      opened.push_back(std::string(what) + " " + std::to_string(c.id));
      return cocos2d::ui::Layout::create();
    };
  };
  hooks.cameraSettings = screen("settings");
  hooks.cameraForm = screen("form");
  hooks.cameraEvents = screen("events");
  VideoPlayView::setHooks(hooks);
  struct Case {
    int type;
    const char* button;
    const char* expected;
  };
  const Case cases[] = {{1, "settings", "settings 11"}, {0, "settings", "form 11"}, {1, "events", "events 11"}};
  for (const Case& c : cases) {
    opened.clear();
    CameraInfo cam = camera(11);
    cam.type = c.type;
    VideoPlayView* view = open(cam);
    if (std::string(c.button) == "settings") {
      view->onSettingsButton();
    } else {
      view->onEventsButton();
    }
    EXPECT_EQ(opened, std::vector<std::string>{c.expected}) << c.type << " " << c.button;
    harness.run(cocos2d::Scene::create());
  }
  VideoPlayView::setHooks({});
}
}  // namespace

namespace {

// A TCP socket bound to a free loopback port (not listening yet).
int boundLoopbackSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return fd;
}

// A PC camera's local stream server on loopback: one connection, the
// "GET_VIDEO" request, then the stream header and, once the test lets it
// go on, the media (or silence).
class LanServer {
 public:
  explicit LanServer(std::string header, std::string media = "")
      : header_(std::move(header)), media_(std::move(media)) {
    fd_ = boundLoopbackSocket(&port_);
    listen(fd_, 1);
    thread_ = std::thread([this] { serve(); });
  }
  void releaseMedia() {
    std::lock_guard<std::mutex> guard(mutex_);
    release_ = true;
    released_.notify_all();
  }
  ~LanServer() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      release_ = stopping_ = true;
      released_.notify_all();
    }
    shutdown(fd_, SHUT_RDWR);
    int c = conn_.load();
    if (c >= 0) shutdown(c, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  bool asked() const { return asked_; }
  // Closes the connection of the moment, as a camera program that quits.
  void closeConnection() {
    int c = conn_.load();
    if (c >= 0) shutdown(c, SHUT_RDWR);
  }

 private:
  void serve() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    conn_ = c;
    char request[9];
    size_t got = 0;
    while (got < sizeof request) {
      ssize_t n = recv(c, request + got, sizeof request - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    asked_ = got == 9 && std::string(request, 9) == "GET_VIDEO";
    if (asked_ && !header_.empty()) {
      send(c, header_.data(), header_.size(), MSG_NOSIGNAL);
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return release_; });
      if (!stopping_) send(c, media_.data(), media_.size(), MSG_NOSIGNAL);
    }
    // Held open until the client goes (its close ends the read).
    char sink[256];
    while (recv(c, sink, sizeof sink, 0) > 0) {
    }
    conn_ = -1;
    close(c);
  }

  std::string header_;
  std::string media_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  bool stopping_ = false;
  std::atomic<int> conn_{-1};
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> asked_{false};
  std::thread thread_;
};

// A port that refuses connections for as long as this lives: it stays bound
// without listening, so no other socket can take it meanwhile.
class RefusedPort {
 public:
  RefusedPort() {
    fd_ = boundLoopbackSocket(&port_);
  }
  ~RefusedPort() { close(fd_); }
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class LanRoadTest : public VideoPlayViewTest {
 protected:
  void TearDown() override {
    VideoPlayViewTest::TearDown();
    VideoPlayView::setLanStreamPort(0);
  }
  // Camera 11 as a PC camera heard on the LAN just now.
  CameraInfo lanCamera() {
    CameraInfo c = camera(11);
    c.ip_address = "127.0.0.1";
    LanDeviceInfo seen;
    seen.serial_number = "MODEL-0001";
    seen.address = "127.0.0.1";
    seen.kind = kLanDevicePcCamera;
    AccountData::getInstance()->addOrRefreshLanDevice(seen);
    return c;
  }
  // Frames of no time: waiting in real time for the stream server and the
  // client's thread moves nothing on the screen's clock, so its LAN
  // watchdog and its silence watch see only the time the test advances. A
  // frame a sixtieth of a second on per poll let a slow connect or a slow
  // first picture run them out while the test still waited.
  bool stepUntil(const std::function<bool()>& condition) {
    return testsupport::eventually([&] {
      harness.step(0);
      return condition();
    });
  }
};

TEST_F(LanRoadTest, APcCameraOnTheLanStreamsDirectlyWithoutTheRelay) {
  CameraStream cam;
  if (cam.clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  t_VideoHeader h = StreamHeader::cameraHeader(96, 64);
  std::string media;
  for (size_t i = 0; i < cam.clip.packets.size(); ++i) {
    auto [unit, cipher] = cam.media(i);
    media += unit ? LocalStreamMessage::keyUnit(cipher) : LocalStreamMessage::chunk(cipher);
  }
  LanServer server(LocalStreamMessage::streamHeader(StreamHeader::build(h, "", "")), media);
  VideoPlayView::setLanStreamPort(server.port());
  link.ready = true;
  VideoPlayView* view = open(lanCamera());
  EXPECT_EQ(view->route(), LiveRoute::kLan);
  ASSERT_TRUE(stepUntil([&] { return view->isStreaming(); }));
  server.releaseMedia();
  ASSERT_TRUE(stepUntil([&] { return view->player()->picturesShown() >= 1; }))
      << "streaming " << view->isStreaming() << " asked " << server.asked() << " route " << int(view->route())
      << " frames " << view->target()->receiver().stats().frames << " malformed " << view->target()->receiver().stats().malformed;
  EXPECT_TRUE(server.asked());
  EXPECT_TRUE(link.signals().empty());
  // No relay keep-alive on the LAN road.
  harness.advance(3.f);
  EXPECT_TRUE(link.signals().empty());
}

TEST_F(LanRoadTest, ARefusedLanStreamFallsBackToTheRelayAtOnce) {
  RefusedPort refused;
  VideoPlayView::setLanStreamPort(refused.port());
  link.ready = true;
  // The refusal can come back before the screen's first frame is over, so
  // the LAN try is seen in the log rather than in the route of the moment.
  testsupport::LogCapture log;
  VideoPlayView* view = open(lanCamera());
  ASSERT_TRUE(stepUntil([&] { return view->route() == LiveRoute::kRelay; }));
  EXPECT_EQ(log.matching({"takes the LAN road"}).size(), 1u);
  harness.steps(3);
  EXPECT_EQ(link.signals(), std::vector<int>{1});
}

TEST_F(LanRoadTest, ASilentLanStreamFallsBackToTheRelayAfterFiveSeconds) {
  LanServer server("");
  VideoPlayView::setLanStreamPort(server.port());
  link.ready = true;
  VideoPlayView* view = open(lanCamera());
  ASSERT_TRUE(stepUntil([&] { return server.asked(); }));
  harness.advance(VideoPlayView::kLanWatchdogSeconds - 0.5f);
  EXPECT_EQ(view->route(), LiveRoute::kLan);
  harness.advance(1.f);
  EXPECT_EQ(view->route(), LiveRoute::kRelay);
  harness.steps(2);
  EXPECT_EQ(link.signals(), std::vector<int>{1});
}

// A PC camera's stream that stops: its server goes quiet with the
// connection open, or closes it. The road is left, the connecting status
// shows, and the route is chosen again: the LAN first, which now answers
// nothing, then the relay.
TEST_F(LanRoadTest, AStoppedLanStreamIsLeftAndTheRoadChosenAgain) {
  CameraStream cam;
  if (cam.clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  t_VideoHeader h = StreamHeader::cameraHeader(96, 64);
  std::string media;
  for (size_t i = 0; i < cam.clip.packets.size(); ++i) {
    auto [unit, cipher] = cam.media(i);
    media += unit ? LocalStreamMessage::keyUnit(cipher) : LocalStreamMessage::chunk(cipher);
  }
  struct Case {
    const char* name;
    bool closes;
    const char* logged;
  } cases[] = {{"goes quiet", false, "nothing from camera 11"}, {"closes", true, "LAN stream of camera 11 ended"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.sent.clear();
    link.ready = true;
    testsupport::LogCapture log;
    LanServer server(LocalStreamMessage::streamHeader(StreamHeader::build(h, "", "")), media);
    VideoPlayView::setLanStreamPort(server.port());
    VideoPlayView* view = open(lanCamera());
    ASSERT_TRUE(stepUntil([&] { return view->isStreaming(); }));
    server.releaseMedia();
    ASSERT_TRUE(stepUntil([&] { return view->player()->picturesShown() >= 1; }));
    if (c.closes) {
      server.closeConnection();
      ASSERT_TRUE(stepUntil([&] { return !view->isStreaming(); }));
    } else {
      // Quiet from the server's last record on: every record it sent has
      // reached the screen first (one still on its way would restart the
      // silence in the middle of the advance).
      ASSERT_TRUE(stepUntil([&] { return view->target()->receiver().stats().frames >= cam.clip.packets.size(); }))
          << "frames " << view->target()->receiver().stats().frames << " of " << cam.clip.packets.size();
      harness.advance(VideoPlayView::kStreamSilenceSeconds + 0.5f);
      EXPECT_FALSE(view->isStreaming());
    }
    EXPECT_EQ(log.matching({c.logged}).size(), 1u);
    EXPECT_EQ(view->route(), LiveRoute::kLan);
    EXPECT_EQ(log.matching({"takes the LAN road"}).size(), 2u);
    EXPECT_NE(SceneHarness::findBelow(view, "delayplaystart"), nullptr);
    // The server takes no second connection: its silence sends the relay.
    harness.advance(VideoPlayView::kLanWatchdogSeconds + 0.5f);
    EXPECT_EQ(view->route(), LiveRoute::kRelay);
    harness.steps(2);
    EXPECT_EQ(link.signals(), std::vector<int>{1});
    harness.run(cocos2d::Scene::create());
  }
}

}  // namespace
