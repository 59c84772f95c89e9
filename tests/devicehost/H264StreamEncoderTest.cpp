// The H.264 encoder: its bounded queue, restarts, the statistics window and
// the access units it hands on (parameter sets in front of every IDR, one
// key frame every interval), checked against ffprobe's reading of them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "devicehost/capture/EncoderStats.h"
#include "devicehost/capture/H264StreamEncoder.h"
#include "support/Eventually.h"
#include "support/TempDir.h"
#include "MediaProbe.h"

namespace {

using testsupport::runCommand;
using mediaprobe::probeKeyFrames;
using mediaprobe::probeSize;
using testsupport::TempDir;

std::vector<uint8_t> greyFrame(int w, int h, uint8_t luma) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2, 128);
  std::fill(f.begin(), f.begin() + w * h, luma);
  return f;
}

TEST(H264StreamEncoder, SixtyFirstFrameDropsTheOldest) {
  H264StreamEncoder encoder([](const uint8_t*, size_t) {});
  for (int i = 0; i < 61; ++i) encoder.pushFrame(std::vector<uint8_t>(1, static_cast<uint8_t>(i)));
  EXPECT_EQ(encoder.queuedFrames(), 60u);
  EXPECT_EQ(encoder.droppedFrames(), 1);
}

TEST(H264StreamEncoder, RestartDiscardsWhatWasQueued) {
  H264StreamEncoder encoder([](const uint8_t*, size_t) {});
  ASSERT_TRUE(encoder.open("", 64, 48, 10, 5, 100'000));
  for (int i = 0; i < 5; ++i) encoder.pushFrame(greyFrame(64, 48, 100));
  encoder.close();
  ASSERT_TRUE(encoder.open("", 64, 48, 10, 5, 50'000));
  EXPECT_EQ(encoder.queuedFrames(), 0u);
  EXPECT_EQ(encoder.bitrate(), 50'000);
}

TEST(H264StreamEncoder, StatisticsOfAFiveSecondWindow) {
  EncoderStats stats;
  int64_t t = 10'000'000;
  stats.onPacket(100, t);  // opens both windows; its bytes are not counted
  for (int i = 1; i <= 250; ++i) stats.onPacket(2000, t + i * 10'000);
  EXPECT_EQ(stats.fps(), 0);  // nothing published before a window closes
  EXPECT_EQ(stats.kbps(), 0);
  stats.onPacket(2000, t + 5'000'000);
  EXPECT_EQ(stats.kbps(), 781);  // 250 x 2000 x 8 / 1024 / 5
  EXPECT_EQ(stats.fps(), 50);    // 251 frames / 5
}

TEST(H264StreamEncoder, EveryKeyFrameCarriesItsParameterSetsAndFfprobeReadsTheStream) {
  TempDir dir;
  std::vector<std::string> units;
  H264StreamEncoder encoder([&](const uint8_t* p, size_t n) { units.emplace_back(reinterpret_cast<const char*>(p), n); });
  ASSERT_TRUE(encoder.open("", 160, 120, 10, 5, 200'000));
  encoder.setRunning();
  std::thread video([&] { encoder.run(); });
  // A frame of another size, queued across a restart, is skipped rather
  // than copied into the picture.
  encoder.pushFrame(greyFrame(320, 240, 50));
  for (int i = 0; i < 20; ++i) encoder.pushFrame(greyFrame(160, 120, static_cast<uint8_t>(16 + i * 10)));
  ASSERT_TRUE(testsupport::eventually([&] { return encoder.framesEncoded() == 20; }));
  encoder.stop();
  video.join();

  ASSERT_EQ(units.size(), 20u);  // zero latency: one unit per frame
  std::string stream;
  for (size_t i = 0; i < units.size(); ++i) {
    const std::string& u = units[i];
    bool idr = i % 5 == 0;
    EXPECT_EQ(u.compare(0, 5, std::string("\x00\x00\x00\x01\x67", 5)) == 0, idr) << "unit " << i;
    stream += u;
  }
  ASSERT_TRUE(testsupport::writeFile(dir.file("out.h264"), stream));
  EXPECT_EQ(probeKeyFrames(dir.file("out.h264")), "10000100001000010000");
  EXPECT_EQ(probeSize(dir.file("out.h264")), "160x120");
}

// A key frame asked for (a viewer joined) is the next picture encoded, with
// its parameter sets in front, and the group goes on from it.
TEST(H264StreamEncoder, AKeyFrameAskedForIsTheNextPicture) {
  TempDir dir;
  std::vector<std::string> units;
  H264StreamEncoder encoder([&](const uint8_t* p, size_t n) { units.emplace_back(reinterpret_cast<const char*>(p), n); });
  ASSERT_TRUE(encoder.open("", 160, 120, 10, 50, 200'000));
  encoder.setRunning();
  std::thread video([&] { encoder.run(); });
  for (int i = 0; i < 7; ++i) encoder.pushFrame(greyFrame(160, 120, static_cast<uint8_t>(16 + i * 10)));
  ASSERT_TRUE(testsupport::eventually([&] { return encoder.framesEncoded() == 7; }));
  encoder.requestKeyFrame();
  for (int i = 0; i < 5; ++i) encoder.pushFrame(greyFrame(160, 120, static_cast<uint8_t>(100 + i * 10)));
  ASSERT_TRUE(testsupport::eventually([&] { return encoder.framesEncoded() == 12; }));
  encoder.stop();
  video.join();
  ASSERT_EQ(units.size(), 12u);
  std::string stream;
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].compare(0, 5, std::string("\x00\x00\x00\x01\x67", 5)) == 0, i == 0 || i == 7) << "unit " << i;
    stream += units[i];
  }
  ASSERT_TRUE(testsupport::writeFile(dir.file("out.h264"), stream));
  EXPECT_EQ(probeKeyFrames(dir.file("out.h264")), "100000010000");
}

}  // namespace
