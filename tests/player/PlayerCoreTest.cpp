/*
 * Checks the path from queued packets to decoded pictures. CorePacketQueue hands out packets with
 * a serial that each flush marker raises, and CoreDecoder's worker thread pulls from that queue
 * through nextFrame, skipping packets of an older serial. The queue refuses packets until it is
 * started and again once aborted, so the decoder tests launch the worker before they append and
 * shut it down at the end. The last test covers which codecs may be opened at all.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EncodedClip.h"
#include "player/decode/CodecOpen.h"
#include "player/decode/CoreDecoder.h"
#include "player/decode/CorePacketQueue.h"

namespace {

// The payload is left unfilled: the queue tests look at size and key flag, and these packets go to
// no decoder.
PacketPtr dataPacket(int size, bool key) {
  PacketPtr p(av_packet_alloc());
  av_new_packet(p.get(), size);
  if (key) p->flags |= AV_PKT_FLAG_KEY;
  return p;
}

TEST(CorePacketQueue, OpensWithTheMarkerAndClosesOnAbort) {
  CorePacketQueue q;
  EXPECT_TRUE(q.aborted());
  EXPECT_FALSE(q.append(dataPacket(10, true))) << "a new queue refuses packets";

  q.start();
  EXPECT_EQ(q.serial(), 1);
  PacketPtr out;
  int serial = 0;
  ASSERT_EQ(q.get(&out, false, &serial), CorePacketQueue::kTaken);
  EXPECT_TRUE(CorePacketQueue::isFlushMarker(out.get()));
  EXPECT_EQ(serial, 1);
  EXPECT_EQ(q.get(&out, false), CorePacketQueue::kEmpty);

  ASSERT_TRUE(q.append(dataPacket(10, true)));
  // A lower bound, since the queue may count more than the payload; once the packet is taken the
  // count must be back at exactly zero.
  EXPECT_GE(q.bytes(), 10u);
  ASSERT_EQ(q.get(&out, false), CorePacketQueue::kTaken);
  EXPECT_EQ(out->size, 10);
  EXPECT_EQ(q.bytes(), 0u);

  q.abort();
  EXPECT_EQ(q.get(&out, true), CorePacketQueue::kAborted) << "an aborted blocking get returns at once";
  EXPECT_FALSE(q.append(dataPacket(10, true)));
}

TEST(CorePacketQueue, BlockingGetWakesOnAppendAndOnAbort) {
  CorePacketQueue q;
  q.start();
  PacketPtr marker;
  // Takes the marker that start queued, or the blocking get below would return it without waiting
  // for the appender.
  q.get(&marker, false);

  PacketPtr out;
  std::thread appender([&] { q.append(dataPacket(3, true)); });
  EXPECT_EQ(q.get(&out, true), CorePacketQueue::kTaken);
  appender.join();

  std::thread aborter([&] { q.abort(); });
  EXPECT_EQ(q.get(&out, true), CorePacketQueue::kAborted);
  aborter.join();
}

TEST(CorePacketQueue, AMarkerStartsANewSerial) {
  CorePacketQueue q;
  q.start();
  q.append(dataPacket(4, true));
  q.append(nullptr);
  q.append(dataPacket(4, false));
  std::vector<int> serials;
  PacketPtr out;
  int serial = 0;
  while (q.get(&out, false, &serial) == CorePacketQueue::kTaken) serials.push_back(serial);
  // Each marker already carries the serial it starts: start's marker and the first packet have 1,
  // the second marker and its packet 2.
  EXPECT_EQ(serials, (std::vector<int>{1, 1, 2, 2}));
}

TEST(CorePacketQueue, AtItsBoundVideoWaitsForTheNextKeyPacket) {
  CorePacketQueue q;
  q.start();
  // The marker from start fills one place, so kMaxPackets - 1 packets reach the bound.
  for (size_t i = 1; i < CorePacketQueue::kMaxPackets; ++i) ASSERT_TRUE(q.append(dataPacket(1, i == 1)));
  EXPECT_FALSE(q.append(dataPacket(1, false)));
  PacketPtr out;
  // These take the marker and the key packet. With two places free, the next refusal is due to the
  // missing key picture and not to lack of room.
  q.get(&out, false);
  q.get(&out, false);
  EXPECT_FALSE(q.append(dataPacket(1, false))) << "refers to the refused picture";
  EXPECT_TRUE(q.append(dataPacket(1, true)));
  EXPECT_TRUE(q.append(dataPacket(1, false)));
}

TEST(CorePacketQueue, ByteBoundHolds) {
  CorePacketQueue q;
  q.start();
  EXPECT_TRUE(q.append(dataPacket(int(CorePacketQueue::kMaxBytes / 2), true)));
  // The two payloads together do not exceed kMaxBytes, yet the second is refused: payload sizes
  // alone don't decide what fits.
  EXPECT_FALSE(q.append(dataPacket(int(CorePacketQueue::kMaxBytes / 2), true)));
  EXPECT_LE(q.bytes(), CorePacketQueue::kMaxBytes);
}

// Opens an H.264 decoder for a freshly encoded clip and ties it to the queue. The decoder gets
// plain pointers to codec and queue, so it is declared after them and destroyed first. TearDown
// also runs after a skipped SetUp, so shutdown must cope with a decoder that was never set up.
struct DecoderFixture : ::testing::Test {
  void SetUp() override {
    clip = encodeClip(64, 48, 30, 10);
    if (clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
    AVCodecParameters* params = avcodec_parameters_alloc();
    params->codec_type = AVMEDIA_TYPE_VIDEO;
    params->codec_id = AV_CODEC_ID_H264;
    params->width = clip.width;
    params->height = clip.height;
    codec = openDecoder(params);
    avcodec_parameters_free(&params);
    ASSERT_TRUE(codec);
    decoder.setup(codec.get(), &queue);
  }
  void TearDown() override { decoder.shutdown(); }

  EncodedClip clip;
  CodecContextPtr codec;
  CorePacketQueue queue;
  CoreDecoder decoder;
};

TEST_F(DecoderFixture, DecodesEveryPacketIntoItsPicture) {
  std::vector<int> seen;
  std::atomic<bool> done{false};
  decoder.launch([&] {
    AVFrame* frame = av_frame_alloc();
    // The count is tested first: after the last picture, another nextFrame would wait for a packet
    // that does not come.
    while (seen.size() < clip.packets.size() && decoder.nextFrame(frame) > 0) {
      seen.push_back(pictureIndexFromLuma(frame->data[0][0]));
      av_frame_unref(frame);
    }
    av_frame_free(&frame);
    done = true;
  });
  // launch must have opened the queue by the time it returns, or this first append would be
  // refused.
  for (auto& p : clip.packets) ASSERT_TRUE(queue.append(copyPacket(p.get())));
  while (!done) std::this_thread::yield();
  decoder.shutdown();
  ASSERT_EQ(seen.size(), clip.packets.size());
  // The index read from luma wraps at 28, so picture 28 reads as 0 and 29 as 1.
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], int(i % 28)) << "picture " << i;
  EXPECT_EQ(queue.count(), 0u);
  EXPECT_TRUE(queue.aborted());
  EXPECT_FALSE(queue.append(copyPacket(clip.packets[0].get())));
}

// Packets queued before a marker belong to an older serial: the worker
// drops them and goes on with what follows the marker, from its key frame.
TEST_F(DecoderFixture, AMarkerDropsWhatWasQueuedBeforeIt) {
  // Hold the worker back until both serials are queued.
  std::atomic<bool> go{false};
  std::vector<int> seen;
  std::atomic<bool> done{false};
  decoder.launch([&] {
    while (!go) std::this_thread::yield();
    AVFrame* frame = av_frame_alloc();
    while (seen.size() < 10 && decoder.nextFrame(frame) > 0) {
      seen.push_back(pictureIndexFromLuma(frame->data[0][0]));
      av_frame_unref(frame);
    }
    av_frame_free(&frame);
    done = true;
  });
  for (int i = 0; i < 5; ++i) queue.append(copyPacket(clip.packets[i].get()));
  queue.append(nullptr);
  // Packet 10 is a key picture, as the clip has one every 10, so decoding can resume there without
  // packets 5 to 9.
  for (int i = 10; i < 20; ++i) queue.append(copyPacket(clip.packets[i].get()));
  go = true;
  while (!done) std::this_thread::yield();
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen.front(), 10);
  EXPECT_EQ(seen.back(), 19);
}

TEST_F(DecoderFixture, ShutdownEndsAWorkerWaitingForPackets) {
  // 99 is no result the test expects, so a final -1 must have come from nextFrame.
  std::atomic<int> last{99};
  decoder.launch([&] {
    AVFrame* frame = av_frame_alloc();
    int r;
    while ((r = decoder.nextFrame(frame)) > 0) av_frame_unref(frame);
    last = r;
    av_frame_free(&frame);
  });
  // Has to join the worker before returning, as the worker writes to last, a local of this test.
  decoder.shutdown();
  EXPECT_EQ(last.load(), -1);
  // A repeated shutdown must do no harm; TearDown calls it once more.
  decoder.shutdown();
}

TEST(CodecOpen, OnlyCameraCodecsReachADecoder) {
  struct Case {
    AVCodecID id;
    bool allowed;
  };
  const Case cases[] = {
      {AV_CODEC_ID_H264, true},      {AV_CODEC_ID_HEVC, true},       {AV_CODEC_ID_AAC, true},
      {AV_CODEC_ID_PCM_MULAW, true}, {AV_CODEC_ID_PCM_S16LE, true},  {AV_CODEC_ID_MPEG4, false},
      {AV_CODEC_ID_PNG, false},      {AV_CODEC_ID_SUBRIP, false},    {AV_CODEC_ID_NONE, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAllowedDecoder(c.id), c.allowed) << avcodec_get_name(c.id);
  }
  AVCodecParameters* params = avcodec_parameters_alloc();
  params->codec_type = AVMEDIA_TYPE_VIDEO;
  params->codec_id = AV_CODEC_ID_MPEG4;
  EXPECT_FALSE(openDecoder(params));
  avcodec_parameters_free(&params);
  EXPECT_FALSE(openDecoder(nullptr));
}

}  // namespace
