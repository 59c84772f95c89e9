/*
 * Drives the live video widget on a headless scene and judges it by what is really drawn. The
 * fixture encodes a short clip whose pictures can be told apart by their grey level, feeds its
 * packets into a queue shared with the player, and reads the picture index back from a screenshot
 * pixel. Pictures appear only while the scene is stepped, so the tests step and look again until
 * the expected index turns up. The scale and colour choices are checked separately as plain
 * functions, without a scene.
 */
#include "player/render/VideoPlayer2.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "EncodedClip.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"

namespace {

using testsupport::SceneHarness;

TEST(VideoPlayer2, FitsPicturesKeepingTheirShape) {
  struct Case {
    cocos2d::Size picture, area;
    float scale;
  };
  // The smaller of the two side ratios wins, so the picture never overflows the area: 640x360 in
  // 1000x720 gives 1000/640 = 1.5625 rather than 720/360 = 2. A picture with a zero side gets
  // scale 1 instead of a division by zero.
  const Case cases[] = {
      {{640, 360}, {1280, 720}, 2.0f},
      {{640, 360}, {1000, 720}, 1.5625f},
      {{360, 640}, {1280, 720}, 1.125f},
      {{0, 360}, {1280, 720}, 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(VideoPlayer2::fitScale(c.picture, c.area), c.scale)
        << c.picture.width << "x" << c.picture.height << " in " << c.area.width << "x" << c.area.height;
  }
}

struct PlayerScreen : ::testing::Test {
  void SetUp() override {
    clip = encodeClip(96, 64, 30, 10);
    // Skipping here leaves the player null, which is fine because the test body does not run after
    // a skip in SetUp.
    if (clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
    info.videoCodec = AV_CODEC_ID_H264;
    info.width = clip.width;
    info.height = clip.height;
    frames->setModes(true, false);
    CameraInfo camera;
    camera.id = 7;
    player = VideoPlayer2::create(camera);
    player->setContentSize(cocos2d::Size(480, 320));
    auto* root = cocos2d::Node::create();
    player->setPosition(cocos2d::Vec2(320, 426));
    root->addChild(player);
    harness.runNode(root);
  }
  void push(size_t from, size_t to) {
    // The range is half open: push(0, 3) queues pictures 0, 1 and 2 with times 0, 40 and 80.
    for (size_t i = from; i < to; ++i) frames->push(videoFrame(clip.packets[i].get(), uint32_t(40 * i)));
  }
  // The picture index the drawn scene shows at a point given as shares of
  // its size (-1: none).
  int shownIndex(float xShare = 0.5f, float yShare = 0.5f) {
    cocos2d::Image image;
    if (!harness.screenshot(&image)) return -1;
    const int x = int(image.getWidth() * xShare), y = int(image.getHeight() * yShare);
    // Four bytes per pixel, rows one after another. Both shares must stay below 1, or the offset
    // leaves the image.
    const unsigned char* px = image.getData() + (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    // Grey from limited-range luma: R = (Y - 16) * 255 / 219.
    int luma = (px[0] * 219 + 127) / 255 + 16;
    return pictureIndexFromLuma(static_cast<uint8_t>(luma));
  }

  SceneHarness harness;
  EncodedClip clip;
  PushStreamInfo info;
  std::shared_ptr<FrameQueue> frames = std::make_shared<FrameQueue>();
  // Kept alive by the scene, not by the fixture; a test that replaces the scene has to retain it
  // first.
  VideoPlayer2* player = nullptr;
};

TEST_F(PlayerScreen, ShowsConnectingThenMovingPictures) {
  ASSERT_NE(player->getChildByTag(VideoPlayer2::kConnectingLabelTag), nullptr);
  ASSERT_TRUE(player->startPush(info, frames, true));
  push(0, 3);
  EXPECT_TRUE(testsupport::eventually([&] {
    harness.step();
    return player->firstPictureShown() && shownIndex() == 2;
  }));
  EXPECT_EQ(player->getChildByTag(VideoPlayer2::kConnectingLabelTag), nullptr);
  push(3, 9);
  EXPECT_TRUE(testsupport::eventually([&] {
    harness.step();
    return shownIndex() == 8;
  }));
  // Pictures 2 and 8 were both seen, so two is the sure minimum; the ones between may be skipped
  // without failing the test.
  EXPECT_GE(player->picturesShown(), 2u);
}

TEST_F(PlayerScreen, AbortRemovesTheLabelAndStops) {
  ASSERT_TRUE(player->startPush(info, frames, true));
  player->abortPlay();
  harness.step();
  EXPECT_TRUE(player->isStopped());
  EXPECT_EQ(player->getChildByTag(VideoPlayer2::kConnectingLabelTag), nullptr);
}

TEST_F(PlayerScreen, AStreamItCannotDecodeLeavesItStopped) {
  info.videoCodec = AV_CODEC_ID_MPEG4;
  EXPECT_FALSE(player->startPush(info, frames, true));
  harness.step();
  EXPECT_TRUE(player->isStopped());
  EXPECT_EQ(player->getChildByTag(VideoPlayer2::kConnectingLabelTag), nullptr);
}

// Leaving the screen joins the decoding threads at once: nothing pops the
// screen's queue afterwards.
TEST_F(PlayerScreen, LeavingStopsPlayback) {
  ASSERT_TRUE(player->startPush(info, frames, true));
  push(0, 3);
  // Replacing the scene drops its reference, so this one keeps the player valid for the checks
  // that follow.
  player->retain();
  harness.runNode(cocos2d::Node::create());
  EXPECT_TRUE(player->isStopped());
  // Some of the first three packets may still be queued, so the check compares growth: exactly
  // three more means nobody is popping.
  const size_t before = frames->size();
  push(3, 6);
  EXPECT_EQ(frames->size(), before + 3);
  player->release();
}

// Two screens playing at once (the second opened while the first is still
// going) each show only their own camera's pictures.
TEST_F(PlayerScreen, TwoPlayersNeverCrossPictures) {
  CameraInfo other;
  other.id = 8;
  auto* second = VideoPlayer2::create(other);
  second->setContentSize(cocos2d::Size(200, 200));
  second->setPosition(cocos2d::Vec2(320, 150));
  player->setContentSize(cocos2d::Size(200, 200));
  player->setPosition(cocos2d::Vec2(320, 700));
  player->getParent()->addChild(second);
  auto otherFrames = std::make_shared<FrameQueue>();
  otherFrames->setModes(true, false);
  ASSERT_TRUE(player->startPush(info, frames, true));
  ASSERT_TRUE(second->startPush(info, otherFrames, true));
  push(0, 3);
  // This queue never receives packets 0 to 19, so decoding must be able to begin at packet 20.
  // Indexes 20 to 25 also cannot be confused with the first player's 0 to 4.
  for (size_t i = 20; i < 26; ++i) otherFrames->push(videoFrame(clip.packets[i].get(), uint32_t(40 * i)));
  // Screen rows run top down: the first player sits near the top.
  const float firstRow = 1.f - 700.f / 853, secondRow = 1.f - 150.f / 853;
  // The shares come to about 0.18 and 0.82 of the height, one inside each widget.
  EXPECT_TRUE(testsupport::eventually([&] {
    harness.step();
    return shownIndex(0.5f, firstRow) == 2 && shownIndex(0.5f, secondRow) == 25;
  }));
  second->stop();
  push(3, 5);
  EXPECT_TRUE(testsupport::eventually([&] {
    harness.step();
    return shownIndex(0.5f, firstRow) == 4;
  }));
  // Stopping keeps the last picture on screen, and the other player's new pictures do not replace
  // it.
  EXPECT_EQ(shownIndex(0.5f, secondRow), 25);
}

}  // namespace

namespace {

TEST(VideoPlayer2, ColoursAreChosenByTheFramesRangeAndMatrix) {
  struct Case {
    AVPixelFormat format;
    AVColorRange range;
    AVColorSpace space;
    cocos2d::Texture2D::YUVColour colour;
  };
  using C = cocos2d::Texture2D::YUVColour;
  // Full range is settled first, by the range field or by the YUVJ format alone, and gives
  // BT601Full even when the matrix says BT709. In limited range only BT709 selects its own matrix;
  // the other matrices listed, unspecified included, fall to BT601.
  const Case cases[] = {
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, C::BT601Limited},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT470BG, C::BT601Limited},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709, C::BT709Limited},
      {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_UNSPECIFIED, C::BT601Full},
      {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED, C::BT601Full},
      {AV_PIX_FMT_NV12, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709, C::BT601Full},
      {AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG, AVCOL_SPC_SMPTE170M, C::BT601Limited},
  };
  for (const Case& c : cases) {
    AVFrame frame{};
    frame.format = c.format;
    frame.color_range = c.range;
    frame.colorspace = c.space;
    EXPECT_EQ(VideoPlayer2::yuvColourOf(&frame), c.colour) << av_get_pix_fmt_name(c.format) << " " << c.range << " "
                                                           << c.space;
  }
}

}  // namespace
