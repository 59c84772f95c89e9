// The relay road end to end on loopback: the real gateway link signed in to
// the stand-in gateway, whose synthetic camera relays its ffmpeg-made clip,
// and the camera screen on top. The screen's start goes out over the link,
// the stand-in streams over the data channel, and the screen's player shows
// one picture after another.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/ByteStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "gateway/GatewayPeer.h"
#include "gateway/PeerJson.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SessionHandlers.h"
#include "gateway/SyntheticCamera.h"
#include "player/VideoPlayView.h"
#include "player/render/VideoPlayer2.h"
#include "EncodedTone.h"
#include "support/Eventually.h"
#include "support/QuickLink.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/texts/LanguageManager.h"

namespace {

using testsupport::eventually;

// The sound device: the test pulls, as the sound card's thread would.
struct PulledSound {
  std::mutex mutex;
  AudioOutput::Pull pull;
  std::vector<uint8_t> heard;
  size_t pullOnce() {
    uint8_t buffer[512];
    std::lock_guard<std::mutex> guard(mutex);
    if (!pull) return 0;
    size_t n = pull(buffer, sizeof buffer);
    heard.insert(heard.end(), buffer, buffer + n);
    return n;
  }
};

class PulledOutput : public AudioOutput {
 public:
  explicit PulledOutput(std::shared_ptr<PulledSound> sound) : sound_(std::move(sound)) {}
  bool open(int, int channels, Pull pull) override {
    std::lock_guard<std::mutex> guard(sound_->mutex);
    sound_->pull = std::move(pull);
    return channels == 1;
  }
  void close() override {
    std::lock_guard<std::mutex> guard(sound_->mutex);
    sound_->pull = nullptr;
  }

 private:
  std::shared_ptr<PulledSound> sound_;
};

constexpr int kWaitMs = 20000;
constexpr int kCameraId = 11;  // a camera of the fixture account, device 901
const std::string kViewerToken = "00112233445566778899aabbccddeeff";

class LiveRelayRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetClientState();
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    mediaKey = gatewaypeer::fromHex(gatewaypeer::text(account, "mediaKey"));
    AccountData::getInstance()->setDeviceKey(mediaKey);

    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 60000;
    peer = std::make_unique<gatewaypeer::GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    relay = std::make_unique<gatewaypeer::RelayHandlers>(*peer, account["cameras"]);
    relay->install();
    camera = std::make_unique<gatewaypeer::SyntheticCamera>(*peer, mediaKey);
    std::string clip = state.path() + "/clip.ts";
    if (!gatewaypeer::SyntheticCamera::makeClip(clip)) GTEST_SKIP() << "ffmpeg cannot make the camera's clip";
    ASSERT_TRUE(camera->load(clip));
    ASSERT_TRUE(camera->start());
    relay->setSyntheticCamera(camera.get());

    viewerAddr = peer->assignAddrId();
    testsupport::pointSessionAt({peer->port(), peer->publicKeyPem(), viewerAddr, kViewerToken, 42, 1});
    LinuxNetMgr::Options options = testsupport::quickLinkOptions();
    viewer = std::make_unique<LinuxNetMgr>(options);
    viewer->Start();
    port = std::make_unique<LinuxNetLinkPort>(viewer.get());
    GatewayLinkPort::install(port.get());
    VideoPlayView::setAudioOutputFactory([this] { return std::make_unique<PulledOutput>(sound); });
  }
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    VideoPlayView::setAudioOutputFactory(nullptr);
    GatewayLinkPort::install(nullptr);
    viewer.reset();
    if (camera) camera->stop();
    peer.reset();
    LanguageManager::destroyInstance();
  }

  // The viewer's session is bound on its connection, so its data channel
  // can join it.
  void signIn() {
    int id = 0;
    ASSERT_TRUE(eventually([&] {
      for (const auto& c : peer->connections()) {
        if (c.addrId == viewerAddr && !c.dataChannel) id = c.id;
      }
      return id != 0 && viewer->GetConnectState() == CONNECT_OK;
    }, kWaitMs));
    std::string socketId = peer->bindSession(id, 42, kViewerToken);
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  }
  bool stepUntil(const std::function<bool()>& condition) {
    return eventually([&] {
      harness.step();
      return condition();
    }, kWaitMs);
  }

  testsupport::TempDir state;
  testsupport::SceneHarness harness;
  std::string mediaKey;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay;
  std::unique_ptr<gatewaypeer::SyntheticCamera> camera;
  int viewerAddr = 0;
  std::unique_ptr<LinuxNetMgr> viewer;
  std::unique_ptr<LinuxNetLinkPort> port;
  std::shared_ptr<PulledSound> sound = std::make_shared<PulledSound>();
};

TEST_F(LiveRelayRoadTest, ATappedCameraShowsTheRelayedClipMoving) {
  signIn();
  CameraInfo info;
  info.id = kCameraId;
  info.type = 1;
  info.name = "Porch";
  info.addr_id = 901;
  info.parameters = R"({"serial_number":"MODEL-0001","is_live":1})";
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), info, false, 0, false);
  harness.runNode(view);
  ASSERT_EQ(view->route(), LiveRoute::kRelay);
  ASSERT_TRUE(stepUntil([&] { return view->isStreaming(); }))
      << "relay phase " << int(view->relay().phase()) << " channel ready " << viewer->isDataChannelReady()
      << " sessions " << camera->sessions() << " sent " << camera->framesSent();
  EXPECT_EQ(camera->sessions(), 1u);
  ASSERT_TRUE(stepUntil([&] { return view->player()->picturesShown() >= 1; }));
  uint64_t first = view->player()->picturesShown();
  ASSERT_TRUE(stepUntil([&] { return view->player()->picturesShown() >= first + 10; }));
  auto stats = view->target()->receiver().stats();
  EXPECT_EQ(stats.malformed, 0u);
  EXPECT_EQ(stats.resyncs, 0u);

  // The screen opens with the sound off; once on, the clip's tone plays.
  EXPECT_FALSE(view->soundOn());
  EXPECT_EQ(sound->pullOnce(), 0u);
  ASSERT_TRUE(harness.tap(harness.findAnywhere("sound")));
  EXPECT_TRUE(view->soundOn());
  ASSERT_TRUE(stepUntil([&] {
    sound->pullOnce();
    return sound->heard.size() >= 16000;  // a second of 8 kHz mono
  }));
  // 440 Hz: about 880 sign changes a second.
  EXPECT_NEAR(zeroCrossingsPerSecond(sound->heard, 8000), 880, 80);

  // Leaving stops the camera's relay for this viewer.
  harness.run(cocos2d::Scene::create());
  EXPECT_TRUE(eventually([&] { return camera->sessions() == 0; }, kWaitMs));
}

}  // namespace
