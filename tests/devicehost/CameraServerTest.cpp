#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/ByteOrder.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/stream/CameraServer.h"

namespace {

const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0x95, 0xA0, 0x50, 0x7E, 0x40, 0x10};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};

// An Annex B access unit of n bytes carrying a sequence number at its end.
Bytes accessUnit(bool key, size_t n, uint32_t seq) {
  Bytes u;
  if (key) {
    u = {0, 0, 0, 1};
    u.insert(u.end(), kSps.begin(), kSps.end());
    u.insert(u.end(), {0, 0, 0, 1});
    u.insert(u.end(), kPps.begin(), kPps.end());
    u.insert(u.end(), {0, 0, 0, 1, 0x65});
  } else {
    u = {0, 0, 0, 1, 0x41};
  }
  if (u.size() + 4 < n) u.resize(n - 4, 0xAB);
  uint8_t s[4];
  byteorder::putBE32(s, seq);
  u.insert(u.end(), s, s + 4);
  return u;
}

uint32_t seqOf(const uint8_t* payload, uint32_t size) {
  return byteorder::getBE32(payload + size - 4);
}

class CameraServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CameraServer::Hooks hooks;
    hooks.nowUs = [this] { return nowUs.load(); };
    hooks.captureSize = [](uint16_t* w, uint16_t* h) {
      *w = 640;
      *h = 480;
    };
    hooks.restartEncoder = [this](int rate) { restarts.push_back(rate); };
    hooks.requestKeyFrame = [this] { ++keyFramesAsked; };
    server.setHooks(hooks);
  }
  void advanceMs(int64_t ms) { nowUs += ms * 1000; }
  void push(bool key, size_t n, uint32_t seq) {
    Bytes u = accessUnit(key, n, seq);
    server.pushVideo(u.data(), u.size());
  }
  int read(int slot, int client, MediaPacketHeader* h) {
    return server.getData(slot, client, h, payload.data(), payload.size());
  }

  std::atomic<int64_t> nowUs{1'000'000'000};
  std::vector<int> restarts;
  std::atomic<int> keyFramesAsked{0};
  Bytes payload = Bytes(1 << 20);
  CameraServer server;
};

TEST_F(CameraServerTest, MissingSlotsAnswerMinusOne) {
  MediaPacketHeader h;
  uint8_t buf[1024];
  EXPECT_EQ(server.attachRecorder(), -1);
  EXPECT_EQ(server.attachRelay(), -1);
  EXPECT_EQ(read(0, 1, &h), -1);
  EXPECT_EQ(server.getStreamHeader(1, buf, sizeof buf), -1);
  EXPECT_EQ(read(7, 1, &h), -1);
}

TEST_F(CameraServerTest, PacketsWaitForKeyFrameAndCarryHostTypesAndReadTimes) {
  ASSERT_EQ(server.createRecorderSlot(), 0);
  int client = server.attachRecorder();
  ASSERT_GT(client, 0);
  push(false, 100, 1);  // before any key frame: dropped
  uint8_t aac[20] = {0x21};
  server.pushAudio(aac, sizeof aac);  // dropped as well
  advanceMs(40);
  push(true, 300, 2);
  server.pushAudio(aac, sizeof aac);
  advanceMs(40);
  push(false, 200, 3);
  advanceMs(500);

  MediaPacketHeader h;
  ASSERT_EQ(read(0, client, &h), 1);
  EXPECT_EQ(h.type, MediaPacketHeader::kKeyFrame);
  EXPECT_EQ(seqOf(payload.data(), h.size), 2u);
  EXPECT_EQ(h.time, 580u);  // the moment of reading, counted from the attach
  ASSERT_EQ(read(0, client, &h), 1);
  EXPECT_EQ(h.type, MediaPacketHeader::kAudio);
  EXPECT_EQ(h.size, 20u);
  ASSERT_EQ(read(0, client, &h), 1);
  EXPECT_EQ(h.type, MediaPacketHeader::kVideo);
  EXPECT_EQ(seqOf(payload.data(), h.size), 3u);
  EXPECT_EQ(read(0, client, &h), 0);
  EXPECT_EQ(read(0, client + 1, &h), -1);
}

