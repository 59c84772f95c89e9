// The cloud recorder of a hub camera: which key frames open segments, the
// time clamp, and a motion clip recorded from a real RTSP camera, uploaded
// to the S3 stand-in and decoded back, its pre-motion seconds included;
// cameras out of reach, and cameras that keep their session and fall
// silent, tried again without a log line per try.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/MediaProbe.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/record/EncryptVideoB2Client.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "devicehost/stream/SegmentOpener.h"
#include "devicehost/cloud/UploadSpool.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RtspCameraProcess.h"
#include "support/StallingCameraProcess.h"
#include "support/TempDir.h"
#include "StoreCache.h"

namespace {

using testsupport::CloudStoreProcess;
using testsupport::StallingCameraProcess;
using testsupport::TempDir;

constexpr int kRecorderCamera = 7;
// A hung camera's session ends after this much silence: short for a test,
// long against its pictures' 40 ms.
constexpr int kHangSilenceMs = 2'000;

TEST(HubRecorder, SegmentStartsFollowTheHubRule) {
  SegmentOpener opener(SegmentOpener::Rule::kHubRecorder);
  std::vector<uint32_t> starts;
  for (uint32_t t = 0; t <= 6000; t += 500) {
    if (opener.opens(true, t)) starts.push_back(t);
  }
  // One opener a second at most, the first at the first key frame: a
  // segment's index has an entry a second.
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 1500, 3000, 4500, 6000}));
  EXPECT_FALSE(opener.opens(false, 9000));
  SegmentOpener late(SegmentOpener::Rule::kHubRecorder);
  starts.clear();
  for (uint32_t t : {39u, 1000u, 2000u, 3040u}) {
    if (late.opens(true, t)) starts.push_back(t);
  }
  EXPECT_EQ(starts, (std::vector<uint32_t>{39, 2000, 3040}));
}

