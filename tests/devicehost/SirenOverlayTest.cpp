// The siren overlay and the camera screen's preview, on a headless scene:
// one overlay at a time, the siren queued in speaker-sized pieces and
// refilled only when the queue runs low, a preview that keeps its
// placeholder while asleep, and a disarm that needs the user's password
// (checked by the stand-in gateway) before the panel is told.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/AccountScreenFixture.h"
#include "cocos2d.h"
#include "core/session/AccountData.h"
#include "devicehost/Alarm.h"
#include "devicehost/AlarmDisarm.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/capture/CameraPlayer.h"
#include "security/SecurityData.h"
#include "support/FakeCameraController.h"
#include "support/SceneHarness.h"
#include "ui/frame/ScreenShape.h"

namespace {

// A camera whose audio controller nothing drains: what is queued stays.
class QuietCamera : public testsupport::FakeCameraController {
 public:
  AudioController* getAudioController() override { return &audio; }
  void playAudioPacket(const std::string& packet, bool isAac) override { audio.pushPacket(packet, isAac); }
  void clearAudioPackets() override { audio.clearAudioPackets(); }
  AudioController audio{1};
};

class SirenOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness.runNode(cocos2d::ui::Layout::create());
    harness.step();  // the scene runs: overlays enter at once
    AccountData::getInstance()->setLocalDeviceController(&camera);
  }
  void TearDown() override {
    Alarm::dismiss();
    AccountData::getInstance()->setLocalDeviceController(nullptr);
  }
  int sirenBytes() {
    return static_cast<int>(cocos2d::FileUtils::getInstance()->getStringFromFile(Alarm::kSirenFile).size());
  }
  testsupport::SceneHarness harness;
  QuietCamera camera;
};

TEST_F(SirenOverlayTest, ShowingTwiceLeavesOneOverlay) {
  Alarm::show();
  Alarm::show();
  EXPECT_EQ(harness.findAll(Alarm::kNodeName).size(), 1u);
  EXPECT_TRUE(Alarm::isSirenSounding());
  Alarm::dismiss();
  EXPECT_TRUE(harness.findAll(Alarm::kNodeName).empty());
  EXPECT_FALSE(Alarm::isSirenSounding());
}

// A siren that comes while the window is landscape (the video screen) and
// stays when the window turns back covers the portrait window, its icon in
// the middle.
TEST_F(SirenOverlayTest, TheOverlayFollowsTheWindowWhenItTurns) {
  ScreenShape::setLandscape(true);
  Alarm::show();
  harness.step();
  cocos2d::Node* overlay = harness.findAnywhere(Alarm::kNodeName);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->getContentSize(), cocos2d::Size(853, 640));
  ScreenShape::setLandscape(false);
  harness.steps(2);
  EXPECT_EQ(overlay->getContentSize(), cocos2d::Size(640, 853));
  const cocos2d::Vec2 icon = testsupport::SceneHarness::centreOf(harness.findAnywhere("icon"));
  EXPECT_NEAR(icon.x, 320, 0.5);
  EXPECT_NEAR(icon.y, 426.5, 0.5);
}

TEST(SirenPieces, FileIsCutIntoSpeakerBuffers) {
  std::vector<std::string> pieces = Alarm::pieces(std::string(5000, 'x'));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 2048u);
  EXPECT_EQ(pieces[1].size(), 2048u);
  EXPECT_EQ(pieces[2].size(), 904u);
  EXPECT_TRUE(Alarm::pieces("").empty());
}

TEST_F(SirenOverlayTest, SirenIsQueuedAgainOnlyBelowFivePackets) {
  const int perFile = (sirenBytes() + 2047) / 2048;
  ASSERT_GE(perFile, 5);  // the project's own siren: two seconds of 8 kHz sound
  Alarm::show();
  harness.steps(2);  // a callback scheduled in a frame first runs in the next
  EXPECT_EQ(camera.audio.getPacketCount(), perFile);
  harness.step();
  EXPECT_EQ(camera.audio.getPacketCount(), perFile);
  camera.audio.clearAudioPackets();
  for (int i = 0; i < 5; ++i) camera.audio.pushPacket("ab", false);
  harness.step();
  EXPECT_EQ(camera.audio.getPacketCount(), 5);
  camera.audio.clearAudioPackets();
  for (int i = 0; i < 4; ++i) camera.audio.pushPacket("ab", false);
  harness.step();
  EXPECT_EQ(camera.audio.getPacketCount(), 4 + perFile);
  // The overlay leaves no siren behind.
  Alarm::dismiss();
  EXPECT_EQ(camera.audio.getPacketCount(), 0);
}

TEST_F(SirenOverlayTest, TouchRemovesTheOverlayAndAsksBeforeDisarming) {
  Alarm::show();
  harness.step();
  cocos2d::Size win = harness.director()->getWinSize();
  harness.tap(cocos2d::Vec2(win.width / 2, win.height / 2));
  harness.step();
  EXPECT_TRUE(harness.findAll(Alarm::kNodeName).empty());
  bool asked = false;
  for (const std::string& text : harness.visibleTexts()) asked = asked || text == "Are your sure to disarm your system?";
  EXPECT_TRUE(asked);
}

TEST_F(SirenOverlayTest, AsleepPreviewKeepsItsPlaceholder) {
  CameraPlayer* preview = CameraPlayer::create();
  ASSERT_NE(preview, nullptr);
  harness.scene()->addChild(preview);
  cocos2d::Texture2D* placeholder = preview->sprite()->getTexture();
  std::string rgba(16 * 8 * 4, '\x7f');
  preview->setSleep(true);
  preview->setFrame(rgba, 16, 8);
  harness.advance(0.2f);
  EXPECT_EQ(preview->sprite()->getTexture(), placeholder);
  EXPECT_EQ(preview->shownFrames(), 0);
  preview->setSleep(false);
  preview->setFrame(rgba, 16, 8);
  preview->setFrame(rgba, 16, 8);  // the newest wins, the older ones are counted
  harness.advance(0.2f);
  EXPECT_EQ(preview->shownFrames(), 1);
  EXPECT_EQ(preview->skippedFrames(), 2);
  EXPECT_NE(preview->sprite()->getTexture(), placeholder);
  preview->setSleep(true);
  EXPECT_EQ(preview->sprite()->getTexture()->getPixelsWide(), placeholder->getPixelsWide());
}

class SirenDisarmTest : public accounttest::AccountScreenTest {
 protected:
  std::vector<std::string> disarms() {
    std::vector<std::string> bodies;
    for (const auto& f : peer->received()) {
      if (f.cmd == 50) bodies.push_back(f.payload);
    }
    return bodies;
  }
};

TEST_F(SirenDisarmTest, DisarmNeedsTheUsersPasswordFirst) {
  AlarmDisarm* disarm = AlarmDisarm::getInstance();
  disarm->verify("wrong one");
  ASSERT_TRUE(waitForRequests(125, 1));
  settle();
  EXPECT_FALSE(disarm->isWaiting());
  EXPECT_TRUE(disarms().empty());
  EXPECT_TRUE(messageHas("The password is invalid!")) << messageShown();
  closeMessage();

  disarm->verify("correct horse");
  ASSERT_TRUE(waitForRequests(125, 2));
  ASSERT_TRUE(tickUntil([&] { return !disarms().empty(); }));
  EXPECT_EQ(disarms(), std::vector<std::string>{"{\"pin\":\"" + SecurityData::panelPin() + "\"}\n"});
}

}  // namespace
