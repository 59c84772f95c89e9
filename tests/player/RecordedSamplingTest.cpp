// Timelapse and drag previews over the recorded-file engine with scripted
// fetchers: what reaches the frame queue, how often, and what the screen is
// told.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "FakeRecordFetcher.h"
#include "base/AutoreleasePool.h"
#include "player/decode/FrameQueue.h"
#include "player/history/RecordedPreview.h"
#include "player/history/TimelapsePlayback.h"
#include "player/recorded/NetCameraEventsV3.h"

namespace {

class SamplingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_.setFetcherFactory([this](const std::string& host, const std::string& path, int, const std::string&,
                                     const std::string&, int, int fastSec, bool) -> NetCameraFileV3* {
      auto* f = new FakeFetcher(host, path, fastSec);
      f->autorelease();
      made_[path].push_back(f);
      return f;
    });
  }
  void TearDown() override {
    engine_.reset();
    cocos2d::AutoreleasePool::getInstance()->clear();
  }
  FakeFetcher* fetcher(const std::string& path) {
    auto it = made_.find(path);
    return it == made_.end() || it->second.empty() ? nullptr : it->second.back();
  }

  NetCameraEventsV3 engine_;
  std::map<std::string, std::vector<FakeFetcher*>> made_;
  std::shared_ptr<FrameQueue> frames_ = std::make_shared<FrameQueue>();
};

struct TimelapseLog {
  int playerStarts = 0;
  std::vector<std::pair<std::string, int>> clipStarts;
  std::vector<int> steps;
  std::vector<bool> waiting;
  int ended = 0;
};

TimelapsePlayback::Hooks hooksInto(TimelapseLog* log) {
  TimelapsePlayback::Hooks hooks;
  hooks.startPlayer = [log](const t_VideoHeader&, const std::string&) {
    ++log->playerStarts;
    return true;
  };
  hooks.clipStarted = [log](const std::string& path, int index) { log->clipStarts.emplace_back(path, index); };
  hooks.stepped = [log](int s) { log->steps.push_back(s); };
  hooks.waiting = [log](bool w) { log->waiting.push_back(w); };
  hooks.ended = [log] { ++log->ended; };
  return hooks;
}

}  // namespace