TEST_F(CameraServerTest, StreamHeaderAppearsWithTheFirstKeyFrame) {
  server.createRelaySlot();
  server.attachRelay();
  uint8_t buf[708];
  EXPECT_EQ(server.getStreamHeader(1, buf, sizeof buf), 0);
  push(true, 1000, 1);
  ASSERT_EQ(server.getStreamHeader(1, buf, sizeof buf), 613);
  EXPECT_EQ(buf[611], 0x0D);
  EXPECT_EQ(buf[612], 0x88);
  EXPECT_EQ(Bytes(buf + 593, buf + 603), kSps);
  EXPECT_EQ(Bytes(buf + 607, buf + 611), kPps);
  uint8_t small[600];
  EXPECT_EQ(server.getStreamHeader(1, small, sizeof small), -1);
}

// A reader that joins asks the encoder for a key frame (its stream starts
// at one); the recorder, which is always attached, does not.
TEST_F(CameraServerTest, AJoiningReaderAsksForAKeyFrame) {
  server.createRecorderSlot();
  server.createRelaySlot();
  ASSERT_GT(server.attachRecorder(), 0);
  EXPECT_EQ(keyFramesAsked.load(), 0);
  ASSERT_GT(server.attachRelay(), 0);
  EXPECT_EQ(keyFramesAsked.load(), 1);
  int slot = -1;
  ASSERT_GT(server.addClient(&slot), 0);
  EXPECT_EQ(keyFramesAsked.load(), 2);
}

