// Our viewer talking to our camera: the video screen's talk button sends
// what its microphone hears as talk-back frames (80); those very frames,
// handed to this PC's camera screen through the event bus, come out of the
// camera's speaker (the file-backed device), sample for sample.
#include <gtest/gtest.h>

#include <json/value.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SyntheticVideoSource.h"
#include "WaveIn.h"
#include "WaveOutPlayer.h"
#include "core/FakeGatewayLink.h"
#include "core/base/AppValues.h"
#include "core/base/GlobalValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/CameraData.h"
#include "core/session/ServerChangeMgr.h"
#include "devicehost/CameraMain.h"
#include "devicehost/HubContral.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/capture/CameraControllerInternal.h"
#include "player/VideoPlayView.h"
#include "player/live/Microphone.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"

namespace {

// Both sides run in one process and differ only by address: 950 is the target the viewer's frames
// must carry, while 1000 is the session's own address and later the sender of the frames handed to
// the camera.
constexpr int kCamera = 41;
constexpr int kCameraAddr = 950;
constexpr int kViewerAddr = 1000;

// Half a second of a 440 Hz tone, little-endian 16-bit.
std::string spokenTone() {
  // 4000 samples at 8000 a second give 8000 bytes. For n = 1 the sine is about 0.3387, so the
  // sample is 2709, or 0x0A95, and the bytes are 95 then 0A. Both the microphone and the final
  // comparison call this, so its output must be the same each time.
  std::string pcm;
  for (int n = 0; n < 4000; ++n) {
    auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * n / 8000.0));
    pcm.push_back(static_cast<char>(s & 0xff));
    // The mask after the shift keeps the high byte of a negative sample as its two's complement
    // bits.
    pcm.push_back(static_cast<char>((s >> 8) & 0xff));
  }
  return pcm;
}

// The viewer's microphone: hands the whole tone over as it starts.
class SpeakingMicrophone : public Microphone {
 public:
  // Calls data before returning, so the whole tone is delivered inside the tap that turns talk on.
  // The bytes belong to a local string and are valid only during that call.
  bool start(Data data) override {
    const std::string pcm = spokenTone();
    data(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size());
    return true;
  }
  void stop() override {}
};

