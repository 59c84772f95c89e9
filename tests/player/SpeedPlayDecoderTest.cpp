#include <gtest/gtest.h>

#include "EncodedClip.h"
#include "player/render/SpeedPlayDecoder.h"
#include "support/Eventually.h"

namespace {

std::shared_ptr<const PushStreamInfo> describe(const EncodedClip& clip) {
  auto info = std::make_shared<PushStreamInfo>();
  info->videoCodec = AV_CODEC_ID_H264;
  info->width = clip.width;
  info->height = clip.height;
  return info;
}

class SpeedPlayDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frames_ = std::make_shared<FrameQueue>();
    // Recorded timelapse feed: no live rebasing, no gap refusals.
    frames_->setModes(false, true);
    pictures_ = std::make_shared<NewestPicture>();
    ASSERT_TRUE(player_.start(frames_, pictures_));
  }
  bool decodedAtLeast(uint64_t n) {
    return testsupport::eventually([&] { return player_.decoded() >= n; }, 10000);
  }

  std::shared_ptr<FrameQueue> frames_;
  std::shared_ptr<NewestPicture> pictures_;
  SpeedPlayDecoder player_;
};

}  // namespace

// Timelapse steps are key frames from seconds apart: each one decodes on
// its own into the picture, and sound in the feed is passed over.
TEST_F(SpeedPlayDecoderTest, EachKeyFrameBecomesThePictureAndSoundIsDropped) {
  EncodedClip clip = encodeClip(64, 48, 6, 1);
  if (clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  player_.publish(describe(clip));
  player_.resume();
  MediaFrame sound;
  sound.flags = MediaFrame::kAudio;
  sound.data.assign(32, 0x55);
  for (size_t i = 0; i < clip.packets.size(); ++i) {
    ASSERT_EQ(frames_->push(keyFrame(clip.packets[i].get(), static_cast<uint32_t>(i * 10000))),
              FrameQueue::PushResult::kQueued);
    frames_->push(MediaFrame(sound));
  }
  ASSERT_TRUE(decodedAtLeast(clip.packets.size()));
  FramePtr last = pictures_->take();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(pictureIndexFromLuma(last->data[0][0]), 5);
  EXPECT_EQ(player_.decoded(), clip.packets.size());
}

// A preview is one key frame of a stream with B frames: the decoder would
// hold it back for reordering, so it is drained.
TEST_F(SpeedPlayDecoderTest, ASingleKeyFrameOfAStreamWithBFramesGivesItsPicture) {
  EncodedClip clip = encodeClip(64, 48, 12, 12, 2);
  if (clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  player_.publish(describe(clip));
  player_.resume();
  frames_->push(keyFrame(clip.packets[0].get(), 0));
  ASSERT_TRUE(decodedAtLeast(1));
  FramePtr shown = pictures_->take();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(pictureIndexFromLuma(shown->data[0][0]), 0);
  // The next preview decodes as well: the drain left the decoder usable.
  frames_->push(keyFrame(clip.packets[0].get(), 5000));
  EXPECT_TRUE(decodedAtLeast(2));
}

// Nothing is decoded before a run is wanted with a description; a pause
// ends the run and the next resume decodes with the description published
// since (another picture size).
TEST_F(SpeedPlayDecoderTest, RunsStartOnResumeEndOnPauseAndTakeTheNewestDescription) {
  EncodedClip small = encodeClip(64, 48, 2, 1);
  EncodedClip large = encodeClip(128, 96, 2, 1);
  if (small.packets.empty() || large.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  player_.resume();  // no description yet: the thread waits
  player_.pause();
  player_.publish(describe(small));
  frames_->push(keyFrame(small.packets[0].get(), 0));
  player_.resume();
  ASSERT_TRUE(decodedAtLeast(1));
  EXPECT_EQ(player_.runs(), 1u);
  EXPECT_EQ(pictures_->take()->width, 64);
  player_.pause();
  ASSERT_TRUE(testsupport::eventually([&] { return !player_.running(); }, 10000));
  player_.publish(describe(large));
  player_.resume();
  frames_->push(keyFrame(large.packets[0].get(), 10000));
  ASSERT_TRUE(decodedAtLeast(2));
  EXPECT_EQ(pictures_->take()->width, 128);
  EXPECT_EQ(player_.runs(), 2u);
}

// A description no decoder takes starts nothing and the player still
// stops at once.
TEST_F(SpeedPlayDecoderTest, AnUndecodableDescriptionDecodesNothingAndStops) {
  auto info = std::make_shared<PushStreamInfo>();
  info->videoCodec = AV_CODEC_ID_MPEG4;
  player_.publish(info);
  player_.resume();
  MediaFrame f;
  f.flags = MediaFrame::kKey;
  f.data.assign(100, 0);
  frames_->push(std::move(f));
  player_.stop();
  EXPECT_EQ(player_.decoded(), 0u);
  EXPECT_EQ(player_.runs(), 0u);
}
