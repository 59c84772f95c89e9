// The timeline strip's thumbnail thread: key-frame records refused before
// anything is allocated, recordings made by ffmpeg and our recorder decoded
// with their own stream description (parameter sets in band or only in the
// header, B frames) into an icon-sized picture of the right second, and a
// thread that sleeps while it has nothing to do.
#include <gtest/gtest.h>

#include <thread>

#include "core/media/FmFileReader.h"
#include "core/media/MediaPacketHeader.h"
#include "player/PlayerFixture.h"
#include "player/decode/StreamCodecTags.h"
#include "player/history/StripThumbnailDecoder.h"
#include "rangestore/FmRecordingMaker.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

std::string wireRecord(uint8_t type, uint32_t timeMs, const std::string& payload, uint32_t claimedSize) {
  MediaPacketHeader h;
  h.type = type;
  h.time = timeMs;
  h.size = claimedSize;
  std::string r(MediaPacketHeader::kSize, '\0');
  h.writeWire(reinterpret_cast<uint8_t*>(r.data()));
  return r + payload;
}

// The luma level a grey RGB value was scaled from (limited range).
int lumaOf(uint8_t rgb) { return rgb * 219 / 255 + 16; }

struct Recording {
  FmFileHeader::Parsed header;
  std::vector<MediaChunkReassembler::Record> records;
};

bool recordClip(const FmRecordingSpec& spec, const std::string& scratch, Recording* out) {
  std::string file = FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch);
  if (file.empty()) return false;
  FmFileReader reader;
  if (reader.open(file, kHeaderKey) != FmFileReader::Status::kOk) return false;
  out->header = reader.header();
  out->records = reader.records(kMediaKey);
  return !out->records.empty();
}

// The job the strip makes for the key frame at a second of the recording,
// as the thumbnail fetch hands it over.
StripThumbnailJob jobAt(const Recording& rec, uint32_t timeMs, bool withDescription) {
  StripThumbnailJob job;
  job.ticket = 7;
  job.path = "/11_1.fm";
  job.eventTime = 1234;
  for (const auto& r : rec.records) {
    if (!r.header.isKeyFrame() || r.header.time < timeMs) continue;
    EXPECT_TRUE(StripThumbnailDecoder::parseRecord(
        wireRecord(r.header.type, r.header.time, r.payload, static_cast<uint32_t>(r.payload.size())), &job.frame));
    break;
  }
  if (withDescription) {
    job.codec = videoCodecFromTag(rec.header.header.videoCodecTag);
    job.width = rec.header.header.width;
    job.height = rec.header.header.height;
    job.extradata.assign(rec.header.videoExtradata.begin(), rec.header.videoExtradata.end());
  }
  return job;
}

}  // namespace

TEST(StripThumbnailDecoderTest, RecordsThatAreNotOneWholeVideoFrameAreRefused) {
  const std::string payload(32, 'x');
  struct Case {
    const char* name;
    std::string record;
    bool ok;
  } cases[] = {
      {"a key frame", wireRecord(0x82, 5, payload, 32), true},
      {"a plain frame", wireRecord(0x80, 5, payload, 32), true},
      {"shorter than its header", std::string("\x82\0\0", 3), false},
      {"host-form type byte", std::string(1, '\x02') + wireRecord(0x82, 5, payload, 32).substr(1), false},
      {"size beyond the bytes", wireRecord(0x82, 5, payload, 33), false},
      {"size short of the bytes", wireRecord(0x82, 5, payload, 31), false},
      {"no payload", wireRecord(0x82, 5, "", 0), false},
      {"sound", wireRecord(0x81, 5, payload, 32), false},
      {"size over the bound", wireRecord(0x82, 5, "", StripThumbnailDecoder::kMaxPayload + 1), false},
  };
  for (const Case& c : cases) {
    MediaFrame frame;
    EXPECT_EQ(StripThumbnailDecoder::parseRecord(c.record, &frame), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(frame.data.size(), payload.size()) << c.name;
      EXPECT_EQ(frame.timeMs, 5u) << c.name;
      EXPECT_TRUE(frame.isVideo()) << c.name;
    }
  }
}

