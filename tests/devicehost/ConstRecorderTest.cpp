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
#include "StoreCache.h"
#include "core/base/JsonText.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/cloud/CloudUploader.h"
#include "devicehost/cloud/UploadSpool.h"
#include "devicehost/record/ConstRecordingClient.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "devicehost/stream/CameraServer.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using testsupport::CloudStoreProcess;
using testsupport::TempDir;
using KeyFrame = ConstRecordingClient::KeyFrame;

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

// This camera's buffers on a fast clock, and a cache factory whose uploads
// go to the S3 stand-in, with what the recorder reports kept.
class S3Recording {
 public:
  bool start() {
    if (!store.start(dir.path())) return false;
    CameraServer::Hooks bh;
    bh.nowUs = [this] { return clock.us.load(); };
    bh.captureSize = [](uint16_t* w, uint16_t* h) {
      *w = 160;
      *h = 120;
    };
    buffers.setHooks(bh);
    buffers.createRecorderSlot();
    return true;
  }

  // continuous false: the cache keeps clips of motion only.
  ConstRecordingClient::CacheFactory cacheFactory(bool continuous) {
    return [this, continuous](int cameraId) {
      StoreCacheOptions o;
      o.ownCamera = true;
      o.continuous = continuous;
      o.plan = LocalStorageB2Cache::StoragePlan{720, "30d/"};
      o.user = "ada";
      o.headerKey = kHeaderKey;
      return makeStoreCache(cameraId, dir.file("spool"), store, o, [this](const std::string& json) {
        std::lock_guard<std::mutex> guard(mutex);
        reports.push_back(json);
      });
    };
  }

  ConstRecordingClient::ActivitySender activitySender() {
    return [this](const std::string& body) {
      std::lock_guard<std::mutex> guard(mutex);
      activities.push_back(stringToJson(body)[0]["camera_activity"].asString());
    };
  }

  // The 2 s clip, loops times over, three times faster than real time: a
  // reader that idles 50 ms between reads, on a loaded machine, still finds
  // its key frames well within the buffers' 1.5 s (0.5 s of real time here).
  void feed(const std::vector<clipfeeder::Unit>& clip, int loops) {
    for (int loop = 0; loop < loops; ++loop) {
      int64_t last = 0;
      for (const clipfeeder::Unit& u : clip) {
        std::this_thread::sleep_for(std::chrono::microseconds((u.ms - last) * 1000 / 3));
        clock.us += (u.ms - last) * 1000;
        last = u.ms;
        const auto* p = reinterpret_cast<const uint8_t*>(u.bytes.data());
        u.audio ? buffers.pushAudio(p, u.bytes.size()) : buffers.pushVideo(p, u.bytes.size());
      }
      clock.us += (2000 - last) * 1000;
    }
  }

  size_t reportCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return reports.size();
  }

  TempDir dir;
  CloudStoreProcess store;
  FastClock clock;
  CameraServer buffers;
  std::mutex mutex;
  std::vector<std::string> activities, reports;  // under mutex
};

// What the store holds of its first object, read back: the header and the
// video and audio records.
struct StoredRecording {
  t_VideoHeader header;
  clipfeeder::Collected media;
  size_t objectSize = 0;
};

