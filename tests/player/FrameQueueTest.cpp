/*
 * Pushes hand-made frames into a FrameQueue and checks three things: the answer to each push,
 * which frames survive, and the times they carry when popped. The queue's rules depend on
 * setModes: a fresh queue follows the history rules, (true, false) makes it live and (false, true)
 * timelapse. History refuses frames whose times do not fit, while live shifts its time base and
 * keeps them. The tests for a full queue follow the same split, and the last two tests put
 * producers and a consumer on threads of their own.
 */
#include "player/decode/FrameQueue.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Result = FrameQueue::PushResult;

// Bit 7 is set in all three. A P frame carries neither the key nor the audio bit, which makes it
// the kind that is dropped while the queue waits for a key frame.
constexpr uint8_t kVideoP = 0x80;
constexpr uint8_t kVideoKey = 0x80 | MediaFrame::kKey;
constexpr uint8_t kAudioFrame = 0x80 | MediaFrame::kAudio;

// The data is four bytes long because push refuses a frame without data as kEmpty.
MediaFrame frame(uint8_t flags, uint32_t timeMs, uint8_t marker = 0) {
  MediaFrame f;
  f.flags = flags;
  f.timeMs = timeMs;
  f.data.assign(4, marker);
  return f;
}

// An empty frame from pop means the queue has run out. That is unambiguous because push never lets
// an empty frame in. The times are the queue's own, counted from its time base, not the camera's.
std::vector<uint32_t> drainTimes(FrameQueue& q) {
  std::vector<uint32_t> times;
  for (MediaFrame f = q.pop(); !f.empty(); f = q.pop()) times.push_back(f.timeMs);
  return times;
}

TEST(FrameQueue, RebasesOntoTheFirstFrameAndLogsCameraTimesOfVideoOnly) {
  FrameQueue q;
  q.setModes(true, false);
  EXPECT_EQ(q.push(frame(kVideoKey, 5000)), Result::kQueued);
  EXPECT_EQ(q.push(frame(kAudioFrame, 5040)), Result::kQueued);
  EXPECT_EQ(q.push(frame(kVideoP, 5080)), Result::kQueued);
  EXPECT_EQ(drainTimes(q), (std::vector<uint32_t>{0, 40, 80}));
  // Taking the log also empties it, so the second call below finds nothing. The audio frame at
  // 5040 is absent, which leaves the entries for 5000 and 5080.
  auto log = q.takeTimeLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].cameraTimeMs, 5000u);
  EXPECT_EQ(log[0].flags, kVideoKey);
  EXPECT_EQ(log[1].cameraTimeMs, 5080u);
  EXPECT_TRUE(q.takeTimeLog().empty());
}

TEST(FrameQueue, EmptyPopAndEmptyFramesLeaveNoTrace) {
  FrameQueue q;
  // A refused frame must not set the time base. Had 10 become the base, the frame at camera time 0
  // further down would be older than the first and be refused.
  EXPECT_EQ(q.push(MediaFrame{kVideoKey, 10, {}}), Result::kEmpty);
  MediaFrame f = q.pop();
  EXPECT_EQ(f.flags, 0);
  EXPECT_EQ(f.timeMs, 0u);
  EXPECT_TRUE(f.empty());
  EXPECT_TRUE(q.takeTimeLog().empty());
  // A camera time of 0 is a real time, not "unknown": 40 after it is 40.
  q.push(frame(kVideoKey, 0));
  q.push(frame(kVideoP, 40));
  EXPECT_EQ(drainTimes(q), (std::vector<uint32_t>{0, 40}));
}

// The two vectors run in parallel: results[i] is the answer expected for the frame at
// cameraTimes[i], so they need the same length.
struct HistoryCase {
  const char* name;
  std::vector<uint32_t> cameraTimes;
  std::vector<Result> results;
};

