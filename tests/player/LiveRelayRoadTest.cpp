// The relay road end to end on loopback: the real gateway link signed in to
// the stand-in gateway, whose synthetic camera relays its ffmpeg-made clip,
// and the camera screen on top. The screen's start goes out over the link,
// the stand-in streams over the data channel, and the screen's player shows
// one picture after another.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/ByteStrings.h"
#include "core/base/UserFolders.h"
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
#include "player/PlayerFixture.h"
#include "player/VideoPlayView.h"
#include "player/render/VideoPlayer2.h"
#include "EncodedTone.h"
#include "support/Eventually.h"
#include "support/QuickLink.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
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

constexpr int kCameraId = 11;  // a camera of the fixture account, device 901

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

// The videos folder the desktop would name, here a test folder.
class FixedFolders : public UserFolders {
 public:
  explicit FixedFolders(std::string folder) : folder_(std::move(folder)) {}
  std::string videos() override { return folder_; }

 private:
  std::string folder_;
};

// Every text of a pop-up, so a test reads what the user reads.
std::string textsOf(const cocos2d::Node* node) {
  std::string all;
  if (auto* text = dynamic_cast<const cocos2d::ui::Text*>(node)) all += text->getString() + "\n";
  for (const cocos2d::Node* child : node->getChildren()) all += textsOf(child);
  return all;
}

double probedSeconds(const std::string& path, std::string* streams) {
  std::string out;
  if (testsupport::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &out) != 0) {
    return -1;
  }
  testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' | tr '\\n' ' '",
                          streams);
  return std::atof(out.c_str());
}

class LiveRelaySaveTest : public LiveRelayRoadTest {
 protected:
  void SetUp() override {
    // The window the pop-ups are laid out for.
    designSize = cocos2d::Size(640, 853);
    screenWidth = 640;
    screenHeight = 853;
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    LiveRelayRoadTest::SetUp();
  }
  void TearDown() override {
    UserFolders::install(nullptr);
    LiveRelayRoadTest::TearDown();
  }
  PopListView* dialog() { return harness.findAs<PopListView>(PopListView::kNodeName); }
  // Taps a button of the open pop-up.
  void answer(bool ok) {
    harness.steps(2);  // the pop-up takes its place on its first frame
    PopListView* pop = dialog();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(harness.tap(ok ? pop->okButton : pop->cancelButton));
    // Gone, or replaced by what the answer tells (made while it still
    // lived, so never at its address).
    ASSERT_TRUE(stepUntil([&] { return dialog() != pop; }));
  }
  VideoPlayView* openStreaming() {
    CameraInfo info;
    info.id = kCameraId;
    info.type = 1;
    info.name = "Porch/../side";
    info.addr_id = 901;
    info.parameters = R"({"serial_number":"MODEL-0001","is_live":1})";
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), info, false, 0, false);
    harness.runNode(view);
    EXPECT_TRUE(stepUntil([&] { return view->isStreaming() && view->player()->picturesShown() >= 1; }));
    return view;
  }
  // Steps the screen for the given wall time while the camera streams.
  void watchFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    eventually([&] {
      harness.step();
      return std::chrono::steady_clock::now() >= until;
    }, static_cast<int>(span.count()) + kWaitMs);
  }
};

// OK starts saving what plays; a second tap ends the file, which the user
// is told about and any player reads for as long as it was saved. Cancel
// only closes the question.
TEST_F(LiveRelaySaveTest, TheRecordButtonSavesTheLivePictureAndSoundUntilTappedAgain) {
  const std::string videos = state.file("home/Videos");
  UserFolders::install(std::make_unique<FixedFolders>(videos));
  signIn();
  VideoPlayView* view = openStreaming();
  ASSERT_NE(view, nullptr);

  ASSERT_TRUE(harness.tap(harness.findAnywhere("record")));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_NE(textsOf(dialog()).find("Start to save the playing video to your device's album."), std::string::npos)
      << textsOf(dialog());
  ASSERT_NO_FATAL_FAILURE(answer(false));
  EXPECT_FALSE(view->isSaving());
  struct stat st;
  EXPECT_NE(stat(videos.c_str(), &st), 0) << "Cancel made the folder";

  ASSERT_TRUE(harness.tap(harness.findAnywhere("record")));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(answer(true));
  ASSERT_TRUE(view->isSaving());
  watchFor(std::chrono::milliseconds(4000));
  ASSERT_TRUE(harness.tap(harness.findAnywhere("record")));
  const double watched = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(stepUntil([&] { return !view->isSaving(); }));
  EXPECT_TRUE(view->isStreaming()) << "saving ended the picture";

  ASSERT_NE(dialog(), nullptr) << "the user was not told where the video went";
  const std::string told = textsOf(dialog());
  const std::string name = VideoPlayView::savedVideoName("Porch/../side", 0);
  EXPECT_NE(told.find(videos + "/Porch .. side "), std::string::npos) << told;
  ASSERT_NO_FATAL_FAILURE(answer(true));
  std::string listing;
  testsupport::runCommand("ls -A '" + videos + "'", &listing);
  ASSERT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << listing;
  EXPECT_EQ(listing.rfind("Porch .. side ", 0), 0u) << listing;
  std::string path = videos + "/" + listing.substr(0, listing.size() - 1);
  std::string streams;
  const double seconds = probedSeconds(path, &streams);
  // The file starts at the first key frame after OK (the clip has one a
  // second) and ends with the last frame before the second tap.
  EXPECT_GT(seconds, watched - 1.5) << "watched " << watched;
  EXPECT_LT(seconds, watched + 0.5) << "watched " << watched;
  EXPECT_EQ(streams, "h264 aac ");
  EXPECT_EQ(name.rfind("Porch .. side 19", 0), 0u) << name;
}

// Leaving the screen, or live giving way to a recording, ends the file
// cleanly: what was saved is whole and named.
TEST_F(LiveRelaySaveTest, LeavingTheScreenEndsTheFileCleanly) {
  const std::string videos = state.file("Videos");
  UserFolders::install(std::make_unique<FixedFolders>(videos));
  signIn();
  VideoPlayView* view = openStreaming();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(harness.tap(harness.findAnywhere("record")));
  ASSERT_NO_FATAL_FAILURE(answer(true));
  watchFor(std::chrono::milliseconds(2500));
  harness.run(cocos2d::Scene::create());
  std::string listing;
  testsupport::runCommand("ls -A '" + videos + "'", &listing);
  ASSERT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << listing;
  ASSERT_EQ(listing.find(".part"), std::string::npos) << listing;
  std::string streams;
  EXPECT_GT(probedSeconds(videos + "/" + listing.substr(0, listing.size() - 1), &streams), 0.5);
}

// A folder that takes no file: the user is told so, nothing is saved and
// the picture goes on.
TEST_F(LiveRelaySaveTest, AFolderThatTakesNoFileIsToldAtOnce) {
  ASSERT_TRUE(testsupport::writeFile(state.file("taken"), "a file, not a folder"));
  UserFolders::install(std::make_unique<FixedFolders>(state.file("taken/Videos")));
  signIn();
  VideoPlayView* view = openStreaming();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(harness.tap(harness.findAnywhere("record")));
  ASSERT_NO_FATAL_FAILURE(answer(true));
  EXPECT_FALSE(view->isSaving());
  ASSERT_NE(dialog(), nullptr);
  EXPECT_NE(textsOf(dialog()).find("The video could not be saved: " + state.file("taken/Videos") +
                                   " cannot be written to."),
            std::string::npos)
      << textsOf(dialog());
  EXPECT_TRUE(view->isStreaming());
}

}  // namespace
