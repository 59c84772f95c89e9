// The cloud recorder of this PC's camera: which key frames open segments,
// and a whole minute of the synthetic clip recorded through the live-stream
// buffers, cut, uploaded to each store stand-in and decoded back from what
// the store holds.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "ClipFeeder.h"
#include "core/base/JsonText.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "devicehost/CameraServer.h"
#include "devicehost/CloudUploader.h"
#include "devicehost/ConstRecordingClient.h"
#include "devicehost/LocalStorageB2Cache.h"
#include "devicehost/UploadSpool.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using testsupport::CloudStoreProcess;
using testsupport::TempDir;
using KeyFrame = ConstRecordingClient::KeyFrame;

const std::string kHeaderKey = "server-key-16byt";
const std::string kMediaKey = "camera-key-16byt";
constexpr int kCamera = 42;

TEST(ConstRecorder, KeyFramesMoreThanASecondApartOpenSegments) {
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
    std::vector<KeyFrame> expected;
  } cases[] = {
      {"every 200 ms",
       {200, 400, 600, 800, 1000, 1200, 1400, 2200, 2400, 3400, 3600},
       {KeyFrame::kChained, KeyFrame::kChained, KeyFrame::kChained, KeyFrame::kChained, KeyFrame::kChained,
        KeyFrame::kOpens, KeyFrame::kChained, KeyFrame::kChained, KeyFrame::kOpens, KeyFrame::kChained,
        KeyFrame::kOpens}},
      {"exactly a second is not enough", {1001, 2001, 2002}, {KeyFrame::kOpens, KeyFrame::kChained, KeyFrame::kOpens}},
      {"a long gap ends the session", {5000, 205'000, 405'001}, {KeyFrame::kOpens, KeyFrame::kOpens, KeyFrame::kEndsSession}},
      {"time going back ends it", {5000, 4000}, {KeyFrame::kOpens, KeyFrame::kEndsSession}},
  };
  for (const Case& c : cases) {
    uint32_t last = 0;
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(ConstRecordingClient::classifyKeyFrame(c.keys[i], &last), c.expected[i]) << c.name << " at " << c.keys[i];
    }
  }
}

TEST(ConstRecorder, ActivityMessagesNameTheCamera) {
  Json::Value v = stringToJson(ConstRecordingClient::activityBody(kCamera, "record_start"));
  ASSERT_TRUE(v.isArray());
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]["camera_id"].asInt(), kCamera);
  EXPECT_EQ(v[0]["camera_activity"].asString(), "record_start");
  EXPECT_EQ(v[0]["info"].asString(), "{}");
}

// A minute of stream time fed three times faster than real time: the
// buffers' clock follows the clip's times, not the wall clock.
struct FastClock {
  std::atomic<int64_t> us{1'000'000};
};

