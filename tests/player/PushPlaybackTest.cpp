#include "player/render/PushPlayback.h"

#include <gtest/gtest.h>

#include <mutex>

#include "EncodedClip.h"
#include "player/render/PushPacing.h"
#include "support/Eventually.h"

namespace {

using testsupport::eventually;

TEST(PushPacing, HoldsRecordingsToTheirClock) {
  struct Case {
    const char* name;
    int64_t streamStep;
    int64_t wallStep;
    int64_t wait;
    bool resynced;  // the next frame is measured from this one
  };
  const Case cases[] = {
      {"150 ms ahead waits it out", 150, 0, 150, false},
      {"250 ms ahead starts again after a short wait", 250, 0, 100, true},
      {"1200 ms behind starts again", 0, 1200, 0, true},
      {"900 ms behind changes nothing", 0, 900, 0, false},
      {"stream clock steps back", -5000, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PushPacing pacing;
    EXPECT_EQ(pacing.waitBefore(10000, 500000), 0);
    EXPECT_EQ(pacing.waitBefore(10000 + c.streamStep, 500000 + c.wallStep), c.wait);
    // A frame 40 ms later on both clocks: on time when measured from the
    // resync point, 40 ms ahead of the old start otherwise (for the lag
    // cases, still behind).
    int64_t next = pacing.waitBefore(10000 + c.streamStep + 40, 500000 + c.wallStep + 40);
    if (c.resynced) EXPECT_EQ(next, 0);
  }
}

struct PushFixture : ::testing::Test {
  void SetUp() override {
    clip = encodeClip(96, 64, 40, 10);
    if (clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
    info.videoCodec = AV_CODEC_ID_H264;
    info.width = clip.width;
    info.height = clip.height;
    frames->setModes(true, false);
  }
  void pushRange(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) frames->push(videoFrame(clip.packets[i].get(), uint32_t(1000 + 40 * i)));
  }
  // Takes pictures until one of the given index shows up.
  bool showsPicture(int index) {
    return eventually([&] {
      FramePtr p = pictures->take();
      if (p) last = pictureIndexFromLuma(p->data[0][0]);
      return last == index;
    });
  }

  EncodedClip clip;
  PushStreamInfo info;
  std::shared_ptr<FrameQueue> frames = std::make_shared<FrameQueue>();
  std::shared_ptr<NewestPicture> pictures = std::make_shared<NewestPicture>();
  PushPlayback playback;
  int last = -1;
};

TEST_F(PushFixture, PushedFramesBecomeMovingPictures) {
  ASSERT_TRUE(playback.start(info, frames, pictures, true));
  pushRange(0, 5);
  EXPECT_TRUE(showsPicture(4));
  pushRange(5, 12);
  EXPECT_TRUE(showsPicture(11));
  playback.stop();
  EXPECT_GE(pictures->delivered(), 1u);
}

TEST_F(PushFixture, NothingDecodesBeforeAKeyPicture) {
  ASSERT_TRUE(playback.start(info, frames, pictures, true));
  // Pictures 3..9 refer to a key picture this stream never sent; 10 is one.
  pushRange(3, 12);
  EXPECT_TRUE(showsPicture(11));
  playback.stop();
  EXPECT_EQ(playback.droppedPackets(), 7u);
}

// A picture lost before it reached the queue leaves the decoder going:
// playback carries on through the next key picture.
TEST_F(PushFixture, ALostPictureDoesNotStopPlayback) {
  ASSERT_TRUE(playback.start(info, frames, pictures, true));
  pushRange(0, 4);
  EXPECT_TRUE(showsPicture(3));
  pushRange(5, 21);  // picture 4 lost on the way
  EXPECT_TRUE(showsPicture(20));
  playback.stop();
}

TEST_F(PushFixture, RefusesCodecsCamerasDoNotSend) {
  info.videoCodec = AV_CODEC_ID_MPEG4;
  EXPECT_FALSE(playback.start(info, frames, pictures, true));
  info.videoCodec = AV_CODEC_ID_H264;
  info.timeUnit = 0;
  EXPECT_FALSE(playback.start(info, frames, pictures, true));
}

// Stop while frames flow, start again: each stop returns with both threads
// joined (the sanitizers watch for a picture delivered afterwards).
TEST_F(PushFixture, StopStartCyclesWhileFramesFlow) {
  std::atomic<bool> done{false};
  std::thread producer([&] {
    uint32_t t = 0;
    while (!done) {
      for (auto& p : clip.packets) frames->push(videoFrame(p.get(), t += 40));
    }
  });
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(playback.start(info, frames, pictures, true));
    playback.stop();
  }
  done = true;
  producer.join();
  // The producer's leftovers go before the start: taken by the new reader,
  // they would leave a live backlog whose cut drops pictures 1 and 2 behind
  // key picture 0, as a live stream's catch-up does.
  frames->clear();
  ASSERT_TRUE(playback.start(info, frames, pictures, true));
  pushRange(0, 3);
  EXPECT_TRUE(showsPicture(2)) << "dropped " << playback.droppedPackets();
}

// A tap sees each frame the run plays, in order, until it is replaced or
// the run ends; then it is detached once and sees nothing more.
struct CountingTap : FrameTap {
  void offer(const MediaFrame& frame) override {
    std::lock_guard<std::mutex> lock(mutex);
    times.push_back(frame.timeMs);
  }
  void detach() override { ++detaches; }
  std::vector<uint32_t> seen() {
    std::lock_guard<std::mutex> lock(mutex);
    return times;
  }
  std::mutex mutex;
  std::vector<uint32_t> times;
  std::atomic<int> detaches{0};
};

TEST_F(PushFixture, ATapSeesThePlayedFramesUntilItsRunEnds) {
  auto early = std::make_shared<CountingTap>();
  EXPECT_FALSE(playback.setTap(early)) << "nothing runs yet";
  EXPECT_EQ(early->detaches, 1);
  ASSERT_TRUE(playback.start(info, frames, pictures, true));
  auto first = std::make_shared<CountingTap>();
  ASSERT_TRUE(playback.setTap(first));
  pushRange(0, 5);
  ASSERT_TRUE(eventually([&] { return first->seen().size() == 5; }));
  auto second = std::make_shared<CountingTap>();
  ASSERT_TRUE(playback.setTap(second));
  EXPECT_EQ(first->detaches, 1);
  pushRange(5, 8);
  ASSERT_TRUE(eventually([&] { return second->seen().size() == 3; }));
  // The first tap's frames were the run's first five, in order, and the
  // live time line starts at the first frame.
  EXPECT_EQ(first->seen(), (std::vector<uint32_t>{0, 40, 80, 120, 160}));
  EXPECT_EQ(first->seen().size(), 5u);
  playback.stop();
  EXPECT_EQ(second->detaches, 1);
  // A new run starts without the tap.
  ASSERT_TRUE(playback.start(info, frames, pictures, true));
  pushRange(8, 12);
  EXPECT_TRUE(showsPicture(11));
  playback.stop();
  EXPECT_EQ(second->seen().size(), 3u);
  EXPECT_EQ(second->detaches, 1);
}

}  // namespace
