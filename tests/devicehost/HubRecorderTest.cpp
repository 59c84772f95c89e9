// The cloud recorder of a hub camera: which key frames open segments, the
// time clamp, and a motion clip recorded from a real RTSP camera, uploaded
// to the S3 stand-in and decoded back, its pre-motion seconds included.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "devicehost/CloudUploader.h"
#include "devicehost/EncryptVideoB2Client.h"
#include "devicehost/LocalStorageB2Cache.h"
#include "devicehost/SegmentOpener.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/RtspCameraProcess.h"
#include "support/TempDir.h"

namespace {

using testsupport::CloudStoreProcess;
using testsupport::TempDir;

const std::string kHeaderKey = "server-key-16byt";
const std::string kMediaKey = "camera-key-16byt";
constexpr int kCamera = 7;

TEST(HubRecorder, SegmentStartsFollowTheHubRule) {
  SegmentOpener opener(SegmentOpener::Rule::kHubRecorder);
  std::vector<uint32_t> starts;
  for (uint32_t t = 0; t <= 6000; t += 500) {
    if (opener.opens(true, t)) starts.push_back(t);
  }
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 500, 1000, 2500, 4000, 5500}));
  EXPECT_FALSE(opener.opens(false, 9000));
}

TEST(HubRecorder, TimesPastTheLimitBecomeOne) {
  EXPECT_EQ(EncryptVideoB2Client::clampTime(4'200'000'000ull), 4'200'000'000u);
  EXPECT_EQ(EncryptVideoB2Client::clampTime(4'300'000'000ull), 1u);
  EXPECT_EQ(EncryptVideoB2Client::clampTime(0), 0u);
}

// Frames ffprobe decodes from an Annex B file.
int decodedFrames(const TempDir& dir, const std::string& video) {
  testsupport::writeFile(dir.file("clip.h264"), video);
  std::string out;
  testsupport::runCommand("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" + dir.file("clip.h264") + "'", &out);
  return atoi(out.c_str());
}

TEST(HubRecorder, AMotionClipOfAnRtspCameraReachesTheStoreWithItsPreMotionSeconds) {
  AccountData::getInstance()->setDeviceKey(kMediaKey);
  for (const char* audio : {"aac", "none"}) {
    SCOPED_TRACE(audio);
    TempDir dir;
    testsupport::RtspCameraProcess camera;
    ASSERT_TRUE(camera.start("ad@m", "p:ss/w", audio)) << "the RTSP camera did not start";
    CloudStoreProcess store;
    ASSERT_TRUE(store.start(dir.path()));
    std::mutex mutex;
    std::vector<std::string> reports, activities;
    auto makeCache = [&](int cameraId) {
      LocalStorageB2Cache::Hooks h = LocalStorageB2Cache::defaultHooks();
      h.recordsContinuously = [](int) { return false; };
      h.inSchedule = [](int) { return true; };
      h.connected = [] { return true; };
      h.isOwnCamera = [](int) { return false; };
      h.headerKey = [] { return kHeaderKey; };
      h.storagePlan = [](int) { return LocalStorageB2Cache::StoragePlan{4, "4h/"}; };
      auto cache = std::make_unique<LocalStorageB2Cache>(h, dir.file("spool"));
      CloudUploader::Hooks u;
      u.nowMs = [] { return static_cast<int64_t>(time(nullptr)) * 1000; };
      u.recordingType = [] { return 2; };
      u.s3Account = [] {
        return CloudUploader::S3Account{CloudStoreProcess::kKeyId, CloudStoreProcess::kSecret, "hub",
                                        CloudStoreProcess::kBucket, CloudStoreProcess::kRegion};
      };
      u.requestB2 = [](int) { return 0; };
      u.requestS3 = [](int) {};
      u.sendReport = [&](const std::string& json) {
        std::lock_guard<std::mutex> guard(mutex);
        reports.push_back(json);
      };
      u.sendError = [](const std::string&) {};
      CloudUploader::Endpoints e;
      e.s3Host = [](const std::string&) { return std::string(CloudStoreProcess::kS3Endpoint); };
      e.http.caFile = store.caFile();
      e.http.connectTo = store.connectTo();
      cache->attachUploader(std::make_unique<CloudUploader>(cameraId, &cache->spool(), u, e));
      return cache;
    };
    const std::string url = "rtsp://ad%40m:p%3Ass%2Fw@127.0.0.1:" + std::to_string(camera.port()) + "/test";
    EncryptVideoB2Client recorder(
        url, kCamera, makeCache,
        [&](const std::string& body) {
          std::lock_guard<std::mutex> guard(mutex);
          activities.push_back(stringToJson(body)[0]["camera_activity"].asString());
        },
        [](int) { return std::string(); });
    recorder.init();
    recorder.start();
    // Five groups of a second each in the history, then the motion.
    ASSERT_TRUE(testsupport::eventually([&] { return recorder.cache()->historySize() == 5; }, 20'000));
    recorder.setMotionStatus(1);
    ASSERT_TRUE(testsupport::eventually([&] {
      std::lock_guard<std::mutex> guard(mutex);
      return !reports.empty();
    }, 20'000));
    recorder.stop();
    EXPECT_EQ(recorder.url(), url);
    Json::Value report;
    {
      std::lock_guard<std::mutex> guard(mutex);
      ASSERT_FALSE(activities.empty());
      EXPECT_EQ(activities.front(), "record_start");
      report = stringToJson(reports[0]);
    }
    const std::string key = report["fileName"].asString();
    EXPECT_EQ(key.rfind("4h/hub/7_", 0), 0u) << key;
    std::string object = store.s3Object(key);
    FmFileReader reader;
    ASSERT_EQ(reader.open(object, kHeaderKey), FmFileReader::Status::kOk);
    const t_VideoHeader& header = reader.header().header;
    EXPECT_EQ(header.width, 320);
    EXPECT_EQ(header.height, 240);
    // Five groups a second apart: entries for seconds 0..4 (or 3..5 when a
    // group came late).
    EXPECT_GE(header.indexCount, 3);
    if (std::string(audio) == "none") {
      EXPECT_EQ(header.audioExtradataSize, 0);
      EXPECT_EQ(header.audioCodecTag, 0u);
    } else {
      EXPECT_GT(header.audioExtradataSize, 0);
    }
    std::string video;
    int audioRecords = 0;
    for (const MediaChunkReassembler::Record& r : reader.records(kMediaKey)) {
      if (r.header.isAudio()) {
        ++audioRecords;
      } else {
        video += r.payload;
      }
    }
    EXPECT_EQ(audioRecords > 0, std::string(audio) == "aac");
    // About five seconds at 25 fps: every group's frames, not only its key frame.
    EXPECT_GT(decodedFrames(dir, video), 75);
  }
}

}  // namespace
