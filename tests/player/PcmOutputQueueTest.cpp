/*
 * Checks a queue of PCM bytes that a decoding thread fills with append and a sound device's thread
 * empties with pull. The cases cover a cap set in time, so its byte count differs by format, the
 * dropping of old sound in whole sample frames, and the silence that completes a short pull.
 */
#include "player/decode/PcmOutputQueue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PcmOutputQueue, CapIsInTimeForEveryFormat) {
  struct Case {
    int bytesPerSecond, align;
    size_t capBytes;
  };
  // 150 ms: 2400 B mono 8 kHz, 26460 B stereo 44.1 kHz, 28800 B stereo 48 kHz.
  const Case cases[] = {{16000, 2, 2400}, {176400, 4, 26460}, {192000, 4, 28800}};
  for (const auto& c : cases) {
    PcmOutputQueue q(c.bytesPerSecond, c.align);
    std::vector<uint8_t> second(size_t(c.bytesPerSecond), 1);
    q.append(second.data(), second.size());
    EXPECT_EQ(q.queuedBytes(), c.capBytes) << c.bytesPerSecond;
    EXPECT_EQ(q.queuedMs(), PcmOutputQueue::kMaxQueuedMs);
    EXPECT_EQ(q.droppedBytes(), second.size() - c.capBytes);
  }
}

TEST(PcmOutputQueue, DropsTheOldestInWholeSampleFrames) {
  PcmOutputQueue q(16000, 2);
  std::vector<uint8_t> old(2400, 0xAA), fresh(3, 0xBB);
  q.append(old.data(), old.size());
  q.append(fresh.data(), fresh.size());
  // 2403 bytes over a 2400 cap: two sample frames (4 bytes) go.
  EXPECT_EQ(q.queuedBytes(), 2399u);
  std::vector<uint8_t> out(2399);
  q.pull(out.data(), out.size());
  // 2396 old bytes and the 3 fresh ones remain. Dropping just the 3 bytes of excess would leave
  // the head in the middle of a 16-bit sample.
  EXPECT_EQ(out.front(), 0xAA);
  EXPECT_EQ(out.back(), 0xBB);
}

TEST(PcmOutputQueue, MissingSoundIsSilenceAndCounted) {
  PcmOutputQueue q(16000, 2);
  const uint8_t pcm[] = {1, 2, 3, 4};
  q.append(pcm, sizeof pcm);
  uint8_t out[8];
  // The non-zero fill proves that the zeros found later were written by pull.
  std::fill(std::begin(out), std::end(out), 0x55);
  EXPECT_EQ(q.pull(out, sizeof out), 4u);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(q.underruns(), 1u);
  EXPECT_EQ(q.pull(out, 0), 0u);
  EXPECT_EQ(q.underruns(), 1u);
}

TEST(PcmOutputQueue, DecoderAndDeviceThreadsShareIt) {
  PcmOutputQueue q(176400, 4);
  std::thread decoder([&] {
    std::vector<uint8_t> block(2048, 7);
    for (int i = 0; i < 2000; ++i) q.append(block.data(), block.size());
  });
  // 1764 bytes are 10 ms at this rate, or 441 whole sample frames.
  std::vector<uint8_t> out(1764);
  for (int i = 0; i < 2000; ++i) q.pull(out.data(), out.size());
  decoder.join();
  EXPECT_LE(q.queuedMs(), PcmOutputQueue::kMaxQueuedMs);
}

}  // namespace
