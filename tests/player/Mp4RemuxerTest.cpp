// Saving what a player plays: received H.264 (+AAC) frames remuxed into an
// MP4 that ffprobe and ffmpeg read, and the failures (a folder that takes no
// file, a disk that fills) ending in a clear error with nothing left behind.
#include "player/render/Mp4Remuxer.h"

#include <dirent.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "EncodedClip.h"
#include "EncodedTone.h"
#include "player/render/SavedFile.h"
#include "player/render/StreamRecorder.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using std::chrono_literals::operator""s;
using std::chrono_literals::operator""ms;

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

struct Probe {
  bool read = false;
  double duration = 0;
  double start = 0;
  std::vector<std::string> streams;  // "video:h264", "audio:aac"
};

Probe probe(const std::string& path) {
  Probe p;
  std::string out;
  if (testsupport::runCommand("ffprobe -v error -show_entries format=duration,start_time:stream=codec_type,codec_name "
                              "-of json '" + path + "'",
                              &out) != 0) {
    return p;
  }
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(out.data(), out.data() + out.size(), &root, &errors)) return p;
  p.read = true;
  p.duration = std::atof(root["format"]["duration"].asCString());
  p.start = std::atof(root["format"]["start_time"].asCString());
  for (const Json::Value& s : root["streams"]) {
    p.streams.push_back(s["codec_type"].asString() + ":" + s["codec_name"].asString());
  }
  return p;
}

// Every frame of the file decodes without a complaint.
bool decodesCleanly(const std::string& path) {
  std::string out;
  return testsupport::runCommand("ffmpeg -v error -i '" + path + "' -f null - 2>&1", &out) == 0 && out.empty();
}

// The ADTS header a camera may keep in front of a raw AAC frame, written
// from its layout: sync FFF, MPEG-4, no CRC; AAC LC (profile 1), 8000 Hz
// (index 11), one channel, frame length with the header, fullness 7FF.
std::string withAdts(const std::string& raw) {
  const size_t length = raw.size() + 7;
  std::string h(7, '\0');
  h[0] = static_cast<char>(0xFF);
  h[1] = static_cast<char>(0xF1);
  h[2] = static_cast<char>((1 << 6) | (11 << 2) | (1 >> 2));
  h[3] = static_cast<char>(((1 & 3) << 6) | ((length >> 11) & 0x03));
  h[4] = static_cast<char>((length >> 3) & 0xFF);
  h[5] = static_cast<char>(((length & 0x07) << 5) | 0x1F);
  h[6] = static_cast<char>(0xFC);
  return h + raw;
}

struct Media {
  PushStreamInfo video;
  PushAudioInfo audio;
  std::vector<MediaFrame> frames;  // in arrival order
};

constexpr int kFps = 25;

// seconds of 320x180 pictures (a key frame each second) in the given time
// unit, with the tone's frames in between when sound is asked for.
Media makeMedia(double seconds, uint32_t timeUnit, bool sound, bool adts, int leadingNonKey = 0) {
  Media m;
  const int pictures = static_cast<int>(seconds * kFps);
  // Joined between key frames: the stream starts with the last pictures of
  // a group whose key frame never came.
  const int skipped = leadingNonKey > 0 ? kFps - leadingNonKey : 0;
  EncodedClip clip = encodeClip(320, 180, pictures + skipped + leadingNonKey, kFps);
  if (clip.packets.empty()) return m;
  m.video.videoCodec = AV_CODEC_ID_H264;
  m.video.width = clip.width;
  m.video.height = clip.height;
  m.video.timeUnit = timeUnit;
  EncodedTone tone;
  if (sound) {
    tone = encodeTone(8000, 440, seconds);
    if (tone.frames.empty()) return Media{};
    m.audio.codec = AV_CODEC_ID_AAC;
    m.audio.sampleRate = tone.sampleRate;
    m.audio.channels = 1;
    if (!adts) m.audio.extradata = tone.config;
  }
  auto ticks = [timeUnit](double s) { return static_cast<uint32_t>(std::llround(s * timeUnit)); };
  // A camera's clock starts anywhere: the file's times start at its first key frame.
  const uint32_t cameraStart = 123456;
  size_t a = 0;
  for (int i = skipped; i < static_cast<int>(clip.packets.size()); ++i) {
    int index = i - skipped - leadingNonKey;
    const double t = static_cast<double>(index) / kFps;
    while (sound && a < tone.frames.size() && a * 1024.0 / tone.sampleRate <= t) {
      MediaFrame f;
      f.flags = MediaFrame::kAudio;
      f.timeMs = cameraStart + ticks(a * 1024.0 / tone.sampleRate);
      std::string data = adts ? withAdts(tone.frames[a]) : tone.frames[a];
      f.data.assign(data.begin(), data.end());
      m.frames.push_back(std::move(f));
      ++a;
    }
    m.frames.push_back(videoFrame(clip.packets[i].get(), cameraStart + ticks(t)));
  }
  return m;
}