// Cameras record with and without parameter sets before each key frame, and
// some with B frames (a decoder then holds a lone key frame back).
TEST(StripThumbnailDecoderTest, AKeyFrameBecomesAnIconOfThatSecondWithTheClipsDescription) {
  struct Case {
    const char* name;
    bool inBand;
    bool bFrames;
  } cases[] = {
      {"parameter sets in band", true, false},
      {"parameter sets only in the header", false, false},
      {"B frames", true, true},
  };
  StripThumbnailDecoder decoder;
  ASSERT_TRUE(decoder.start());
  for (const Case& c : cases) {
    TempDir scratch;
    FmRecordingSpec spec;
    spec.seconds = 4;
    spec.width = 160;
    spec.height = 90;
    spec.inBandHeaders = c.inBand;
    spec.bFrames = c.bFrames;
    Recording rec;
    if (!recordClip(spec, scratch.path(), &rec)) GTEST_SKIP() << "ffmpeg cannot make the recording";
    const uint32_t secondTwo = FmRecordingMaker::pictureTimeMs(spec, 2 * spec.fps);
    const uint64_t done = decoder.decoded() + decoder.failed() + 1;
    decoder.submit(jobAt(rec, secondTwo, true));
    ASSERT_TRUE(testsupport::eventually([&] { return decoder.decoded() + decoder.failed() >= done; }, 10000))
        << c.name;
    std::vector<StripThumbnail> results = decoder.takeResults();
    ASSERT_EQ(results.size(), 1u) << c.name;
    const StripThumbnail& icon = results[0];
    EXPECT_EQ(icon.ticket, 7u) << c.name;
    EXPECT_EQ(icon.path, "/11_1.fm") << c.name;
    EXPECT_EQ(icon.eventTime, 1234) << c.name;
    // Scaled straight to the strip's icon: 100 wide, the picture's shape.
    EXPECT_EQ(icon.width, StripThumbnailDecoder::kIconWidth) << c.name;
    EXPECT_EQ(icon.height, 56) << c.name;
    ASSERT_EQ(icon.rgba.size(), static_cast<size_t>(icon.width * icon.height * 4)) << c.name;
    const uint8_t middle = icon.rgba[(icon.height / 2 * icon.width + icon.width / 2) * 4];
    EXPECT_EQ(FmRecordingMaker::pictureFromLuma(lumaOf(middle)), (2 * spec.fps) % 28) << c.name;
    if (c.inBand) continue;
    // Without the header's parameter sets that key frame cannot be decoded.
    const uint64_t failed = decoder.failed();
    decoder.submit(jobAt(rec, secondTwo, false));
    ASSERT_TRUE(testsupport::eventually([&] { return decoder.failed() > failed; }, 10000)) << c.name;
    EXPECT_TRUE(decoder.takeResults().empty()) << c.name;
  }
}

// Waiting on its condition, the thread wakes only for work or the stop.
TEST(StripThumbnailDecoderTest, AnIdleThreadSleepsAndStopsAtOnce) {
  StripThumbnailDecoder decoder;
  ASSERT_TRUE(decoder.start());
  EXPECT_TRUE(decoder.running());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(decoder.wakeups(), 0u);
  // Broken work is taken and dropped; the thread sleeps again.
  StripThumbnailJob job;
  job.ticket = 1;
  job.frame.flags = MediaFrame::kKey;
  job.frame.data.assign(64, 0x17);
  decoder.submit(std::move(job));
  ASSERT_TRUE(testsupport::eventually([&] { return decoder.failed() == 1; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(decoder.wakeups(), 1u);
  decoder.stop();
  EXPECT_FALSE(decoder.running());
  EXPECT_EQ(decoder.wakeups(), 2u);
}

// A cell reset forgets its waiting job; a newer job for a cell replaces its
// older one; the queue never grows past its bound.
TEST(StripThumbnailDecoderTest, WaitingJobsAreReplacedCancelledAndBounded) {
  StripThumbnailDecoder decoder;  // not started: jobs only wait
  for (uint64_t t = 0; t < StripThumbnailDecoder::kMaxJobs + 5; ++t) {
    StripThumbnailJob job;
    job.ticket = t;
    decoder.submit(std::move(job));
  }
  StripThumbnailJob again;
  again.ticket = 10;
  decoder.submit(std::move(again));
  decoder.cancel(11);
  ASSERT_TRUE(decoder.start());
  // Every waiting job is broken: each one taken counts as failed.
  ASSERT_TRUE(testsupport::eventually(
      [&] { return decoder.failed() == StripThumbnailDecoder::kMaxJobs - 1; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(decoder.failed(), StripThumbnailDecoder::kMaxJobs - 1);
}