::testing::AssertionResult readObject(S3Recording& rig, size_t n, StoredRecording* out) {
  std::vector<std::string> entries = rig.store.storedEntries();
  if (entries.size() <= n) return ::testing::AssertionFailure() << "the store holds " << entries.size() << " objects";
  Json::Value entry = stringToJson(entries[n]);
  std::string object = rig.store.s3Object(entry["key"].asString());
  FmFileReader reader;
  if (reader.open(object, kHeaderKey) != FmFileReader::Status::kOk) {
    return ::testing::AssertionFailure() << "the stored object does not open";
  }
  out->header = reader.header().header;
  out->objectSize = object.size();
  for (const MediaChunkReassembler::Record& r : reader.records(kCameraKey)) {
    if (r.header.isAudio()) {
      ++out->media.audioRecords;
    } else {
      ++out->media.videoRecords;
      out->media.video += r.payload;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult readFirstObject(S3Recording& rig, StoredRecording* out) { return readObject(rig, 0, out); }

// A minute, then a few seconds more, then the recorder stops: the minute is
// one segment and the seconds after it a second one, both in the store.
TEST(ConstRecorder, AMinuteOfTheCameraReachesTheStoreAndDecodes) {
  TempDir clipDir;
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(clipDir);
  ASSERT_FALSE(clip.empty());
  AccountData::getInstance()->setDeviceKey(kCameraKey);
  // The store is S3 here; B2 takes the same segments in CloudUploadTest.
  S3Recording rig;
  ASSERT_TRUE(rig.start());
  ConstRecordingClient client(kCamera, &rig.buffers, rig.cacheFactory(true), rig.activitySender());
  client.init();
  client.start(0);
  // 66 s of stream: the first segment starts about a second in and closes
  // at the first segment start 60 s after it.
  rig.feed(clip, 33);
  ASSERT_TRUE(testsupport::eventually([&] { return rig.reportCount() > 0; }, 30'000));
  client.stop();
  ASSERT_TRUE(testsupport::eventually([&] { return rig.reportCount() >= 2; }, 30'000))
      << "the seconds after the minute were not stored";
  {
    std::lock_guard<std::mutex> guard(rig.mutex);
    ASSERT_GE(rig.activities.size(), 2u);
    EXPECT_EQ(rig.activities.front(), "record_start");
    EXPECT_EQ(rig.activities.back(), "record_stop");
    ASSERT_EQ(rig.reports.size(), 2u);
  }
  StoredRecording stored;
  ASSERT_TRUE(readFirstObject(rig, &stored));
  // One entry per second from the first segment start to the last before 60 s.
  EXPECT_GE(stored.header.indexCount, 57);
  EXPECT_LE(stored.header.indexCount, 59);
  EXPECT_GT(stored.media.audioRecords, 400);
  // About 60 s at 25 fps, decoded by ffprobe from what the store holds.
  EXPECT_GT(clipfeeder::decodedFrames(rig.dir, stored.media.video), 1400);
  Json::Value report = stringToJson(rig.reports[0]);
  EXPECT_GE(report["endTime"].asInt64() - report["startTime"].asInt64(), 0);
  EXPECT_EQ(report["size"].asInt(), static_cast<int>(stored.objectSize));
  // The rest: from the segment start that closed the minute, about 61 s
  // into the stream, to its 66th second; segment starts about 1.2 s apart.
  StoredRecording rest;
  ASSERT_TRUE(readObject(rig, 1, &rest));
  EXPECT_GE(rest.header.indexCount, 2);
  EXPECT_LE(rest.header.indexCount, 6);
  EXPECT_EQ(rest.header.indexOffsets[0], 0u);
  EXPECT_GT(rest.media.audioRecords, 0);
  const int restFrames = clipfeeder::decodedFrames(rig.dir, rest.media.video);
  EXPECT_GT(restFrames, 75);
  EXPECT_LT(restFrames, 175);
  Json::Value restReport = stringToJson(rig.reports[1]);
  EXPECT_GT(restReport["endTime"].asInt64(), restReport["startTime"].asInt64());
}

// Alarms reach a recorder on their rising edge only: one that starts (or
// starts again) while motion goes on is handed that state, and its clip
// holds the seconds before it that the cache has.
TEST(ConstRecorder, MotionGoingOnAtTheStartIsRecordedAndQuietIsNot) {
  TempDir clipDir;
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(clipDir);
  ASSERT_FALSE(clip.empty());
  AccountData::getInstance()->setDeviceKey(kCameraKey);
  for (uint8_t motion : {1, 0}) {
    SCOPED_TRACE(motion);
    S3Recording rig;
    ASSERT_TRUE(rig.start());
    ConstRecordingClient client(kCamera, &rig.buffers, rig.cacheFactory(false), rig.activitySender());
    client.init();
    client.start(motion);
    // 12 s of stream: segment starts about 1.2 s apart, so the clip is cut
    // at the start that follows five groups of history, about 8.5 s in.
    rig.feed(clip, 6);
    if (motion == 0) {
      EXPECT_TRUE(testsupport::eventually(
          [&] { return client.cache()->historySize() == LocalStorageB2Cache::kHistoryGops; }, 10'000))
          << "the stream did not arrive";
      client.stop();
      EXPECT_TRUE(client.cache()->spool().empty());
      EXPECT_EQ(rig.reportCount(), 0u);
      EXPECT_TRUE(rig.store.storedEntries().empty());
      continue;
    }
    ASSERT_TRUE(testsupport::eventually([&] { return rig.reportCount() > 0; }, 30'000));
    client.stop();
    StoredRecording stored;
    ASSERT_TRUE(readFirstObject(rig, &stored));
    // Five groups about 1.2 s apart: entries for seconds 0..4 or so.
    EXPECT_GE(stored.header.indexCount, 3);
    EXPECT_GT(stored.media.audioRecords, 0);
    // About six seconds at 25 fps: every group's frames, not only its key frame.
    EXPECT_GT(clipfeeder::decodedFrames(rig.dir, stored.media.video), 100);
  }
}

}  // namespace