class Mp4RemuxerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::runCommand("command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "ffprobe is not installed";
  }
  testsupport::TempDir dir;
};

struct Case {
  const char* name;
  uint32_t timeUnit;
  bool sound;
  bool adts;
  int leadingNonKey;
  std::vector<std::string> streams;
};

TEST_F(Mp4RemuxerTest, FramesAsReceivedBecomeAnMp4ThatPlaysForTheirDuration) {
  const Case cases[] = {
      {"pictures only, millisecond clock", 1000, false, false, 0, {"video:h264"}},
      {"pictures and raw AAC with its config", 1000, true, false, 0, {"video:h264", "audio:aac"}},
      {"ADTS AAC without a config, 90 kHz clock", 90000, true, true, 0, {"video:h264", "audio:aac"}},
      {"joined between key frames", 1000, true, false, 12, {"video:h264", "audio:aac"}},
  };
  const double seconds = 3.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Media m = makeMedia(seconds, c.timeUnit, c.sound, c.adts, c.leadingNonKey);
    if (m.frames.empty()) GTEST_SKIP() << "no H.264 or AAC encoder here";
    const std::string folder = dir.file(std::to_string(c.timeUnit) + (c.sound ? "s" : "") + (c.adts ? "a" : "") +
                                        std::to_string(c.leadingNonKey));
    auto file = std::make_unique<SavedFile>();
    ASSERT_TRUE(file->open(folder));
    Mp4Remuxer remuxer;
    ASSERT_TRUE(remuxer.open(std::move(file), m.video, m.audio));
    for (const MediaFrame& f : m.frames) ASSERT_TRUE(remuxer.write(f));
    ASSERT_TRUE(remuxer.finish("garden.mp4"));
    EXPECT_EQ(remuxer.path(), folder + "/garden.mp4");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"garden.mp4"}) << "a temporary file was left";
    Probe p = probe(remuxer.path());
    ASSERT_TRUE(p.read);
    EXPECT_EQ(p.streams, c.streams);
    EXPECT_NEAR(p.start, 0.0, 0.05);
    EXPECT_NEAR(p.duration, seconds, 0.2);
    EXPECT_TRUE(decodesCleanly(remuxer.path()));
  }
}

// A second save with the same name keeps the first.
TEST_F(Mp4RemuxerTest, ASecondSaveUnderTheSameNameKeepsTheFirst) {
  Media m = makeMedia(1.0, 1000, false, false);
  if (m.frames.empty()) GTEST_SKIP() << "no H.264 encoder here";
  std::vector<std::string> paths;
  for (int i = 0; i < 2; ++i) {
    auto file = std::make_unique<SavedFile>();
    ASSERT_TRUE(file->open(dir.path()));
    Mp4Remuxer remuxer;
    ASSERT_TRUE(remuxer.open(std::move(file), m.video, m.audio));
    for (const MediaFrame& f : m.frames) ASSERT_TRUE(remuxer.write(f));
    ASSERT_TRUE(remuxer.finish("garden.mp4"));
    paths.push_back(remuxer.path());
  }
  EXPECT_EQ(paths[0], dir.file("garden.mp4"));
  EXPECT_EQ(paths[1], dir.file("garden (2).mp4"));
  EXPECT_TRUE(probe(paths[0]).read);
}

