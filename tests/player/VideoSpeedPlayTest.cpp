// The recorded-footage player's widget on a headless scene: when it draws,
// how it fits and turns the picture, and whom it tells.
#include "player/render/VideoSpeedPlay.h"

#include <gtest/gtest.h>

#include "EncodedClip.h"
#include "renderer/Renderer.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"

namespace {

using testsupport::SceneHarness;

struct SpeedPlayScreen : ::testing::Test {
  void SetUp() override {
    clip = encodeClip(96, 64, 4, 1);
    if (clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
    frames->setModes(false, true);
    CameraInfo camera;
    camera.id = 7;
    player = VideoSpeedPlay::create(camera);
    ASSERT_NE(player, nullptr);
    player->setContentSize(cocos2d::Size(480, 320));
    player->setPosition(cocos2d::Vec2(320, 426));
    player->setFirstPictureCallback([this] { ++firstPictures; });
    auto* root = cocos2d::Node::create();
    root->addChild(player);
    harness.runNode(root);
    ASSERT_TRUE(player->start(frames));
    auto info = std::make_shared<PushStreamInfo>();
    info->videoCodec = AV_CODEC_ID_H264;
    info->width = clip.width;
    info->height = clip.height;
    player->publish(info);
  }
  void push(size_t i) {
    frames->resetTimeBases();
    frames->push(keyFrame(clip.packets[i].get(), static_cast<uint32_t>(i * 10000)));
  }
  bool shownAtLeast(uint64_t n) {
    return testsupport::eventually([&] {
      harness.step();
      return player->picturesShown() >= n;
    });
  }

  SceneHarness harness;
  EncodedClip clip;
  std::shared_ptr<FrameQueue> frames = std::make_shared<FrameQueue>();
  VideoSpeedPlay* player = nullptr;
  int firstPictures = 0;
};

}  // namespace

// Nothing is decoded or drawn before the playback is resumed (entering the
// scene resumes only the node); the first picture is told
// once (the screen hides the live picture then) and fills the widget
// keeping its shape; later pictures are drawn without telling again.
TEST_F(SpeedPlayScreen, DrawsOnlyAfterResumeFitsThePictureAndTellsTheFirstOnce) {
  push(0);
  harness.steps(10);
  EXPECT_EQ(player->picturesShown(), 0u);
  EXPECT_EQ(player->pictureSprite(), nullptr);
  EXPECT_NE(player->getChildByTag(VideoSpeedPlay::kLabelTag), nullptr);
  player->resumePlayback();
  ASSERT_TRUE(shownAtLeast(1));
  EXPECT_EQ(firstPictures, 1);
  EXPECT_EQ(player->getChildByTag(VideoSpeedPlay::kLabelTag), nullptr);
  cocos2d::Sprite* sprite = player->pictureSprite();
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(sprite->isVisible());
  EXPECT_FLOAT_EQ(sprite->getScale(), 5.f);  // 96x64 into 480x320
  EXPECT_EQ(sprite->getPosition(), cocos2d::Vec2(240, 160));
  push(1);
  ASSERT_TRUE(shownAtLeast(2));
  EXPECT_EQ(firstPictures, 1);
  player->setRotated(true);
  EXPECT_FLOAT_EQ(player->pictureSprite()->getRotation(), 180.f);
  // A new size of the widget: the picture is fitted again.
  player->setContentSize(cocos2d::Size(192, 320));
  player->fitPicture(false);
  EXPECT_FLOAT_EQ(player->pictureSprite()->getScale(), 2.f);
}

// A pause keeps the picture on screen and draws nothing new (not even the
// same picture again); leaving the
// scene ends the decoder's thread.
TEST_F(SpeedPlayScreen, PauseKeepsThePictureAndLeavingEndsTheThread) {
  player->resumePlayback();
  push(0);
  ASSERT_TRUE(shownAtLeast(1));
  player->pausePlayback();
  push(1);
  harness.step();
  // Paused, the frame stays as drawn: nothing marks it changed.
  const uint64_t paused = cocos2d::Renderer::revision();
  harness.steps(10);
  EXPECT_EQ(cocos2d::Renderer::revision(), paused);
  EXPECT_EQ(player->picturesShown(), 1u);
  ASSERT_NE(player->pictureSprite(), nullptr);
  EXPECT_TRUE(player->pictureSprite()->isVisible());
  player->retain();
  player->removeFromParent();
  EXPECT_FALSE(player->decoder().running());
  player->release();
}