TEST(FrameQueue, HistoryTimeRules) {
  // In the gap case 10200 lies 10100 ms after the accepted 100 and is refused, while 10050 lies
  // 9950 ms after it and passes. In the last case 4000 is behind 5000 but not behind the first
  // frame at 0, so it is queued.
  const HistoryCase cases[] = {
      {"older than the first since the reset", {1000, 900, 1040}, {Result::kQueued, Result::kTooOld, Result::kQueued}},
      {"gap against the last accepted frame",
       {0, 100, 10200, 10050},
       {Result::kQueued, Result::kQueued, Result::kGap, Result::kQueued}},
      {"a step back passes", {0, 5000, 4000}, {Result::kQueued, Result::kQueued, Result::kQueued}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh queue, because the first frame sets the time that later ones are
    // judged by.
    FrameQueue q;
    for (size_t i = 0; i < c.cameraTimes.size(); ++i) {
      EXPECT_EQ(q.push(frame(kVideoKey, c.cameraTimes[i])), c.results[i]) << "frame " << i;
    }
  }
}

TEST(FrameQueue, TimelapseSkipsTheGapRule) {
  FrameQueue q;
  q.setModes(false, true);
  q.push(frame(kVideoKey, 0));
  // A step of 60000 ms is far beyond the 10100 ms that history mode refuses.
  EXPECT_EQ(q.push(frame(kVideoKey, 60000)), Result::kQueued);
}

TEST(FrameQueue, NewClipGoesOnAfterTheLastFrame) {
  FrameQueue q;
  q.push(frame(kVideoKey, 7000));
  q.push(frame(kVideoP, 7400));
  q.startNewClip();
  // Without startNewClip the time 100 would be older than the first frame at 7000 and be refused
  // as kTooOld. Here it follows the last queued time instead: 7400 came out as 400, so this one
  // comes out as 500.
  EXPECT_EQ(q.push(frame(kVideoKey, 100)), Result::kQueued);
  EXPECT_EQ(drainTimes(q), (std::vector<uint32_t>{0, 400, 500}));
}

struct LiveJumpCase {
  const char* name;
  std::vector<uint32_t> cameraTimes;
  std::vector<uint32_t> queuedTimes;
};

TEST(FrameQueue, LiveClockJumpsKeepThePictureMoving) {
  // Differences are taken modulo 2^32, so 0xFFFFFFC0 to 0 is a step of 64 ms. After a restart or a
  // long jump the next frame lands 40 ms behind the last one: 40 becomes 80. A small step back is
  // no jump, so audio at 1040 after video at 1080 keeps its own time, 40.
  const LiveJumpCase cases[] = {
      {"32-bit wrap", {0xFFFFFFC0u, 0u, 0x40u}, {0, 64, 128}},
      {"camera restart", {900000, 900040, 0, 40}, {0, 40, 80, 120}},
      {"jump forward past the gap", {1000, 1040, 500000, 500040}, {0, 40, 80, 120}},
      {"audio a little behind video", {1000, 1080, 1040}, {0, 80, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameQueue q;
    q.setModes(true, false);
    // The same kinds of step give kTooOld or kGap in history mode; live must queue every one of
    // them.
    for (uint32_t t : c.cameraTimes) EXPECT_EQ(q.push(frame(kVideoKey, t)), Result::kQueued);
    EXPECT_EQ(drainTimes(q), c.queuedTimes);
  }
}

TEST(FrameQueue, LiveKeyFrameBehindALongQueueDropsQueuedNonKeyVideo) {
  FrameQueue q;
  q.setModes(true, false);
  // 61 queued: 40 non-key video, 1 key, 20 audio.
  q.push(frame(kVideoKey, 0));
  for (uint32_t i = 1; i <= 60; ++i) q.push(frame(i % 3 == 0 ? kAudioFrame : kVideoP, i));
  ASSERT_EQ(q.size(), 61u);
  EXPECT_EQ(q.push(frame(kVideoKey, 100)), Result::kQueued);
  // 61 queued, less the 40 non-key video frames, plus the new key frame gives 22.
  EXPECT_EQ(q.size(), 22u);
  // Sound and the key frames stay in their order.
  MediaFrame first = q.pop();
  EXPECT_TRUE(first.isVideoKey());
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(q.pop().isAudio());
  EXPECT_EQ(q.pop().timeMs, 100u);
}

TEST(FrameQueue, HistoryCapDropsTheNewFrameAndThenPFramesUntilAKey) {
  FrameQueue q;
  // The loop runs up to and including kCapFrames, so 301 frames go in: a push is still taken at
  // exactly 300 queued and refused above that.
  for (uint32_t i = 0; i <= FrameQueue::kCapFrames; ++i) q.push(frame(i == 0 ? kVideoKey : kAudioFrame, i));
  ASSERT_EQ(q.size(), 301u);
  EXPECT_FALSE(q.hasRoom());
  EXPECT_EQ(q.push(frame(kVideoP, 400)), Result::kFull);
  EXPECT_EQ(q.size(), 301u);
  for (int i = 0; i < 10; ++i) q.pop();
  // With ten frames popped there is room again, so space is not the reason for this refusal. The P
  // frame at 400 was lost, and later P frames build on it until a key frame starts afresh. Audio
  // depends on no earlier picture and passes meanwhile.
  EXPECT_EQ(q.push(frame(kVideoP, 440)), Result::kAwaitingKey);
  EXPECT_EQ(q.push(frame(kAudioFrame, 450)), Result::kQueued);
  EXPECT_EQ(q.push(frame(kVideoKey, 480)), Result::kQueued);
  EXPECT_EQ(q.push(frame(kVideoP, 520)), Result::kQueued);
}

TEST(FrameQueue, LiveCapDropsTheOldestGroupOfPictures) {
  FrameQueue q;
  q.setModes(true, false);
  // Audio keeps the catch-up rule from firing: two groups of pictures, the
  // second one starting at frame 200.
  for (uint32_t i = 0; i <= FrameQueue::kCapFrames; ++i) {
    uint8_t flags = (i == 0 || i == 200) ? kVideoKey : kAudioFrame;
    q.push(frame(flags, i));
  }
  EXPECT_EQ(q.push(frame(kVideoP, 301)), Result::kQueued);
  // Frames 0 to 199 go, up to the next key frame: 301 - 200 + 1 new frame = 102.
  EXPECT_EQ(q.size(), 102u);
  EXPECT_EQ(q.pop().timeMs, 200u);
}

TEST(FrameQueue, LiveCapWithoutALaterKeyWaitsForTheNextKey) {
  FrameQueue q;
  q.setModes(true, false);
  for (uint32_t i = 0; i <= FrameQueue::kCapFrames; ++i) q.push(frame(i == 0 ? kVideoKey : kAudioFrame, i));
  // The only key frame queued is the oldest frame, so there is no later point to restart from. The
  // whole queue goes, audio included, and the P frame is refused with it.
  EXPECT_EQ(q.push(frame(kVideoP, 301)), Result::kAwaitingKey);
  EXPECT_EQ(q.size(), 0u);
  EXPECT_EQ(q.push(frame(kVideoKey, 302)), Result::kQueued);
}

TEST(FrameQueue, TimeLogKeepsTheNewestWhenNobodyReadsIt) {
  FrameQueue q;
  q.setModes(true, false);
  for (uint32_t i = 0; i < FrameQueue::kTimeLogCap + 10; ++i) {
    q.push(frame(kVideoKey, i));
    // Popping at once keeps the queue at one frame, so none of the rules for a long queue fire and
    // only the log grows.
    q.pop();
  }
  auto log = q.takeTimeLog();
  ASSERT_EQ(log.size(), FrameQueue::kTimeLogCap);
  EXPECT_EQ(log.front().cameraTimeMs, 10u);
}

TEST(FrameQueue, PopWaitEndsOnPushAndOnWake) {
  FrameQueue q;
  // Either order works: a push that comes before the wait leaves a frame for popWait to find, and
  // a later one ends the wait.
  std::thread producer([&] { q.push(frame(kVideoKey, 1)); });
  MediaFrame f = q.popWait(std::chrono::seconds(30));
  producer.join();
  EXPECT_FALSE(f.empty());

  std::atomic<bool> waiting{false};
  std::thread consumer([&] {
    waiting = true;
    EXPECT_TRUE(q.popWait(std::chrono::seconds(30)).empty());
  });
  while (!waiting) std::this_thread::yield();
  // A wake before the wait starts is not missed: keep waking until it ends.
  std::atomic<bool> done{false};
  std::thread waker([&] {
    while (!done) {
      q.wake();
      std::this_thread::yield();
    }
  });
  // The consumer is joined before the waker is told to stop. The other way round, the last wake
  // could come before the wait began, and the consumer would sit out its 30 seconds.
  consumer.join();
  done = true;
  waker.join();
}

// Producers on three threads, a consumer, and the UI thread's resets: every
// frame comes out whole and once.
TEST(FrameQueue, ConcurrentProducersConsumerAndResets) {
  FrameQueue q;
  q.setModes(true, false);
  std::atomic<bool> stop{false};
  std::atomic<int> popped{0};
  std::thread consumer([&] {
    // Checking the size as well drains what the producers left behind. The 5 ms limit on the wait
    // lets the loop notice stop without a wake.
    while (!stop || q.size() > 0) {
      MediaFrame f = q.popWait(std::chrono::milliseconds(5));
      if (f.empty()) continue;
      EXPECT_EQ(f.size(), 4u);
      ++popped;
    }
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p) {
    producers.emplace_back([&q, p] {
      // The three clocks run independently from 0 to 79960, so the queue sees times jump back and
      // forth between producers, with a key frame in every 25.
      for (uint32_t i = 0; i < 2000; ++i) q.push(frame(i % 25 == 0 ? kVideoKey : kVideoP, i * 40, uint8_t(p)));
    });
  }
  for (int i = 0; i < 50; ++i) {
    q.resetTimeBases();
    q.takeTimeLog();
  }
  for (auto& t : producers) t.join();
  // Set only once the producers have ended, or the consumer could find the queue empty for a
  // moment and leave while frames are still to come.
  stop = true;
  consumer.join();
  // Live mode may drop frames from a long queue, so the number popped depends on thread timing and
  // only its being above zero is certain.
  EXPECT_GT(popped.load(), 0);
}

}  // namespace