// No key frame ever came: nothing is saved, and no empty file stays.
TEST_F(Mp4RemuxerTest, WithoutAKeyFrameNothingIsSaved) {
  Media m = makeMedia(1.0, 1000, false, false);
  if (m.frames.empty()) GTEST_SKIP() << "no H.264 encoder here";
  auto file = std::make_unique<SavedFile>();
  ASSERT_TRUE(file->open(dir.path()));
  Mp4Remuxer remuxer;
  ASSERT_TRUE(remuxer.open(std::move(file), m.video, m.audio));
  ASSERT_TRUE(remuxer.write(m.frames[1]));
  EXPECT_FALSE(remuxer.finish("garden.mp4"));
  EXPECT_EQ(remuxer.error(), ENODATA);
  EXPECT_TRUE(filesIn(dir.path()).empty());
}

// A file whose disk fills after some bytes, as a full disk answers.
class FillingFile : public SavedFile {
 public:
  explicit FillingFile(int64_t room) : room_(room) {}

 protected:
  ssize_t writeSome(int fd, const uint8_t* data, size_t size) override {
    if (room_ <= 0) {
      errno = ENOSPC;
      return -1;
    }
    size_t n = std::min<size_t>(size, static_cast<size_t>(room_));
    ssize_t written = SavedFile::writeSome(fd, data, n);
    if (written > 0) room_ -= written;
    return written;
  }

 private:
  int64_t room_;
};

class StreamRecorderTest : public Mp4RemuxerTest {
 protected:
  // Offers the frames as a player's reader does, then waits for the writer.
  StreamRecorder::Outcome record(StreamRecorder& recorder, const Media& m, bool stop) {
    for (const MediaFrame& f : m.frames) recorder.offer(f);
    if (stop) recorder.requestStop();
    EXPECT_TRUE(testsupport::eventually([&] { return recorder.done(); }, 30s, 10ms));
    recorder.join();
    return recorder.outcome();
  }
};

TEST_F(StreamRecorderTest, TheWriterThreadSavesWhatWasOfferedAndNamesItOnStop) {
  Media m = makeMedia(2.0, 1000, true, false);
  if (m.frames.empty()) GTEST_SKIP() << "no H.264 or AAC encoder here";
  StreamRecorder recorder;
  ASSERT_TRUE(recorder.start(dir.file("Videos"), "garden.mp4", m.video, m.audio));
  StreamRecorder::Outcome outcome = record(recorder, m, true);
  ASSERT_TRUE(outcome.saved) << "errno " << outcome.error;
  EXPECT_EQ(outcome.path, dir.file("Videos/garden.mp4"));
  EXPECT_NEAR(outcome.seconds, 2.0, 0.1);
  EXPECT_EQ(outcome.dropped, 0u);
  Probe p = probe(outcome.path);
  EXPECT_NEAR(p.duration, 2.0, 0.2);
  EXPECT_EQ(p.streams, (std::vector<std::string>{"video:h264", "audio:aac"}));
  // Nothing is taken after the end.
  recorder.offer(m.frames[0]);
  EXPECT_EQ(recorder.outcome().dropped, 0u);
}

// The disk fills while saving: the recorder ends by itself with ENOSPC,
// and neither the temporary file nor a named one stays.
TEST_F(StreamRecorderTest, AFullDiskEndsTheSaveWithItsErrorAndLeavesNoFile) {
  Media m = makeMedia(2.0, 1000, true, false);
  if (m.frames.empty()) GTEST_SKIP() << "no H.264 or AAC encoder here";
  for (int64_t room : {0, 100, 2000}) {
    SCOPED_TRACE(room);
    testsupport::TempDir folder;
    StreamRecorder recorder;
    ASSERT_TRUE(recorder.start(folder.path(), "garden.mp4", m.video, m.audio, std::make_unique<FillingFile>(room)));
    StreamRecorder::Outcome outcome = record(recorder, m, true);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.error, ENOSPC);
    EXPECT_TRUE(filesIn(folder.path()).empty()) << filesIn(folder.path()).front();
  }
}