// A timelapse shows one key frame per half second of the UI's time however
// fast the records come; each clip's first key frame stands for the clip's
// start and each later one is a step on; clips sharing a description keep
// the decoder; the end of the list is told once.
TEST_F(SamplingTest, TimelapsePacesKeyFramesAndStepsTheShownTimeClipByClip) {
  TimelapseLog log;
  TimelapsePlayback timelapse(&engine_, frames_, hooksInto(&log));
  timelapse.start(storeClips({"/a", "/b"}), 0, 10, 1, "hk", "mk");
  FakeFetcher* a = fetcher("/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->fastSec(), 10);
  a->records = {record(0), record(10000), record(20000)};
  a->finish();
  struct Tick {
    float dt;
    size_t queued;  // pictures in the queue after the tick
  } ticks[] = {
      {0.01f, 1},  // the first picture at once
      {0.2f, 1}, {0.2f, 1}, {0.1f, 2},  // half a second on: the next
      {0.5f, 3},
  };
  for (const Tick& t : ticks) {
    timelapse.tick(t.dt);
    EXPECT_EQ(frames_->size(), t.queued) << "after " << t.dt;
  }
  FakeFetcher* b = fetcher("/b");
  ASSERT_NE(b, nullptr);  // walked ahead while /a played
  b->records = {record(0), record(10000)};
  b->finish();
  for (int i = 0; i < 6; ++i) timelapse.tick(0.5f);
  EXPECT_EQ(timelapse.picturesQueued(), 5u);
  EXPECT_EQ(log.clipStarts, (std::vector<std::pair<std::string, int>>{{"/a", 0}, {"/b", 0}}));
  EXPECT_EQ(log.steps, (std::vector<int>{10, 10, 10}));
  EXPECT_EQ(log.playerStarts, 1);
  EXPECT_EQ(log.ended, 1);
  EXPECT_EQ(timelapse.state(), TimelapsePlayback::State::kEnded);
}

// Without key frames for a while the screen is told it waits, and told
// again once one comes; a stop leaves nothing waiting.
TEST_F(SamplingTest, TimelapseSaysItWaitsOnlyAfterThreeSecondsWithoutAPicture) {
  TimelapseLog log;
  TimelapsePlayback timelapse(&engine_, frames_, hooksInto(&log));
  timelapse.start(storeClips({"/a"}), 0, 30, 1, "hk", "mk");
  for (int i = 0; i < 5; ++i) timelapse.tick(0.5f);
  EXPECT_TRUE(log.waiting.empty());
  timelapse.tick(0.6f);
  EXPECT_EQ(log.waiting, std::vector<bool>{true});
  fetcher("/a")->records = {record(0)};
  timelapse.tick(0.5f);
  EXPECT_EQ(log.waiting, (std::vector<bool>{true, false}));
  timelapse.stop();
  EXPECT_EQ(timelapse.state(), TimelapsePlayback::State::kIdle);
}

// A three-second drag moving every tick asks for a few key frames only:
// never while one is on its way (unless it is lost), never twice for one
// place, and the last ask is for where the finger stopped.
TEST_F(SamplingTest, ADragAsksForFewPreviewsAndLastForWhereItStopped) {
  std::vector<uint32_t> shown;
  RecordedPreview preview(&engine_, [&](const t_VideoHeader&, const std::string&, MediaFrame f) {
    shown.push_back(f.timeMs);
  });
  preview.begin(storeClips({"/a", "/b"}), 1, "hk", "mk");
  const float tick = 1.f / 60;
  int lastOffset = -1;
  for (int i = 0; i < 180; ++i) {
    lastOffset = i / 4 % 60;  // a new second every four ticks
    preview.want(0, lastOffset);
    preview.tick(tick);
    FakeFetcher* a = fetcher("/a");
    if (a && a->callback_ && preview.awaiting() && i % 10 == 9) {
      a->markHeader();
      auto answer = a->callback_;
      answer(a, record(static_cast<uint32_t>(a->lastStartIndex * 1000)));
    }
  }
  EXPECT_GE(preview.asked(), 3u);
  EXPECT_LE(preview.asked(), static_cast<uint64_t>(3.f / RecordedPreview::kPreviewGapSeconds) + 1);
  EXPECT_EQ(preview.shown(), shown.size());
  EXPECT_FALSE(shown.empty());
  // The finger rests: the final place is asked once the last ask is lost.
  const uint64_t asked = preview.asked();
  for (int i = 0; i < 200; ++i) preview.tick(tick);
  FakeFetcher* a = fetcher("/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->lastStartIndex, lastOffset);
  EXPECT_LE(preview.asked(), asked + 1);
  // The same place again: no ask.
  const uint64_t settled = preview.asked();
  for (int i = 0; i < 200; ++i) {
    preview.want(0, lastOffset);
    preview.tick(tick);
  }
  EXPECT_EQ(preview.asked(), settled);
}

// An answer that comes after its drag ended, or for a drag since replaced,
// shows nothing; a record that cannot be cut shows nothing either.
TEST_F(SamplingTest, LateOrBrokenPreviewAnswersShowNothing) {
  int shown = 0;
  RecordedPreview preview(&engine_, [&](const t_VideoHeader&, const std::string&, MediaFrame) { ++shown; });
  preview.begin(storeClips({"/a"}), 1, "hk", "mk");
  preview.want(0, 5);
  preview.tick(0.2f);
  FakeFetcher* a = fetcher("/a");
  ASSERT_NE(a, nullptr);
  a->markHeader();
  NetCameraFileV3::DataCallback first = a->callback_;
  ASSERT_TRUE(first);
  first(a, "short");
  EXPECT_EQ(shown, 0);
  preview.end();
  first(a, record(5000));
  EXPECT_EQ(shown, 0);
  preview.begin(storeClips({"/a"}), 1, "hk", "mk");
  first(a, record(5000));  // the former drag's ask
  EXPECT_EQ(shown, 0);
  preview.want(0, 6);
  preview.tick(0.2f);
  a = fetcher("/a");
  a->markHeader();
  auto current = a->callback_;
  current(a, record(6000));
  EXPECT_EQ(shown, 1);
}
