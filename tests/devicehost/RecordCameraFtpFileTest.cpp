// Camera uploads made by the FFmpeg command line, converted into ".fm"
// recordings: the index, the end after a minute, ADTS on every AAC payload,
// streams that decrypt and decode again (ffprobe), and the uploads that
// cannot become a recording reported as events and deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "core/media/FmFileHeader.h"
#include "core/media/StreamHeader.h"
#include "core/media/FmFileReader.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/MediaProbe.h"
#include "devicehost/ftp/RecordCameraFtpFile.h"
#include "support/Eventually.h"
#include "support/NoFreeDescriptors.h"
#include "support/TempDir.h"

namespace {

const std::string kBodyKey = "camera-key-16byt";
constexpr int kFtpFileCamera = 7;
constexpr int64_t kEndTime = 1'800'000'000;

using testsupport::readFile;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// What the hooks saw of one conversion.
struct Seen {
  std::string uploaded;  // the file's bytes at upload time
  int uploads = 0;
  int64_t start = 0;
  int64_t end = 0;
  std::vector<std::pair<int, int>> events;
};

RecordCameraFtpFile::Hooks hooksFor(Seen& seen) {
  RecordCameraFtpFile::Hooks hooks;
  hooks.headerKey = [] { return kHeaderKey; };
  hooks.bodyKey = [] { return kBodyKey; };
  hooks.upload = [&seen](const std::string& path, int camera, int64_t start, int64_t end) {
    EXPECT_EQ(camera, kFtpFileCamera);
    seen.uploaded = readFile(path);
    ++seen.uploads;
    seen.start = start;
    seen.end = end;
    return FileUploadReply::kTaken;
  };
  hooks.reportEvent = [&seen](int camera, int type) { seen.events.emplace_back(camera, type); };
  return hooks;
}

// MP4 keeps H.264 as length-prefixed units with SPS and PPS in "avcC";
// ffprobe reads the elementary stream with start codes.
std::string annexB(const std::string& avcc, const std::vector<std::string>& packets) {
  std::string out;
  const std::string start("\0\0\0\1", 4);
  auto u8 = [&](size_t i) { return static_cast<uint8_t>(avcc[i]); };
  size_t at = 5;
  for (int kind = 0; kind < 2 && at < avcc.size(); ++kind) {
    int count = kind == 0 ? (u8(at) & 0x1f) : u8(at);
    ++at;
    for (int i = 0; i < count && at + 2 <= avcc.size(); ++i) {
      size_t length = (size_t{u8(at)} << 8) | u8(at + 1);
      out += start + avcc.substr(at + 2, length);
      at += 2 + length;
    }
  }
  for (const std::string& p : packets) {
    for (size_t i = 0; i + 4 <= p.size();) {
      size_t length = (size_t{static_cast<uint8_t>(p[i])} << 24) | (size_t{static_cast<uint8_t>(p[i + 1])} << 16) |
                      (size_t{static_cast<uint8_t>(p[i + 2])} << 8) | static_cast<uint8_t>(p[i + 3]);
      out += start + p.substr(i + 4, length);
      i += 4 + length;
    }
  }
  return out;
}

class RecordCameraFtpFileTest : public ::testing::Test {
 protected:
  std::string make(const std::string& name, const std::string& ffmpegArgs) {
    std::string path = dir_.file(name);
    std::string command = "ffmpeg -v error -y " + ffmpegArgs + " '" + path + "'";
    EXPECT_EQ(testsupport::runCommand(command), 0) << command;
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(RecordCameraFtpFileTest, NinetySecondClipBecomesAMinuteLongRecordingThatDecodes) {
  std::string source = make("alarm.mp4",
                            "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=16000 "
                            "-t 90 -c:v libx264 -preset ultrafast -g 10 -keyint_min 10 -sc_threshold 0 "
                            "-c:a aac -b:a 32k -shortest");
  Seen seen;
  RecordCameraFtpFile converter(source, kFtpFileCamera, kEndTime, hooksFor(seen));
  ASSERT_EQ(converter.convert(), RecordCameraFtpFile::Outcome::kUploaded);
  EXPECT_FALSE(exists(source));
  EXPECT_FALSE(exists(converter.outputPath()));
  ASSERT_EQ(seen.uploads, 1);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_EQ(seen.end, kEndTime);
  EXPECT_EQ(seen.start, kEndTime - 60);

  FmFileReader reader;
  ASSERT_EQ(reader.open(seen.uploaded, kHeaderKey), FmFileReader::Status::kOk);
  const t_VideoHeader& h = reader.header().header;
  EXPECT_EQ(h.width, 160);
  EXPECT_EQ(h.height, 120);
  EXPECT_EQ(h.timeScale, 1000);
  // A key frame every second: entries at every second second, the index
  // count naming the last of them as the local store's files do.
  std::vector<uint32_t> seconds;
  for (const FmFileReader::Segment& s : reader.segments()) seconds.push_back(s.second);
  std::vector<uint32_t> expected;
  for (uint32_t s = 0; s <= 60; s += 2) expected.push_back(s);
  EXPECT_EQ(seconds, expected);
  EXPECT_EQ(h.indexCount, 60);

  std::vector<MediaChunkReassembler::Record> records = reader.records(kBodyKey);
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(records.back().header.isKeyFrame());
  EXPECT_GE(records.back().header.time - records.front().header.time, 60'000u);
  std::vector<std::string> video;
  std::string audio;
  for (const auto& r : records) {
    if (r.header.isAudio()) {
      ASSERT_GE(r.payload.size(), 7u);
      EXPECT_EQ(static_cast<uint8_t>(r.payload[0]), 0xFF);
      EXPECT_EQ(static_cast<uint8_t>(r.payload[1]) & 0xF0, 0xF0);
      size_t frameLength = ((static_cast<uint8_t>(r.payload[3]) & 0x03) << 11) |
                           (static_cast<uint8_t>(r.payload[4]) << 3) | (static_cast<uint8_t>(r.payload[5]) >> 5);
      EXPECT_EQ(frameLength, r.payload.size());
      audio += r.payload;
    } else {
      video.push_back(r.payload);
    }
  }
  std::string h264 = dir_.file("out.h264");
  std::ofstream(h264, std::ios::binary) << annexB(reader.header().videoExtradata, video);
  EXPECT_EQ(mediaprobe::probeSize(h264), "160x120");
  std::string keys = mediaprobe::probeKeyFrames(h264);
  EXPECT_EQ(keys.size(), video.size());
  std::string aac = dir_.file("out.aac");
  std::ofstream(aac, std::ios::binary) << audio;
  std::string codec;
  testsupport::runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + aac + "'", &codec);
  EXPECT_EQ(codec.substr(0, 3), "aac");
}

// Many IP cameras upload Motion JPEG in AVI with G.711 sound: every frame
// is a key frame, and the clip's own clock (not the conversion's) ends the
// recording after a minute.
TEST_F(RecordCameraFtpFileTest, MotionJpegAviBecomesAMinuteLongRecordingOfPictures) {
  std::string source = make("alarm.avi",
                            "-f lavfi -i testsrc=size=160x120:rate=2 -f lavfi -i sine=frequency=440:sample_rate=8000 "
                            "-t 75 -c:v mjpeg -q:v 8 -c:a pcm_mulaw -shortest -f avi");
  Seen seen;
  RecordCameraFtpFile converter(source, kFtpFileCamera, kEndTime, hooksFor(seen));
  ASSERT_EQ(converter.convert(), RecordCameraFtpFile::Outcome::kUploaded);
  ASSERT_EQ(seen.uploads, 1);
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(seen.start, kEndTime - 60);

  FmFileReader reader;
  ASSERT_EQ(reader.open(seen.uploaded, kHeaderKey), FmFileReader::Status::kOk);
  const t_VideoHeader& h = reader.header().header;
  EXPECT_EQ(StreamHeader::videoCodecId(h.videoCodecTag), AV_CODEC_ID_MJPEG);
  EXPECT_EQ(h.width, 160);
  EXPECT_EQ(h.height, 120);
  EXPECT_EQ(h.timeScale, 1000);
  EXPECT_EQ(h.audioSampleRate, 8000u);
  EXPECT_EQ(h.audioChannels, 1);
  std::vector<uint32_t> seconds;
  for (const FmFileReader::Segment& s : reader.segments()) seconds.push_back(s.second);
  std::vector<uint32_t> expected;
  for (uint32_t s = 0; s <= 60; s += 2) expected.push_back(s);
  EXPECT_EQ(seconds, expected);

  std::vector<MediaChunkReassembler::Record> records = reader.records(kBodyKey);
  ASSERT_FALSE(records.empty());
  size_t pictures = 0;
  size_t sounds = 0;
  for (const auto& r : records) {
    if (r.header.isAudio()) {
      ++sounds;
      continue;
    }
    EXPECT_TRUE(r.header.isKeyFrame());
    ++pictures;
  }
  EXPECT_GT(sounds, 0u);
  // The clip's clock starts at its first time that is not zero (the
  // second picture here); it ends with the first picture a minute after
  // that, and no picture on the way is lost.
  uint32_t span = records.back().header.time - records.front().header.time;
  EXPECT_GE(span, 60'000u);
  EXPECT_LE(span, 60'500u);
  EXPECT_EQ(pictures, span / 500 + 1);
  // Each picture is a whole JPEG that decodes on its own.
  std::string picture = dir_.file("picture.jpg");
  std::ofstream(picture, std::ios::binary) << records.back().payload;
  EXPECT_EQ(mediaprobe::probeSize(picture), "160x120");
  EXPECT_EQ(mediaprobe::probeKeyFrames(picture), "1");
}

TEST_F(RecordCameraFtpFileTest, UploadsThatCannotBecomeRecordingsAreReportedAndDeleted) {
  struct Case {
    const char* name;
    RecordCameraFtpFile::Outcome outcome;
  } cases[] = {
      {"sound.m4a", RecordCameraFtpFile::Outcome::kNoVideo},
      {"garbage.mp4", RecordCameraFtpFile::Outcome::kUnreadable},
      {"blocked.mp4", RecordCameraFtpFile::Outcome::kNoOutput},
  };
  make("sound.m4a", "-f lavfi -i sine=frequency=440:sample_rate=16000 -t 3 -c:a aac");
  std::ofstream(dir_.file("garbage.mp4"), std::ios::binary) << std::string(5000, '\x5a');
  make("blocked.mp4", "-f lavfi -i testsrc=size=160x120:rate=10 -t 2 -c:v libx264 -preset ultrafast");
  // The output's name is taken by a folder, so the output cannot be made.
  ASSERT_EQ(mkdir((dir_.file("blocked.mp4") + "1").c_str(), 0700), 0);
  for (const Case& c : cases) {
    Seen seen;
    RecordCameraFtpFile converter(dir_.file(c.name), kFtpFileCamera, kEndTime, hooksFor(seen));
    EXPECT_EQ(converter.convert(), c.outcome) << c.name;
    EXPECT_EQ(seen.uploads, 0) << c.name;
    EXPECT_EQ(seen.events, (std::vector<std::pair<int, int>>{{kFtpFileCamera, RecordCameraFtpFile::kEventType}})) << c.name;
    EXPECT_FALSE(exists(dir_.file(c.name))) << c.name;
  }
}

// Out of descriptors is a shortage that passes, not an unreadable upload:
// with none free the output cannot be made, with one free the input cannot
// be opened ("Could not open input url"). Either way the upload stays, no
// event is reported, and a later try makes the recording.
TEST_F(RecordCameraFtpFileTest, OutOfDescriptorsTheUploadIsKeptForALaterTry) {
  std::string source = make("later.mp4", "-f lavfi -i testsrc=size=160x120:rate=10 -t 3 -c:v libx264 -preset ultrafast -g 10");
  const std::string bytes = readFile(source);
  for (size_t free : {0u, 1u}) {
    SCOPED_TRACE(free);
    Seen seen;
    RecordCameraFtpFile converter(source, kFtpFileCamera, kEndTime, hooksFor(seen));
    RecordCameraFtpFile::Outcome outcome;
    {
      testsupport::NoFreeDescriptors none;
      ASSERT_TRUE(none.ok());
      none.release(free);
      outcome = converter.convert();
    }
    EXPECT_EQ(outcome, RecordCameraFtpFile::Outcome::kRetryLater);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_EQ(seen.uploads, 0);
    EXPECT_TRUE(readFile(source) == bytes);
    EXPECT_FALSE(exists(converter.outputPath()));
  }
  Seen seen;
  RecordCameraFtpFile converter(source, kFtpFileCamera, kEndTime, hooksFor(seen));
  EXPECT_EQ(converter.convert(), RecordCameraFtpFile::Outcome::kUploaded);
  EXPECT_EQ(seen.uploads, 1);
  EXPECT_TRUE(seen.events.empty());
}

TEST_F(RecordCameraFtpFileTest, ConversionThreadRunsToItsEnd) {
  std::string source = make("short.mp4", "-f lavfi -i testsrc=size=160x120:rate=10 -t 3 -c:v libx264 -preset ultrafast -g 10");
  Seen seen;
  RecordCameraFtpFile converter(source, kFtpFileCamera, kEndTime, hooksFor(seen));
  converter.start();
  ASSERT_TRUE(testsupport::eventually([&] { return !converter.running(); }, 30000));
  EXPECT_EQ(converter.outcome(), RecordCameraFtpFile::Outcome::kUploaded);
  EXPECT_EQ(seen.uploads, 1);
}

// The program closes while a conversion runs: the conversion stops, its
// half-written output goes, and the upload stays whole for the next start.
TEST_F(RecordCameraFtpFileTest, AStoppedConversionKeepsItsUpload) {
  std::string source = make("stopped.mp4", "-f lavfi -i testsrc=size=160x120:rate=10 -t 3 -c:v libx264 -preset ultrafast -g 10");
  const std::string bytes = readFile(source);
  Seen seen;
  RecordCameraFtpFile::Hooks hooks = hooksFor(seen);
  RecordCameraFtpFile* self = nullptr;
  // The body key is asked for with the first key unit: the stop comes in
  // the middle of the packet loop.
  hooks.bodyKey = [&self] {
    self->requestStop();
    return kBodyKey;
  };
  RecordCameraFtpFile converter(source, kFtpFileCamera, kEndTime, hooks);
  self = &converter;
  EXPECT_EQ(converter.convert(), RecordCameraFtpFile::Outcome::kStopped);
  EXPECT_EQ(seen.uploads, 0);
  EXPECT_TRUE(seen.events.empty());
  EXPECT_EQ(readFile(source), bytes);
  EXPECT_FALSE(exists(converter.outputPath()));
}

}  // namespace