// The same on a real file system that is full: a small tmpfs (root only).
TEST_F(StreamRecorderTest, ARealFullFileSystemLeavesNoFile) {
  Media m = makeMedia(6.0, 1000, true, false);
  if (m.frames.empty()) GTEST_SKIP() << "no H.264 or AAC encoder here";
  const std::string mountPoint = dir.file("small");
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  if (geteuid() != 0 || mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=8k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (errno " << errno << ")";
  }
  StreamRecorder recorder;
  bool started = recorder.start(mountPoint, "garden.mp4", m.video, m.audio);
  StreamRecorder::Outcome outcome = started ? record(recorder, m, true) : recorder.outcome();
  const std::vector<std::string> left = filesIn(mountPoint);
  umount(mountPoint.c_str());
  EXPECT_FALSE(outcome.saved);
  EXPECT_EQ(outcome.error, ENOSPC);
  EXPECT_TRUE(left.empty()) << left.front();
}

// A folder that takes no file: start says so at once, with the reason,
// and creates nothing. Root passes permission bits, so the check runs
// under an ordinary user's file-system identity (this thread only).
TEST_F(StreamRecorderTest, AFolderThatTakesNoFileIsRefusedAtStart) {
  Media m = makeMedia(1.0, 1000, false, false);
  if (m.frames.empty()) GTEST_SKIP() << "no H.264 encoder here";
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string locked = dir.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  struct Refusal {
    std::string folder;
    bool asUser;
    int error;
  };
  const Refusal refusals[] = {
      {locked, true, EACCES},
      {locked + "/Videos", true, EACCES},  // cannot be created either
      {dir.file("plain-file/Videos"), false, ENOTDIR},
      {"", false, ENOENT},
  };
  ASSERT_TRUE(testsupport::writeFile(dir.file("plain-file"), "x"));
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.folder);
    StreamRecorder recorder;
    const int before = r.asUser ? setfsuid(65534) : -1;
    const bool started = recorder.start(r.folder, "garden.mp4", m.video, m.audio);
    if (r.asUser) setfsuid(static_cast<uid_t>(before));
    EXPECT_FALSE(started);
    EXPECT_TRUE(recorder.done());
    EXPECT_EQ(recorder.outcome().error, r.error);
  }
  EXPECT_TRUE(filesIn(locked).empty());
}

// The camera's stream changes while saving (its picture size, or a hub
// camera's relay moving to another session): the file ends cleanly with
// the last picture before the change and the outcome says so; the same
// stream going on, parameter sets and all, stays in the one file.
TEST_F(StreamRecorderTest, ANewStreamEndsTheFileWhereItBegins) {
  Media first = makeMedia(2.0, 1000, false, false);
  if (first.frames.empty()) GTEST_SKIP() << "no H.264 encoder here";
  struct Case {
    const char* name;
    int width, height;  // of the pictures after the first two seconds
    bool changed;
    double seconds;  // saved
  } cases[] = {
      {"the same stream goes on", 320, 180, false, 4.0},
      {"a new picture size", 640, 360, true, 2.0},
      {"a smaller one", 160, 90, true, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EncodedClip next = encodeClip(c.width, c.height, 2 * kFps, kFps);
    ASSERT_FALSE(next.packets.empty());
    Media m = first;
    const uint32_t after = m.frames.back().timeMs + 1000 / kFps;
    for (size_t i = 0; i < next.packets.size(); ++i) {
      m.frames.push_back(videoFrame(next.packets[i].get(), after + static_cast<uint32_t>(i * 1000 / kFps)));
    }
    testsupport::TempDir folder;
    StreamRecorder recorder;
    ASSERT_TRUE(recorder.start(folder.path(), "gate.mp4", m.video, m.audio));
    StreamRecorder::Outcome outcome = record(recorder, m, !c.changed);
    ASSERT_TRUE(outcome.saved) << "errno " << outcome.error;
    EXPECT_EQ(outcome.streamChanged, c.changed);
    EXPECT_NEAR(outcome.seconds, c.seconds, 0.1);
    EXPECT_NEAR(probe(outcome.path).duration, c.seconds, 0.2);
    EXPECT_TRUE(decodesCleanly(outcome.path));
    std::string size;
    testsupport::runCommand("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + outcome.path + "'",
                            &size);
    EXPECT_EQ(size, "320,180\n");
    // Nothing of the new stream is taken after the end.
    recorder.offer(m.frames.back());
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"gate.mp4"});
  }
}