// A waiting reader is woken by the push itself, and so is one waiting for
// the stream header: each returns with what was pushed, long before its
// ceiling (were the wake lost, each would come back empty at the ceiling).
TEST_F(CameraServerTest, WaitingReadersAreWokenByThePush) {
  constexpr int kCeilingMs = 30000;
  int slot = -1;
  int client = server.addClient(&slot);
  ASSERT_GT(client, 0);
  std::atomic<int> headerLength{-2};
  std::thread headerReader([&] {
    Bytes header(4096);
    headerLength = server.waitForStreamHeader(slot, header.data(), header.size(), kCeilingMs, [] { return true; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  push(true, 300, 1);
  headerReader.join();
  EXPECT_GT(headerLength.load(), 0);
  MediaPacketHeader h;
  ASSERT_EQ(read(slot, client, &h), 1);  // the key frame: the ring is empty now
  std::atomic<int> got{-2};
  uint32_t seq = 0;
  std::thread reader([&] {
    MediaPacketHeader r;
    got = server.getDataWaiting(slot, client, &r, payload.data(), payload.size(), kCeilingMs);
    if (got == 1) seq = seqOf(payload.data(), r.size);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  push(false, 200, 2);
  reader.join();
  EXPECT_EQ(got.load(), 1);
  EXPECT_EQ(seq, 2u);
  // Nothing pushed: the wait ends at its (short) ceiling with nothing.
  EXPECT_EQ(server.getDataWaiting(slot, client, &h, payload.data(), payload.size(), 10), 0);
}

TEST(CameraServerParameterSets, ThreeAndFourByteStartCodesBothGiveTheWholePps) {
  const Bytes four = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 0, 1, 0x68, 9, 8, 0, 0, 0, 1, 0x65, 7};
  const Bytes three = {0, 0, 0, 1, 0x67, 1, 2, 3, 0, 0, 1, 0x68, 9, 8, 0, 0, 1, 0x65, 7};
  for (const Bytes& unit : {four, three}) {
    std::string sps, pps;
    ASSERT_TRUE(CameraServer::isKeyFrame(unit.data(), unit.size()));
    ASSERT_TRUE(CameraServer::findParameterSets(unit.data(), unit.size(), &sps, &pps));
    EXPECT_EQ(sps, std::string("\x67\x01\x02\x03"));
    EXPECT_EQ(pps, std::string("\x68\x09\x08"));
  }
  const Bytes noPps = {0, 0, 0, 1, 0x67, 1, 2, 3};
  std::string sps, pps;
  EXPECT_FALSE(CameraServer::findParameterSets(noPps.data(), noPps.size(), &sps, &pps));
  const Bytes slice = {0, 0, 0, 1, 0x41, 1};
  EXPECT_FALSE(CameraServer::isKeyFrame(slice.data(), slice.size()));
}

TEST_F(CameraServerTest, KeyFrameNeedsHalfAMegabyteSpareOrTheStreamWaitsForTheNextOne) {
  server.createRelaySlot();
  int client = server.attachRelay();
  // 2,097,151 usable bytes; fill until less than a key frame plus the reserve
  // stays free.
  push(true, 100'000, 1);
  for (uint32_t i = 2; i <= 15; ++i) push(false, 100'000, i);
  size_t freeBytes = CameraServer::kReaderCapacity - (15 * (100'000 + 9));
  ASSERT_LT(freeBytes, 100'000 + StreamBuffer::kKeyFrameReserve);
  ASSERT_GT(freeBytes, 100'000u + 9);
  push(true, 100'000, 16);   // dropped: would leave less than the reserve
  push(false, 10'000, 17);   // dropped: waits for a key frame
  MediaPacketHeader h;
  uint32_t last = 0;
  int count = 0;
  while (read(1, client, &h) == 1) {
    last = seqOf(payload.data(), h.size);
    ++count;
  }
  EXPECT_EQ(count, 15);
  EXPECT_EQ(last, 15u);
  push(false, 1000, 18);  // still waiting
  push(true, 1000, 19);
  ASSERT_EQ(read(1, client, &h), 1);
  EXPECT_EQ(seqOf(payload.data(), h.size), 19u);
}

TEST_F(CameraServerTest, StaleKeyFrameIsDeliveredAndFlushesTheRest) {
  server.createRecorderSlot();
  int client = server.attachRecorder();
  push(true, 500, 1);
  for (uint32_t i = 2; i < 40; ++i) {
    advanceMs(40);  // 38 x 40 ms = 1520 ms after the key frame
    push(false, 500, i);
  }
  MediaPacketHeader h;
  ASSERT_EQ(read(0, client, &h), 1);
  EXPECT_EQ(h.type, MediaPacketHeader::kKeyFrame);
  EXPECT_EQ(read(0, client, &h), 0);
  push(false, 500, 41);  // dependent frame after the flush: dropped
  EXPECT_EQ(read(0, client, &h), 0);
  push(true, 500, 42);
  ASSERT_EQ(read(0, client, &h), 1);
  EXPECT_EQ(seqOf(payload.data(), h.size), 42u);
}

TEST_F(CameraServerTest, FifthReaderTakesOverSlotFive) {
  int slots[5];
  int ids[5];
  for (int i = 0; i < 5; ++i) ids[i] = server.addClient(&slots[i]);
  EXPECT_EQ(slots[0], 2);
  EXPECT_EQ(slots[3], 5);
  EXPECT_EQ(slots[4], 5);
  EXPECT_NE(ids[4], ids[3]);
  MediaPacketHeader h;
  EXPECT_EQ(read(5, ids[3], &h), -1);
  EXPECT_EQ(read(5, ids[4], &h), 0);
  EXPECT_EQ(read(4, ids[2], &h), 0);
  // Slots 3..5 are destroyed on removal, slot 2 is kept but freed.
  server.removeClient(5, ids[3]);  // stale id: nothing happens
  EXPECT_EQ(read(5, ids[4], &h), 0);
  server.removeClient(5, ids[4]);
  EXPECT_EQ(read(5, ids[4], &h), -1);
  server.removeClient(2, ids[0]);
  int slot;
  int again = server.addClient(&slot);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(read(2, again, &h), 0);
}

TEST_F(CameraServerTest, ResetKeepsParameterSetsOnlyForTheRelay) {
  server.createRecorderSlot();
  server.createRelaySlot();
  server.attachRecorder();
  server.attachRelay();
  push(true, 1000, 1);
  server.resetBuffers();
  uint8_t buf[708];
  EXPECT_EQ(server.getStreamHeader(0, buf, sizeof buf), 0);
  EXPECT_EQ(server.getStreamHeader(1, buf, sizeof buf), 613);
}

struct RateCase {
  int bytesPerRead;  // 30 reads over the window
  int expected;
};

TEST_F(CameraServerTest, LaggingRelayLowersBitrateWithinFloorAndCapThenRecovers) {
  const RateCase cases[] = {
      {20'000, 1'600'000},                   // 600,000 bytes in 3 s
      {55'000, CameraServer::kBitrateCap},   // 1,650,000 bytes: 4.4 Mbit/s, capped
      {100, CameraServer::kBitrateFloor},    // a stalled reader: floored
  };
  for (const auto& c : cases) {
    CameraServer local;
    std::vector<int> seen;
    int64_t now = 5'000'000;
    CameraServer::Hooks hooks;
    hooks.nowUs = [&] { return now; };
    hooks.restartEncoder = [&](int rate) { seen.push_back(rate); };
    local.setHooks(hooks);
    local.createRelaySlot();
    int client = local.attachRelay();
    Bytes key = accessUnit(true, c.bytesPerRead, 0);
    local.pushVideo(key.data(), key.size());
    for (int i = 1; i < 36; ++i) {
      Bytes u = accessUnit(false, c.bytesPerRead, i);
      local.pushVideo(u.data(), u.size());
    }
    MediaPacketHeader h;
    // Backlog stays above 5 packets: the window opens at the first read and
    // closes on the 30th, 3.0015 s later.
    for (int i = 0; i < 30 && seen.empty(); ++i) {
      ASSERT_EQ(local.getData(1, client, &h, payload.data(), payload.size()), 1);
      if (i < 29) now += 103'500;
    }
    ASSERT_EQ(seen.size(), 1u) << c.bytesPerRead;
    EXPECT_NEAR(seen[0], c.expected, 16) << c.bytesPerRead;
    now += StreamBuffer::kRecoverUs + 1;
    ASSERT_EQ(local.getData(1, client, &h, payload.data(), payload.size()), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], 0);
  }
}

TEST_F(CameraServerTest, ReaderSlotsDoNotTouchTheEncoder) {
  int slot;
  int client = server.addClient(&slot);
  push(true, 50'000, 0);
  for (int i = 1; i < 40; ++i) push(false, 50'000, i);
  MediaPacketHeader h;
  for (int i = 0; i < 35; ++i) {
    ASSERT_EQ(read(slot, client, &h), 1);
    advanceMs(200);
  }
  EXPECT_TRUE(restarts.empty());
}

TEST_F(CameraServerTest, OversizePacketForTheReaderIsSkippedNotOverflowed) {
  server.createRecorderSlot();
  int client = server.attachRecorder();
  push(true, 5000, 1);
  push(false, 100, 2);
  push(true, 100, 3);
  MediaPacketHeader h;
  uint8_t small[1000];
  // The dependent frame goes with the dropped key frame.
  ASSERT_EQ(server.getData(0, client, &h, small, sizeof small), 1);
  EXPECT_EQ(h.type, MediaPacketHeader::kKeyFrame);
  EXPECT_EQ(seqOf(small, h.size), 3u);
}

// Six readers draining at different paces against one writer at a fixed
// rate: the ones that keep up see every packet in order; the one that stalls
// loses packets and resumes at a key frame without disturbing the others.
TEST_F(CameraServerTest, SixReadersAtDifferentSpeeds) {
  server.createRecorderSlot();
  server.createRelaySlot();
  struct Reader {
    int slot = 0;
    int client = 0;
    int perStep = 0;    // packets read per writer step (0: all queued)
    int everySteps = 1;  // reads only every n steps
    int stallUntil = 0;  // reads nothing before this step
    std::vector<uint32_t> seqs;
    std::vector<bool> keys;
  };
  Reader readers[6];
  readers[0].client = server.attachRecorder();
  readers[1].slot = 1;
  readers[1].client = server.attachRelay();
  for (int i = 2; i < 6; ++i) readers[i].client = server.addClient(&readers[i].slot);
  readers[2].perStep = 2;
  readers[3].perStep = 1;
  readers[4].everySteps = 10;
  readers[5].stallUntil = 150;  // 150 x 20 kB overflows its 2 MiB ring

  constexpr uint32_t kSteps = 400;
  for (uint32_t step = 0; step < kSteps + 20; ++step) {
    if (step < kSteps) push(step % 30 == 0, 20'000, step);
    advanceMs(33);
    for (auto& r : readers) {
      if (static_cast<int>(step) < r.stallUntil || step % r.everySteps != 0) continue;
      MediaPacketHeader h;
      for (int n = 0; r.perStep == 0 || n < r.perStep; ++n) {
        if (read(r.slot, r.client, &h) != 1) break;
        r.seqs.push_back(seqOf(payload.data(), h.size));
        r.keys.push_back(h.type == MediaPacketHeader::kKeyFrame);
      }
    }
  }
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(readers[i].seqs.size(), kSteps);
    for (uint32_t k = 0; k < kSteps; ++k) ASSERT_EQ(readers[i].seqs[k], k);
  }
  const Reader& slow = readers[5];
  ASSERT_FALSE(slow.seqs.empty());
  EXPECT_LT(slow.seqs.size(), kSteps);
  EXPECT_EQ(slow.seqs.back(), kSteps - 1);
  int gaps = 0;
  for (size_t k = 1; k < slow.seqs.size(); ++k) {
    ASSERT_GT(slow.seqs[k], slow.seqs[k - 1]);
    if (slow.seqs[k] == slow.seqs[k - 1] + 1) continue;
    ++gaps;
    EXPECT_TRUE(slow.keys[k]) << slow.seqs[k];
  }
  EXPECT_GE(gaps, 1);
}

// The same fan-out on real threads: whatever the scheduling, each reader's
// packets come in order and every gap ends at a key frame.
TEST(CameraServerReaders, ReaderThreadsSeeOrderedStreamsWithGapsOnlyBeforeKeyFrames) {
  CameraServer server;
  server.createRecorderSlot();
  server.createRelaySlot();
  struct Reader {
    int slot = 0;
    int client = 0;
    int pauseUs = 0;
    std::vector<uint32_t> seqs;
    std::vector<bool> keys;
  };
  Reader readers[6];
  readers[0].client = server.attachRecorder();
  readers[1].slot = 1;
  readers[1].client = server.attachRelay();
  for (int i = 2; i < 6; ++i) {
    readers[i].client = server.addClient(&readers[i].slot);
    readers[i].pauseUs = (i - 1) * 400;
  }
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (auto& r : readers) {
    threads.emplace_back([&server, &r, &done] {
      Bytes buf(1 << 20);
      MediaPacketHeader h;
      for (;;) {
        int got = server.getData(r.slot, r.client, &h, buf.data(), buf.size());
        if (got == 1) {
          r.seqs.push_back(seqOf(buf.data(), h.size));
          r.keys.push_back(h.type == MediaPacketHeader::kKeyFrame);
          if (r.pauseUs) std::this_thread::sleep_for(std::chrono::microseconds(r.pauseUs));
          continue;
        }
        if (done) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  for (uint32_t i = 0; i < 600; ++i) {
    Bytes u = accessUnit(i % 30 == 0, 20'000, i);
    server.pushVideo(u.data(), u.size());
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  done = true;
  for (auto& t : threads) t.join();
  for (const auto& r : readers) {
    ASSERT_FALSE(r.seqs.empty());
    EXPECT_TRUE(r.keys[0]);
    for (size_t k = 1; k < r.seqs.size(); ++k) {
      ASSERT_GT(r.seqs[k], r.seqs[k - 1]);
      if (r.seqs[k] != r.seqs[k - 1] + 1) {
        EXPECT_TRUE(r.keys[k]) << r.seqs[k];
      }
    }
  }
}

}  // namespace