// Runs the two ends one after the other over the same singletons: viewerTalks() records what the
// viewer sends, then openCamera() builds the receiver. The static hooks, factory, port and output
// file outlive a fixture, so TearDown has to put them back.
class ViewerTalksToCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetScreenState();
    abm::EventCustonListenerManager::getInstance()->scheduleDelivery();
    writablePath = home.path() + "/";
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = kViewerAddr; });
    HubContral::setServerPort(0);
    VideoPlayView::setMicrophoneFactory([] { return std::make_unique<SpeakingMicrophone>(); });
    // The camera's own microphone stays silent: only the viewer's voice plays.
    WaveIn::Source none;
    none.kind = WaveIn::Source::kNone;
    WaveIn::getInstance()->setSource(none);
    // The speaker writes to this file in the temporary home, and played() reads it back for the
    // comparison.
    WaveOutPlayer::getInstance()->setOutputFile(home.file("played.pcm"));
  }
  void TearDown() override {
    // The empty scene replaces the last screen first, so the hooks and the factory are withdrawn
    // only after the screen built with them has left.
    harness.run(cocos2d::Scene::create());
    harness.step();
    CameraMain::setHooks({});
    HubContral::setServerPort(18080);
    VideoPlayView::setMicrophoneFactory(nullptr);
    WaveOutPlayer::getInstance()->setOutputFile("");
  }

  // The viewer's side: a PC camera's live screen, talk on and off again.
  std::vector<std::string> viewerTalks() {
    // Taps the same button twice, on then off, and returns the sound bodies in the order they were
    // sent. The step between the taps gives the screen one frame while talk is on.
    CameraInfo camera;
    camera.id = kCamera;
    camera.type = 1;
    camera.name = "Desk";
    camera.addr_id = kCameraAddr;
    camera.parameters = R"({"is_live":1,"has_audio":1,"serial_number":"K52-0001","cameraVideoSizes":"1280x720"})";
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), camera, false, 0, false);
    harness.runNode(view);
    EXPECT_TRUE(harness.tap(harness.findAnywhere("mic")));
    EXPECT_TRUE(view->talkOn());
    harness.step();
    EXPECT_TRUE(harness.tap(harness.findAnywhere("mic")));
    EXPECT_FALSE(view->talkOn());
    std::vector<std::string> bodies;
    for (const SentFrame& f : link.sentFrames()) {
      // Other commands and other targets are skipped, so a talk frame sent to a wrong address
      // shows up as a missing body.
      if (f.cmd == FRAME_CMD_PLAYER_SOUND && f.target == kCameraAddr) bodies.push_back(f.body);
    }
    // Takes the viewer's screen down before the camera's screen opens in the same process.
    harness.run(cocos2d::Scene::create());
    harness.step();
    return bodies;
  }

  // The camera's side: this PC's camera screen, live with sound, capturing
  // the synthetic picture.
  void openCamera() {
    // The camera record has to be stored before the scene is created. It uses the same id as the
    // viewer's camera, so both ends speak of camera 41.
    Json::Value record;
    record["id"] = kCamera;
    record["username"] = "cam";
    record["password"] = "secret";
    record["parameters"] =
        R"({"is_live":1,"has_audio":1,"use_back_camera":1,"video_bandwidth":1,"back_video_size":"160:120"})";
    AccountData::getInstance()->getCameraData()->updateCameraInfo(jsonToString(record));
    CameraMain::Hooks hooks;
    hooks.makeController = [](CameraPlayer* preview) -> CameraController* {
      CameraControllerImpl::Options options;
      options.source = std::make_unique<SyntheticVideoSource>();
      // Both sinks drop their data: the capture only has to run, and what it produces is not
      // checked.
      options.videoSink = [](const uint8_t*, size_t) {};
      options.audioSink = [](const uint8_t*, size_t) {};
      return new CameraControllerInternal(preview, std::move(options));
    };
    CameraMain::setHooks(hooks);
    harness.run(CameraMain::createScene());
    harness.step();
  }

  std::string played() { return testsupport::readFile(home.file("played.pcm")); }

  testsupport::WritableHome home;
  testsupport::SceneHarness harness;
  FakeGatewayLink link;
};

TEST_F(ViewerTalksToCamera, TheViewersVoiceComesOutOfTheCamerasSpeaker) {
  std::vector<std::string> bodies = viewerTalks();
  // At least one body of sound and the closing body are needed; with fewer, the loop below would
  // test nothing.
  ASSERT_GE(bodies.size(), 2u);
  // Switching talk off sends a body of the single byte 2, which carries no sound.
  EXPECT_EQ(bodies.back(), std::string(1, '\x02'));

  openCamera();
  auto* screen = harness.findAs<CameraMain>("CameraMain");
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->controller(), nullptr);
  ASSERT_TRUE(screen->controller()->isRunning());
  AudioController* audio = screen->controller()->getAudioController();
  ASSERT_NE(audio, nullptr);
  // Stops before the last body, which ends the talk. Writing i + 1 < size() also avoids the
  // unsigned wrap that size() - 1 would give on an empty list.
  for (size_t i = 0; i + 1 < bodies.size(); ++i) {
    testsupport::deliverFrame(harness, kViewerAddr, FRAME_CMD_PLAYER_SOUND, FRAME_CMD_REQ, bodies[i]);
    EXPECT_EQ(audio->getTalkState(), 1) << "body " << i;
  }
  const std::string spoken = spokenTone();
  // Playback reaches the file some time after delivery, so the test polls. The wait ends at 8000
  // bytes or more, and the equality check after it then rejects extra or changed bytes.
  ASSERT_TRUE(testsupport::eventually([&] { return played().size() >= spoken.size(); }))
      << played().size() << " of " << spoken.size() << " bytes played";
  EXPECT_EQ(played(), spoken);
  // The closing body goes in only after the sound has been compared, so ending the talk cannot cut
  // the playback short.
  testsupport::deliverFrame(harness, kViewerAddr, FRAME_CMD_PLAYER_SOUND, FRAME_CMD_REQ, bodies.back());
  EXPECT_EQ(audio->getTalkState(), 2);
}

}  // namespace
