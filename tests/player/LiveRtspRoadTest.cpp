// The RTSP road end to end on loopback: a real RTSP camera (GStreamer's
// server) and the camera screen, which reads the camera's own stream and
// shows its pictures and plays its G.711 sound; an IP camera behind a hub
// takes that road only when its stream answers from here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EncodedTone.h"
#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "player/PlayerFixture.h"
#include "player/VideoPlayView.h"
#include "player/live/UrlStreamReader.h"
#include "player/render/VideoPlayer2.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingLink.h"
#include "support/RtspCameraProcess.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/texts/LanguageManager.h"

namespace {

using testsupport::eventually;

const std::string kCameraUser = "admin";
// Left raw, the @, : and / would be read as separators of the URL. The @ becomes %40, the form the
// log check looks for.
const std::string kCameraPassword = "p@ss:w/rd";  // every character the address must encode

// The sound device: the test pulls, as the sound card's thread would.
struct RtspPulledSound {
  std::mutex mutex;
  AudioOutput::Pull pull;
  int rate = 0;
  std::vector<uint8_t> heard;
  void pullOnce() {
    uint8_t buffer[512];
    // Held while the callback runs: close() takes the same mutex, so it cannot return in the
    // middle of a pull. The callback must not call open() or close() itself, or this thread would
    // deadlock.
    std::lock_guard<std::mutex> guard(mutex);
    // Before open() and after close() there is no callback, and a pull adds nothing.
    if (!pull) return;
    size_t n = pull(buffer, sizeof buffer);
    heard.insert(heard.end(), buffer, buffer + n);
  }
};

// Its state lives in the shared RtspPulledSound, so the test can pull and read what was heard
// without holding the output that the view owns.
class RtspPulledOutput : public AudioOutput {
 public:
  explicit RtspPulledOutput(std::shared_ptr<RtspPulledSound> sound) : sound_(std::move(sound)) {}
  bool open(int sampleRate, int channels, Pull pull) override {
    std::lock_guard<std::mutex> guard(sound_->mutex);
    sound_->pull = std::move(pull);
    sound_->rate = sampleRate;
    // Only mono is accepted. The callback and the rate are stored even when the answer is false.
    return channels == 1;
  }
  void close() override {
    std::lock_guard<std::mutex> guard(sound_->mutex);
    sound_->pull = nullptr;
  }

 private:
  std::shared_ptr<RtspPulledSound> sound_;
};

// A loopback port that accepts connections and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The address still has port 0, so bind() takes a free port and getsockname() reads it back.
    // There is no accept(): the kernel completes the handshake from the backlog, so a client
    // connects and then waits for a reply that never comes.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nobody listens on.
int deadPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Bound but never listened on, then closed: the number comes from the system, and a connection
  // to it is refused at once instead of hanging as with SilentServer.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class LiveRtspRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    designSize = cocos2d::Size(640, 853);
    screenWidth = 640;
    screenHeight = 853;
    leftPartWidth = 320;
    writablePath = home.path() + "/";
    accountIdText = "42";
    // The tests compare status texts with their English wording, so the language is set afresh,
    // whatever an earlier test left in the singleton.
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    abm::EventCustonListenerManager::getInstance()->scheduleDelivery();
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 1000; });
    GatewayLinkPort::install(&link);
    // The factory captures this fixture, and the link above is installed by address, so TearDown
    // must take both out before the members are destroyed.
    VideoPlayView::setAudioOutputFactory([this] { return std::make_unique<RtspPulledOutput>(sound); });
  }
  void TearDown() override {
    // An empty scene replaces the view first, while the link and the sound factory are still
    // installed.
    harness.run(cocos2d::Scene::create());
    VideoPlayView::setAudioOutputFactory(nullptr);
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }

  // The type picks the road: 0 goes straight to RTSP, 2 is a camera behind a hub, which is probed
  // first.
  static CameraInfo ipCamera(int type, int port) {
    CameraInfo c;
    c.id = 31;
    c.type = type;
    c.name = "Gate";
    c.addr_id = 902;
    c.ip_address = "127.0.0.1";
    c.rtsp_port = port;
    c.username = kCameraUser;
    c.password = kCameraPassword;
    c.parameters = R"({"videoAddress":"test","is_live":1})";
    return c;
  }
  VideoPlayView* open(const CameraInfo& c) {
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), c, false, 0, false);
    harness.runNode(view);
    return view;
  }
  // Each try runs one harness step before it checks, so the screen moves on while the test waits.
  // False means kWaitMs ran out.
  bool stepUntil(const std::function<bool()>& condition) {
    return eventually([&] {
      harness.step();
      return condition();
    }, kWaitMs);
  }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  testsupport::RecordingLink link;
  testsupport::RtspCameraProcess camera;
  std::shared_ptr<RtspPulledSound> sound = std::make_shared<RtspPulledSound>();
};