// At start the program sweeps the hidden files of saves that a crash or a
// kill cut short: only its own naming, and never one a live save holds.
TEST(SavedFileSweep, RemovesOnlyItsOwnUnfinishedFilesThatNobodyWrites) {
  testsupport::TempDir folder;
  SavedFile live;
  ASSERT_TRUE(live.open(folder.path()));
  const std::string liveName = live.temporaryPath().substr(folder.path().size() + 1);
  struct Entry {
    std::string name;
    bool removed;
  } entries[] = {
      {".orvendale-a1B2c3.part", true},    // a save that never ended
      {".orvendale-a1B2c.part", false},    // not the naming: five letters
      {".orvendale-a1B2c3.part~", false},
      {"orvendale-a1B2c3.part", false},    // not hidden
      {".orvendale-a1-2c3.part", false},
      {".other-a1B2c3.part", false},
      {"Gate 2026-01-05 10.00.00.mp4", false},
  };
  for (const Entry& e : entries) ASSERT_TRUE(testsupport::writeFile(folder.file(e.name), "x"));
  // A link named as ours is not followed, nor removed.
  ASSERT_EQ(symlink(folder.file("Gate 2026-01-05 10.00.00.mp4").c_str(), folder.file(".orvendale-Zz9Zz9.part").c_str()), 0);
  EXPECT_EQ(SavedFile::removeStale(folder.path()), 1);
  for (const Entry& e : entries) {
    struct stat st;
    EXPECT_EQ(lstat(folder.file(e.name).c_str(), &st) != 0, e.removed) << e.name;
  }
  struct stat st;
  EXPECT_EQ(lstat(folder.file(".orvendale-Zz9Zz9.part").c_str(), &st), 0);
  EXPECT_EQ(lstat(live.temporaryPath().c_str(), &st), 0) << "a save in progress was removed";
  EXPECT_TRUE(SavedFile::isTemporaryName(liveName)) << liveName;
  // Its save ends as ever.
  const uint8_t data[] = {1, 2, 3};
  ASSERT_TRUE(live.write(data, sizeof data));
  ASSERT_TRUE(live.commit("kept.mp4"));
  EXPECT_EQ(SavedFile::removeStale(folder.path()), 0);
  EXPECT_EQ(SavedFile::removeStale(folder.file("no-such-folder")), 0);
}

// A save that a second copy of the program, starting, sweeps at one moment
// of its life: at the sweepAt-th step where another process may act.
class SweptFile : public SavedFile {
 public:
  SweptFile(bool unnamed, int sweepAt) : unnamed_(unnamed), sweepAt_(sweepAt) {}
  int steps = 0;
  int removed = 0;

 protected:
  void betweenSteps() override {
    if (++steps == sweepAt_) removed = SavedFile::removeStale(folder());
  }
  int openUnnamed(const std::string& folder) override {
    if (unnamed_) return SavedFile::openUnnamed(folder);
    errno = EOPNOTSUPP;  // as a file system without unnamed files answers
    return -1;
  }

 private:
  const bool unnamed_;
  const int sweepAt_;
};

TEST(SavedFileSweep, ASweepAtAnyStepOfASaveNeverTakesItsFile) {
  const struct {
    const char* name;
    bool unnamed;
  } cases[] = {
      {"created unnamed, then named", true},
      {"created under its temporary name", false},
  };
  const std::string video = "a whole video";
  for (const auto& c : cases) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(std::string(c.name) + ", swept at step " + std::to_string(at));
      testsupport::TempDir folder;
      SweptFile file(c.unnamed, at);
      ASSERT_TRUE(file.open(folder.path())) << "errno " << file.error();
      ASSERT_TRUE(file.write(reinterpret_cast<const uint8_t*>(video.data()), video.size()));
      ASSERT_TRUE(file.commit("gate.mp4")) << "errno " << file.error();
      EXPECT_EQ(testsupport::readFile(folder.file("gate.mp4")), video);
      EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"gate.mp4"});
      // Locked before it has a name: the sweep finds nothing to take.
      if (c.unnamed) {
        EXPECT_EQ(file.removed, 0);
      }
      if (file.steps < at) break;  // the sweep has met every step there is
    }
  }
}

}  // namespace