TEST(HubRecorder, TimesPastTheLimitBecomeOne) {
  EXPECT_EQ(EncryptVideoB2Client::clampTime(4'200'000'000ull), 4'200'000'000u);
  EXPECT_EQ(EncryptVideoB2Client::clampTime(4'300'000'000ull), 1u);
  EXPECT_EQ(EncryptVideoB2Client::clampTime(0), 0u);
}

// Frames ffprobe decodes from an Annex B file.
int decodedClipFrames(const TempDir& dir, const std::string& video) {
  testsupport::writeFile(dir.file("clip.h264"), video);
  std::string out;
  testsupport::runCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" + dir.file("clip.h264") + "'", &out);
  return atoi(out.c_str());
}

// An RTSP camera on loopback and the S3 stand-in, with a recorder of that
// camera whose cache keeps motion clips only (or records continuously);
// what it reports is kept.
class HubRecording {
 public:
  ::testing::AssertionResult start(const char* audio) {
    if (!camera.start("ad@m", "p:ss/w", audio)) return ::testing::AssertionFailure() << "the RTSP camera did not start";
    if (!store.start(dir.path())) return ::testing::AssertionFailure() << "the store did not start";
    url = "rtsp://ad%40m:p%3Ass%2Fw@127.0.0.1:" + std::to_string(camera.port()) + "/test";
    recorder = std::make_unique<EncryptVideoB2Client>(
        url, kRecorderCamera, [this](int cameraId) { return makeCache(cameraId); },
        [this](const std::string& body) {
          std::lock_guard<std::mutex> guard(mutex);
          activities.push_back(stringToJson(body)[0]["camera_activity"].asString());
        },
        [](int) { return std::string(); }, nullptr, silenceLimitMs);
    recorder->init();
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<LocalStorageB2Cache> makeCache(int cameraId) {
    StoreCacheOptions o;
    o.plan = LocalStorageB2Cache::StoragePlan{4, "4h/"};
    o.continuous = continuous;
    o.user = "hub";
    o.headerKey = kHeaderKey;
    return makeStoreCache(cameraId, dir.file("spool"), store, o, [this](const std::string& json) {
      std::lock_guard<std::mutex> guard(mutex);
      reports.push_back(json);
    });
  }

  size_t reportCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return reports.size();
  }

  // Five groups of a second each in the history.
  bool historyFull() {
    return testsupport::eventually(
        [&] { return recorder->cache()->historySize() == LocalStorageB2Cache::kHistoryGops; }, 20'000);
  }

  bool continuous = false;
  int silenceLimitMs = RtspPacketSource::kSilenceLimitMs;
  TempDir dir;
  testsupport::RtspCameraProcess camera;
  CloudStoreProcess store;
  std::string url;
  std::unique_ptr<EncryptVideoB2Client> recorder;
  std::mutex mutex;
  std::vector<std::string> reports, activities;  // under mutex
};

// The motion reaches the recorder as an alarm's edge while it runs, or as
// the state it is started with when the alarm began before the start; the
// clip holds the pre-motion seconds either way.
TEST(HubRecorder, AMotionClipOfAnRtspCameraReachesTheStoreWithItsPreMotionSeconds) {
  AccountData::getInstance()->setDeviceKey(kCameraKey);
  struct Case {
    const char* audio;
    bool motionAtStart;
  } cases[] = {{"aac", false}, {"none", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio);
    HubRecording rig;
    ASSERT_TRUE(rig.start(c.audio));
    EncryptVideoB2Client& recorder = *rig.recorder;
    if (c.motionAtStart) {
      recorder.start(1);
    } else {
      recorder.start(0);
      ASSERT_TRUE(rig.historyFull());
      recorder.setMotionStatus(1);
    }
    ASSERT_TRUE(testsupport::eventually([&] { return rig.reportCount() > 0; }, 20'000));
    recorder.stop();
    EXPECT_EQ(recorder.url(), rig.url);
    Json::Value report;
    {
      std::lock_guard<std::mutex> guard(rig.mutex);
      ASSERT_FALSE(rig.activities.empty());
      EXPECT_EQ(rig.activities.front(), "record_start");
      report = stringToJson(rig.reports[0]);
    }
    const std::string key = report["fileName"].asString();
    EXPECT_EQ(key.rfind("4h/hub/7_", 0), 0u) << key;
    std::string object = rig.store.s3Object(key);
    FmFileReader reader;
    ASSERT_EQ(reader.open(object, kHeaderKey), FmFileReader::Status::kOk);
    const t_VideoHeader& header = reader.header().header;
    EXPECT_EQ(header.width, 320);
    EXPECT_EQ(header.height, 240);
    // Five groups a second apart: entries for seconds 0..4 (or 3..5 when a
    // group came late).
    EXPECT_GE(header.indexCount, 3);
    if (std::string(c.audio) == "none") {
      EXPECT_EQ(header.audioExtradataSize, 0);
      EXPECT_EQ(header.audioCodecTag, 0u);
    } else {
      EXPECT_GT(header.audioExtradataSize, 0);
    }
    std::string video;
    int audioRecords = 0;
    for (const MediaChunkReassembler::Record& r : reader.records(kCameraKey)) {
      if (r.header.isAudio()) {
        ++audioRecords;
      } else {
        video += r.payload;
      }
    }
    EXPECT_EQ(audioRecords > 0, std::string(c.audio) == "aac");
    // About five seconds at 25 fps: every group's frames, not only its key frame.
    EXPECT_GT(decodedClipFrames(rig.dir, video), 75);
  }
}

// A camera that hangs a few seconds into a minute (its process stopped,
// its session open and silent): the session ends at the silence limit and
// what was recorded of the minute is a segment of its own, stored like any
// other. It begins with the session's first picture, its key frame timed
// one picture before the next: index entry 0 is the segment's first byte,
// and a reader starting there gets every picture the recorder wrote.
TEST(HubRecorder, ACameraThatHangsLeavesItsSecondsInASegmentReadFromItsFirstByte) {
  AccountData::getInstance()->setDeviceKey(kCameraKey);
  HubRecording rig;
  rig.continuous = true;
  rig.silenceLimitMs = kHangSilenceMs;
  ASSERT_TRUE(rig.start("none"));
  rig.recorder->start(0);
  // A few seconds of pictures, 25 a second, a key frame every 25: the
  // camera hangs halfway through a group, so that the session's last
  // picture travels in the chained stream, where its tail short of a
  // cipher block waits for a next record that never comes (a hang just
  // after a key frame, sent whole, would hide a tail left behind).
  ASSERT_TRUE(testsupport::eventually([&] { return rig.recorder->packetsWritten() >= 112; }, 30'000));
  rig.camera.freeze(true);
  ASSERT_TRUE(testsupport::eventually([&] { return rig.reportCount() > 0; }, 30'000))
      << "the seconds before the camera hung were not stored";
  const int written = rig.recorder->packetsWritten();
  rig.recorder->stop();
  rig.camera.freeze(false);
  ASSERT_EQ(rig.reportCount(), 1u);
  Json::Value report;
  {
    std::lock_guard<std::mutex> guard(rig.mutex);
    report = stringToJson(rig.reports[0]);
  }
  EXPECT_GT(report["endTime"].asInt64(), report["startTime"].asInt64());
  FmFileReader reader;
  ASSERT_EQ(reader.open(rig.store.s3Object(report["fileName"].asString()), kHeaderKey), FmFileReader::Status::kOk);
  const t_VideoHeader& header = reader.header().header;
  EXPECT_EQ(header.indexOffsets[0], 0u);
  EXPECT_GT(header.indexSizes[0], 0u);
  // Key frames a second apart: an entry for each second after the first.
  EXPECT_GE(header.indexCount, 2);
  ASSERT_FALSE(reader.segments().empty());
  EXPECT_EQ(reader.segments()[0].offset, 0u);
  std::vector<MediaChunkReassembler::Record> records = reader.records(kCameraKey);
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(records[0].header.isKeyFrame());
  EXPECT_EQ(records[0].header.time, 0u);
  // Every record written is stored, and every picture they begin decodes.
  // Each record is one picture, but the last may be none: a camera that
  // hangs between sending a picture's delimiter and its slices leaves the
  // media library that delimiter alone, handed out as the session ends.
  EXPECT_EQ(records.size(), static_cast<size_t>(written));
  std::string video;
  int pictures = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const int begun = mediaprobe::picturesBegunIn(records[i].payload);
    if (i + 1 < records.size()) EXPECT_EQ(begun, 1) << "record " << i;
    pictures += begun;
    video += records[i].payload;
  }
  EXPECT_EQ(decodedClipFrames(rig.dir, video), pictures);
}

TEST(HubRecorder, AQuietStartRecordsNothing) {
  AccountData::getInstance()->setDeviceKey(kCameraKey);
  HubRecording rig;
  ASSERT_TRUE(rig.start("none"));
  rig.recorder->start(0);
  ASSERT_TRUE(rig.historyFull());
  // Two more groups pass through the history without a clip.
  const int written = rig.recorder->packetsWritten();
  ASSERT_TRUE(testsupport::eventually([&] { return rig.recorder->packetsWritten() > written + 50; }, 20'000));
  EXPECT_TRUE(rig.recorder->cache()->spool().empty());
  rig.recorder->stop();
  EXPECT_EQ(rig.reportCount(), 0u);
  EXPECT_TRUE(rig.store.storedEntries().empty());
}

// A camera out of reach is tried again every session pause for as long as
// it is listed, but the log says so once per change (out of reach, reached
// again), the media library's own line included. Out of reach here is a
// loopback port bound with nothing listening: every connect is refused.
TEST(HubRecorder, AnUnreachableCameraIsLoggedOncePerChangeNotPerTry) {
  const int refusing = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(refusing, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string refused = "rtsp://gate:gate-pw@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/test";

  testsupport::LogCapture log;
  TempDir dir;
  std::mutex mutex;
  std::string current = refused;  // under mutex
  int sessionsEnded = 0;          // under mutex
  auto ended = [&] {
    std::lock_guard<std::mutex> guard(mutex);
    return sessionsEnded;
  };
  auto lines = [&](const char* piece) { return log.matching({piece}).size(); };
  auto mediaLines = [&] { return log.matching({"media: "}).size(); };
  EncryptVideoB2Client recorder(
      refused, kRecorderCamera,
      [&](int) { return makeIdleCache(dir.file("spool")); },
      [&](const std::string& body) {
        std::lock_guard<std::mutex> guard(mutex);
        if (stringToJson(body)[0]["camera_activity"].asString() == "record_stop") ++sessionsEnded;
      },
      [&](int) {
        std::lock_guard<std::mutex> guard(mutex);
        return current;
      });
  recorder.init();
  recorder.start(0);
  constexpr int kTryMs = 30'000;
  // The first try logs why, with the media library's own line beside it.
  ASSERT_TRUE(testsupport::eventually([&] { return ended() >= 1; }, kTryMs));
  EXPECT_EQ(lines("out of reach"), 1u);
  const size_t libraryLines = mediaLines();
  EXPECT_GE(libraryLines, 1u);
  // Later tries say nothing more.
  ASSERT_TRUE(testsupport::eventually([&] { return ended() >= 3; }, kTryMs));
  EXPECT_EQ(lines("out of reach"), 1u);
  EXPECT_EQ(mediaLines(), libraryLines);
  EXPECT_EQ(lines("avformat_open_input"), 1u);

  // The camera comes into reach, and goes again.
  testsupport::RtspCameraProcess camera;
  if (!camera.start("gate", "gate-pw", "none")) {
    recorder.stop();
    GTEST_SKIP() << "no RTSP camera here (GStreamer's RTSP server is not installed)";
  }
  {
    std::lock_guard<std::mutex> guard(mutex);
    current = "rtsp://gate:gate-pw@127.0.0.1:" + std::to_string(camera.port()) + "/test";
  }
  ASSERT_TRUE(testsupport::eventually([&] { return lines("reached again") == 1; }, kTryMs));
  ASSERT_TRUE(testsupport::eventually([&] { return recorder.packetsWritten() > 0; }, kTryMs));
  camera.stop();
  const int before = ended();
  ASSERT_TRUE(testsupport::eventually([&] { return ended() >= before + 3; }, 3 * kTryMs));
  recorder.stop();
  EXPECT_EQ(lines("out of reach"), 2u);
  EXPECT_EQ(lines("reached again"), 1u);
  EXPECT_EQ(lines("avformat_open_input"), 2u);
  close(refusing);
}

// A recorder of one camera at a fixed address, its cache on no cloud, with
// the sessions it opened and ended (its activity reports) counted and every
// line it logs kept.
class QuietCameraRecorder {
 public:
  QuietCameraRecorder(const std::string& url, int silenceLimitMs)
      : recorder(
            url, kRecorderCamera,
            [this](int) { return makeIdleCache(dir.file("spool")); },
            [this](const std::string& body) {
              const std::string activity = stringToJson(body)[0]["camera_activity"].asString();
              std::lock_guard<std::mutex> guard(mutex);
              ++(activity == "record_start" ? started : ended);
            },
            [](int) { return std::string(); }, nullptr, silenceLimitMs) {
    recorder.init();
    recorder.start(0);
  }
  ~QuietCameraRecorder() { recorder.stop(); }

  int sessionsStarted() {
    std::lock_guard<std::mutex> guard(mutex);
    return started;
  }
  int sessionsEnded() {
    std::lock_guard<std::mutex> guard(mutex);
    return ended;
  }
  std::vector<std::string> lines(const char* piece) const { return log.matching({piece}); }

  testsupport::LogCapture log;
  TempDir dir;
  std::mutex mutex;
  int started = 0;  // under mutex
  int ended = 0;    // under mutex
  EncryptVideoB2Client recorder;
};

// The requests a camera answered that were method.
size_t requestsOf(const std::string& log, const std::string& method) {
  std::ifstream in(log);
  size_t count = 0;
  for (std::string line; std::getline(in, line);) count += line == method ? 1 : 0;
  return count;
}

using Quiet = StallingCameraProcess::Quiet;
// Short enough for the sessions of a test, long against the camera's gaps
// (its pictures come from the PLAY on, one every 40 ms) and against the
// 0.4 s of pictures a stalling session brings before it falls quiet.
constexpr int kTestSilenceMs = 3'000;
constexpr int kStallingPictures = 10;

// A camera that keeps its session and sends no media (nothing, or only its
// RTCP reports), at once or after a few pictures, has that session
// ended and opened again at the recorder's usual pause, over UDP as the
// recorder asks and inside the RTSP connection where a camera offers only
// that. Each such session is torn down as any other. The log says the
// silence once however many sessions it lasts (the media library's own
// lines included; a few pictures at each new session do not end it),
// naming the camera's address without its password, and once when
// media flows again, which is recorded.
TEST(HubRecorder, ASilentCameraIsOpenedAgainAndItsSilenceSaidOnce) {
  TempDir clipDir;
  const std::string clip = clipDir.file("clip.h264");
  ASSERT_TRUE(StallingCameraProcess::makeClip(clip)) << "ffmpeg could not make the clip";
  struct Row {
    const char* name;
    int pictures;  // each session's before it falls quiet
    Quiet quiet;
    bool interleaved;
    bool parameterSets;  // without them the open probes, and that probe ends
    int silenceLimitMs;
  } rows[] = {
      {"stops sending on its open session, over UDP", kStallingPictures, Quiet::kNothing, false, true, kTestSilenceMs},
      {"sends only RTCP reports, over UDP", 0, Quiet::kRtcpOnly, false, true, kTestSilenceMs},
      {"stops sending but for its RTCP reports, interleaved", kStallingPictures, Quiet::kRtcpOnly, true, true,
       kTestSilenceMs},
      // The picture is learnt from the stream: the probe that reads it ends.
      {"sends only RTCP reports, no parameter sets in its description", 0, Quiet::kRtcpOnly, false, false,
       kTestSilenceMs},
      // The limit as the hub has it: the library's own socket time-out ends
      // the read first, which is the same silence.
      {"stops sending, the library's time-out first", kStallingPictures, Quiet::kNothing, false, true,
       RtspPacketSource::kSilenceLimitMs},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    StallingCameraProcess camera;
    StallingCameraProcess::Plan plan;
    plan.clip = clip;
    plan.pictures = r.pictures;
    plan.quiet = r.quiet;
    plan.resumeAt = 3;
    plan.interleaved = r.interleaved;
    plan.parameterSets = r.parameterSets;
    plan.requestLog = dir.file("requests");
    ASSERT_TRUE(camera.start(plan)) << "the stalling camera did not start";
    const std::string where = "127.0.0.1:" + std::to_string(camera.port()) + "/live";
    QuietCameraRecorder rig("rtsp://gate:s3cret-pw@" + where, r.silenceLimitMs);
    auto mediaLines = [&] { return rig.lines("media: ").size(); };

    ASSERT_TRUE(testsupport::eventually([&] { return rig.sessionsEnded() >= 1; }));
    const std::vector<std::string> said = rig.lines("sent no media");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("camera 7 (rtsp://***@" + where + ")"), std::string::npos) << said[0];
    EXPECT_EQ(said[0].find("s3cret"), std::string::npos) << said[0];
    const size_t libraryLines = mediaLines();
    // The second session falls silent too: nothing more is said.
    ASSERT_TRUE(testsupport::eventually([&] { return rig.sessionsEnded() >= 2; }));
    EXPECT_EQ(rig.sessionsStarted(), r.parameterSets ? 2 : 0);
    EXPECT_EQ(rig.lines("sent no media").size(), 1u);
    EXPECT_EQ(mediaLines(), libraryLines);
    EXPECT_TRUE(rig.lines("av_read_frame error").empty());
    EXPECT_TRUE(rig.lines("out of reach").empty());
    ASSERT_TRUE(testsupport::eventually([&] { return requestsOf(plan.requestLog, "TEARDOWN") >= 2; }));

    // The third streams on: recorded, and the silence's end said once
    // the pictures have flowed for the limit.
    const int before = rig.recorder.packetsWritten();
    ASSERT_TRUE(testsupport::eventually([&] { return !rig.lines("sends media again").empty(); }));
    ASSERT_TRUE(testsupport::eventually([&] { return rig.recorder.packetsWritten() >= before + 50; }));
    EXPECT_EQ(rig.lines("sends media again").size(), 1u);
    EXPECT_EQ(rig.lines("sent no media").size(), 1u);
    EXPECT_EQ(rig.sessionsEnded(), 2);
  }
}

// A stop ends a session whose camera sends only RTCP reports at once, the
// silence limit an hour away, and says nothing of silence.
TEST(HubRecorder, AStopEndsASilentSessionWithoutWaitingForTheLimit) {
  TempDir dir;
  const std::string clip = dir.file("clip.h264");
  ASSERT_TRUE(StallingCameraProcess::makeClip(clip)) << "ffmpeg could not make the clip";
  StallingCameraProcess camera;
  StallingCameraProcess::Plan plan;
  plan.clip = clip;
  plan.quiet = Quiet::kRtcpOnly;
  ASSERT_TRUE(camera.start(plan)) << "the stalling camera did not start";
  QuietCameraRecorder rig("rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/live", 3'600'000);
  ASSERT_TRUE(testsupport::eventually([&] { return rig.sessionsStarted() == 1; }));
  rig.recorder.stop();
  EXPECT_TRUE(rig.recorder.isFinished());
  EXPECT_EQ(rig.sessionsEnded(), 1);
  EXPECT_TRUE(rig.lines("sent no media").empty());
}

}  // namespace