TEST_F(LiveRtspRoadTest, AnIpCameraShowsMovingPicturesWithItsG711Sound) {
  if (!camera.start(kCameraUser, kCameraPassword, "pcmu")) GTEST_SKIP() << "no RTSP server";
  // Capturing starts before the view opens, so lines logged while connecting are checked for the
  // password too.
  testsupport::LogCapture log;
  VideoPlayView* view = open(ipCamera(0, camera.port()));
  EXPECT_EQ(view->route(), LiveRoute::kRtsp);
  ASSERT_TRUE(stepUntil([&] { return view->isStreaming(); })) << view->statusText();
  ASSERT_TRUE(stepUntil([&] { return view->player()->picturesShown() >= 1; }));
  // One picture could be a still. Counting on from here, say from 1 to 11, shows that the stream
  // keeps moving.
  uint64_t first = view->player()->picturesShown();
  ASSERT_TRUE(stepUntil([&] { return view->player()->picturesShown() >= first + 10; }));
  EXPECT_EQ(view->statusText(), "");
  // No relay is asked for on this road.
  EXPECT_TRUE(link.of(83).empty());

  ASSERT_TRUE(harness.tap(harness.findAnywhere("sound")));
  // Samples take two bytes, so a second is 8000 * 2 = 16000 bytes. At 512 bytes at most per pull,
  // that needs 32 passes or more.
  ASSERT_TRUE(stepUntil([&] {
    sound->pullOnce();
    return sound->heard.size() >= 16000;  // a second of 8 kHz mono
  }));
  EXPECT_EQ(sound->rate, 8000);
  // A sine crosses zero twice per cycle, so 880 crossings mean a 440 Hz tone; the tolerance allows
  // 400 to 480 Hz.
  EXPECT_NEAR(zeroCrossingsPerSecond(sound->heard, 8000), 880, 80);

  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("p@ss"), std::string::npos) << line;
    EXPECT_EQ(line.find("p%40ss"), std::string::npos) << line;
  }
}

TEST_F(LiveRtspRoadTest, ACameraSwitchedOffMidStreamLeavesTheStatusText) {
  if (!camera.start(kCameraUser, kCameraPassword, "none")) GTEST_SKIP() << "no RTSP server";
  VideoPlayView* view = open(ipCamera(0, camera.port()));
  // A picture must have been shown before the camera stops, or the test would meet a failed
  // connection instead of a broken stream.
  ASSERT_TRUE(stepUntil([&] { return view->player() && view->player()->picturesShown() >= 1; }));
  camera.stop();
  ASSERT_TRUE(stepUntil([&] { return !view->isStreaming(); }));
  EXPECT_EQ(view->statusText(), "Camera Connect Timeout");
  EXPECT_EQ(view->urlReader(), nullptr);
}

TEST_F(LiveRtspRoadTest, ACameraThatRefusesShowsTheStatusText) {
  VideoPlayView* view = open(ipCamera(0, deadPort()));
  EXPECT_EQ(view->route(), LiveRoute::kRtsp);
  ASSERT_TRUE(stepUntil([&] { return view->statusText() == "Camera Connect Timeout"; }));
  EXPECT_FALSE(view->isStreaming());
}

// A camera behind a hub: its own stream when it answers from here, the
// relay otherwise.
TEST_F(LiveRtspRoadTest, ACameraBehindAHubTakesItsStreamOnlyWhenItAnswers) {
  if (!camera.start(kCameraUser, kCameraPassword, "none")) GTEST_SKIP() << "no RTSP server";
  struct Case {
    int port;
    LiveRoute route;
  };
  const Case cases[] = {{camera.port(), LiveRoute::kRtsp}, {deadPort(), LiveRoute::kRelay}};
  for (const Case& c : cases) {
    link.sent.clear();
    VideoPlayView* view = open(ipCamera(2, c.port));
    // The route is settled only once the probe is over, so it is not read earlier.
    ASSERT_TRUE(stepUntil([&] { return !view->probing(); }));
    EXPECT_EQ(view->route(), c.route) << "port " << c.port;
    if (c.route == LiveRoute::kRtsp) {
      ASSERT_TRUE(stepUntil([&] { return view->player() && view->player()->picturesShown() >= 1; }));
    }
    harness.run(cocos2d::Scene::create());
  }
}

// The road waits for the probe's answer; leaving while the probe waits on a
// camera that never answers interrupts it, and a second screen starts clean.
TEST_F(LiveRtspRoadTest, LeavingDuringAHangingProbeEndsIt) {
  // Lives outside the loop, so both rounds probe the same silent port.
  SilentServer silent;
  for (int round = 0; round < 2; ++round) {
    link.sent.clear();
    VideoPlayView* view = open(ipCamera(2, silent.port()));
    harness.steps(2);
    EXPECT_TRUE(view->probing());
    EXPECT_TRUE(link.of(83).empty()) << "no road before the probe's answer";
    // Leaves while the probe still waits; the second round then has to begin probing again.
    harness.run(cocos2d::Scene::create());
  }
}

}  // namespace