TEST(ConstRecorder, AMinuteOfTheCameraReachesTheStoreAndDecodes) {
  TempDir clipDir;
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(clipDir);
  ASSERT_FALSE(clip.empty());
  AccountData::getInstance()->setDeviceKey(kMediaKey);
  // The store is S3 here; B2 takes the same segments in CloudUploadTest.
  {
    const int type = 2;
    TempDir dir;
    CloudStoreProcess store;
    ASSERT_TRUE(store.start(dir.path()));
    FastClock clock;
    CameraServer buffers;
    CameraServer::Hooks bh;
    bh.nowUs = [&clock] { return clock.us.load(); };
    bh.captureSize = [](uint16_t* w, uint16_t* h) {
      *w = 160;
      *h = 120;
    };
    buffers.setHooks(bh);
    buffers.createRecorderSlot();
    std::mutex sentMutex;
    std::vector<std::string> activities, reports;
    auto makeCache = [&](int cameraId) {
      LocalStorageB2Cache::Hooks h = LocalStorageB2Cache::defaultHooks();
      h.recordsContinuously = [](int) { return true; };
      h.inSchedule = [](int) { return true; };
      h.connected = [] { return true; };
      h.isOwnCamera = [](int) { return true; };
      h.scaleBitrate = [](float) {};
      h.headerKey = [] { return kHeaderKey; };
      h.storagePlan = [](int) { return LocalStorageB2Cache::StoragePlan{720, "30d/"}; };
      auto cache = std::make_unique<LocalStorageB2Cache>(h, dir.file("spool"));
      CloudUploader::Hooks u;
      u.nowMs = [] { return static_cast<int64_t>(time(nullptr)) * 1000; };
      u.recordingType = [type] { return type; };
      u.s3Account = [] {
        return CloudUploader::S3Account{CloudStoreProcess::kKeyId, CloudStoreProcess::kSecret, "ada",
                                        CloudStoreProcess::kBucket, CloudStoreProcess::kRegion};
      };
      u.requestB2 = [](int) { return 0; };
      u.requestS3 = [](int) {};
      u.sendReport = [&](const std::string& json) {
        std::lock_guard<std::mutex> guard(sentMutex);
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
    ConstRecordingClient client(kCamera, &buffers, makeCache, [&](const std::string& body) {
      std::lock_guard<std::mutex> guard(sentMutex);
      activities.push_back(stringToJson(body)[0]["camera_activity"].asString());
    });
    client.init();
    client.start();
    // 66 s of stream: the first segment starts about a second in and closes
    // at the first segment start 60 s after it.
    for (int loop = 0; loop < 33; ++loop) {
      int64_t last = 0;
      for (const clipfeeder::Unit& u : clip) {
        // Three times faster than real time: a reader that idles 50 ms
        // between reads, on a loaded machine, still finds its key frames
        // well within the buffers' 1.5 s (0.5 s of real time here).
        std::this_thread::sleep_for(std::chrono::microseconds((u.ms - last) * 1000 / 3));
        clock.us += (u.ms - last) * 1000;
        last = u.ms;
        const auto* p = reinterpret_cast<const uint8_t*>(u.bytes.data());
        u.audio ? buffers.pushAudio(p, u.bytes.size()) : buffers.pushVideo(p, u.bytes.size());
      }
      clock.us += (2000 - last) * 1000;
    }
    ASSERT_TRUE(testsupport::eventually([&] {
      std::lock_guard<std::mutex> guard(sentMutex);
      return !reports.empty();
    }, 30'000));
    client.stop();
    {
      std::lock_guard<std::mutex> guard(sentMutex);
      ASSERT_GE(activities.size(), 2u);
      EXPECT_EQ(activities.front(), "record_start");
      EXPECT_EQ(activities.back(), "record_stop");
      ASSERT_EQ(reports.size(), 1u);
    }
    Json::Value entry = stringToJson(store.storedEntries()[0]);
    std::string object = store.s3Object(entry["key"].asString());
    FmFileReader reader;
    ASSERT_EQ(reader.open(object, kHeaderKey), FmFileReader::Status::kOk);
    // One entry per second from the first segment start to the last before 60 s.
    EXPECT_GE(reader.header().header.indexCount, 57);
    EXPECT_LE(reader.header().header.indexCount, 59);
    clipfeeder::Collected collected;
    for (const MediaChunkReassembler::Record& r : reader.records(kMediaKey)) {
      if (r.header.isAudio()) {
        ++collected.audioRecords;
      } else {
        ++collected.videoRecords;
        collected.video += r.payload;
      }
    }
    EXPECT_GT(collected.audioRecords, 400);
    // About 60 s at 25 fps, decoded by ffprobe from what the store holds.
    EXPECT_GT(clipfeeder::decodedFrames(dir, collected.video), 1400);
    Json::Value report = stringToJson(reports[0]);
    EXPECT_GE(report["endTime"].asInt64() - report["startTime"].asInt64(), 0);
    EXPECT_EQ(report["size"].asInt(), static_cast<int>(object.size()));
  }
}

}  // namespace
