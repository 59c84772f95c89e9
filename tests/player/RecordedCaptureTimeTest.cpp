// Recorded footage shows the time it was captured, whatever clock its
// recorder keeps: this PC's continuous recorder (milliseconds since it
// attached to the stream, minutes in by the played segments) and a hub's
// recorder of an RTSP camera (the camera's stream clock). The cameras burn
// their frame numbers into the pictures and log each capture's wall time;
// the recorders' segments are played back through the camera screen across
// a clip change, and every picture's title time is compared with the
// capture time of the frame it shows.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SyntheticVideoSource.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/DetachedGatewayLink.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/base/GlobalValues.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "devicehost/capture/CMyClas.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/record/ConstRecordingClient.h"
#include "devicehost/record/EncryptVideoB2Client.h"
#include "devicehost/capture/H264StreamEncoder.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "devicehost/cloud/UploadSpool.h"
#include "player/PlayerFixture.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/history/RecordedPlayback.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SliderLayout.h"
#include "player/VideoPlayView.h"
#include "player/render/VideoPlayer2.h"
#include "rangestore/RangeStore.h"
#include "support/Eventually.h"
#include "support/RtspCameraProcess.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"

namespace {

using testsupport::SceneHarness;
using testsupport::TempDir;

constexpr int kCamera = 11;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Two pictures a second, a key picture every third: key pictures 1.5 s
// apart, each opening a group the recorder indexes.
constexpr int kFrameMs = 500;
constexpr int kKeyEvery = 3;

// The segment cache of both recorders: always recording, connected, under a
// 30-day plan with the test's server key.
LocalStorageB2Cache::Hooks alwaysRecordingCache() {
  LocalStorageB2Cache::Hooks h = LocalStorageB2Cache::defaultHooks();
  h.recordsContinuously = [](int) { return true; };
  h.inSchedule = [](int) { return true; };
  h.connected = [] { return true; };
  h.isOwnCamera = [](int) { return false; };
  h.scaleBitrate = [](float) {};
  h.headerKey = [] { return kHeaderKey; };
  h.storagePlan = [](int) { return LocalStorageB2Cache::StoragePlan{720, "30d/"}; };
  return h;
}

// The frame number burnt into the top band of a decoded picture.
int burntInCounter(const AVFrame* f) {
  const int band = SyntheticVideoSource::counterBandHeight(f->height);
  const int cell = SyntheticVideoSource::counterCellWidth(f->width);
  int n = 0;
  for (int bit = 0; bit < SyntheticVideoSource::kCounterCells; ++bit)
    n = (n << 1) | (f->data[0][(band / 2) * f->linesize[0] + bit * cell + cell / 2] > 128 ? 1 : 0);
  return n;
}

// Pictures 0..count-1 of the synthetic camera through the camera's own
// encoder, one access unit each.
std::vector<std::string> encodeFrames(int count) {
  std::vector<std::string> units;
  std::mutex mutex;
  H264StreamEncoder encoder([&](const uint8_t* p, size_t n) {
    std::lock_guard<std::mutex> guard(mutex);
    units.emplace_back(reinterpret_cast<const char*>(p), n);
  });
  if (!encoder.open("", kWidth, kHeight, 1000 / kFrameMs, kKeyEvery, 300'000)) return {};
  encoder.setRunning();
  std::thread video([&] { encoder.run(); });
  for (int n = 0; n < count; ++n) {
    std::vector<uint8_t> dib = SyntheticVideoSource::drawFrame(kWidth, kHeight, static_cast<uint32_t>(n), true);
    std::vector<uint8_t> yuv(kWidth * kHeight * 3 / 2);
    size_t length = yuv.size();
    CMyClas::convertToYuv420(dib.data(), dib.size(), kWidth, kHeight, yuv.data(), &length);
    encoder.pushFrame(std::move(yuv));
    // Below the encoder's queue bound: no picture is dropped.
    testsupport::eventually([&] { return encoder.queuedFrames() < H264StreamEncoder::kMaxQueued / 2; },
                            kRecordedWaitMs);
  }
  testsupport::eventually([&] { return encoder.framesEncoded() == count; }, kRecordedWaitMs);
  encoder.stop();
  video.join();
  std::lock_guard<std::mutex> guard(mutex);
  return static_cast<int>(units.size()) == count ? units : std::vector<std::string>{};
}

// The camera's clock, under the test's hand: the live-stream buffers stamp
// packets with it as the recorder reads them, the segment cache dates its
// segments with it. It stands still until the recorder has taken what was
// pushed, so each picture is read at the moment it was captured.
class CameraClock {
 public:
  static constexpr int64_t kAttachUs = 1'000'000;

  explicit CameraClock(int64_t wallAtAttachMs) : wallAtAttachMs_(wallAtAttachMs) {}
  // A look is counted before the time is read: a look counted after the
  // test moved the clock and read the count sees the new time.
  int64_t monotonicUs() {
    if (std::this_thread::get_id() != feeder_) ++readerLooks_;
    return us_.load();
  }
  int64_t wallMs() const { return wallAtAttachMs_ + (us_.load() - kAttachUs) / 1000; }
  void setStreamMs(int64_t ms) { us_ = kAttachUs + ms * 1000; }
  int readerLooks() const { return readerLooks_.load(); }
  void setFeeder(std::thread::id id) { feeder_ = id; }

 private:
  const int64_t wallAtAttachMs_;
  std::atomic<int64_t> us_{kAttachUs};
  std::atomic<int> readerLooks_{0};
  std::thread::id feeder_;
};

class RecordedCaptureTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    designSize = cocos2d::Size(640, 853);
    screenWidth = 640;
    screenHeight = 853;
    leftPartWidth = 320;
    writablePath = home_.path() + "/";
    LanguageManager::destroyInstance();
    LanguageManager::getInstance()->setLanguage(LanguageManager::kEnglish);
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    abm::EventCustonListenerManager::getInstance()->scheduleDelivery();
    AccountData::resetInstanceForTest();
    AccountData::getInstance()->setDeviceKey(kMediaKey);
    AccountData::getInstance()->setServerKey(kHeaderKey);
    ServerChangeMgr::resetInstanceForTest();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 1000; });
    GatewayLinkPort::install(&link_);
    ASSERT_TRUE(store_.running());
    KeepAliveOptions options;
    options.caFile = store_.caFile();
    NetCameraEventsV3::getInstance()->setPoolOptions(options);
    RecordedClipAddress::Config stores;
    stores.testStore = store_.host();
    VideoPlayView::setRecordingStores(stores);
  }
  void TearDown() override {
    harness_.run(cocos2d::Scene::create());
    NetCameraEventsV3::getInstance()->reset();
    NetCameraEventsV3::getInstance()->setPoolOptions(KeepAliveOptions{});
    VideoPlayView::setRecordingStores(RecordedClipAddress::Config{});
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }

  // The recordings query's answer: the segments the recorder made.
  void answer(const Json::Value& query, const std::vector<CloudSegment>& segments) {
    Json::Value v;
    v["status"] = 1;
    v["cameraId"] = kCamera;
    v["tag"] = query["tag"];
    v["start"] = query["start"];
    v["end"] = query["end"];
    v["ScanIndexForward"] = true;
    v["data"]["Items"] = Json::Value(Json::arrayValue);
    for (const CloudSegment& s : segments) {
      Json::Value item;
      item["start_time"] = Json::Int64(s.startTime);
      item["end_time"] = Json::Int64(s.endTime);
      item["expired_time"] = Json::Int64(nowMs() + 86'400'000);
      item["camera_id"] = kCamera;
      item["storage_type"] = "S3";
      item["protocol"] = "https";
      item["bucket"] = "s3bkt";
      item["filename"] = std::to_string(s.startTime) + ".fm";
      v["data"]["Items"].append(item);
    }
    EventCustonServerFrame frame(0xFE, 1, -1, 1000, FRAME_CMD_RECORD_GET_LIST, FRAME_CMD_RES, jsonToString(v));
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
    harness_.step();
  }

  struct Seen {
    int frame;
    int64_t shown;
    std::string path;
  };

  // The camera screen opened in history at a time, with these segments as
  // the recordings of its page.
  VideoPlayView* openHistory(int64_t wanted, const std::vector<CloudSegment>& segments) {
    CameraInfo c;
    c.id = kCamera;
    c.type = 1;
    c.name = "Porch";
    c.addr_id = 901;
    c.parameters = R"({"serial_number":"MODEL-0001","is_live":1})";
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), c, true, wanted, false);
    harness_.runNode(view);
    std::vector<Json::Value> asked;
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      Json::Value body = stringToJson(r.body);
      if (r.cmd == FRAME_CMD_RECORD_GET_LIST && body["tag"].asString() == "updateRecording") asked.push_back(body);
    }
    EXPECT_EQ(asked.size(), 1u);
    if (!asked.empty()) answer(asked[0], segments);
    return view;
  }

  // Each picture drawn (by the number burnt into it) with the title's time
  // in the frame that drew it, until pictures of the next clip (starting at
  // nextStart, in whole seconds) have shown for a while: those captured a
  // second or more after its start are surely its own.
  std::vector<Seen> watch(VideoPlayView* view, int64_t nextStart, const std::map<int, int64_t>& captured) {
    std::vector<Seen> seen;
    auto drawn = std::make_shared<int>(-1);
    bool watching = false;
    int nextPictures = 0;
    std::string drawnLog;
    const bool done = testsupport::eventually([&] {
      if (view->player() && !watching) {
        watching = true;
        view->player()->setPictureCallback([drawn](const AVFrame* f) { *drawn = burntInCounter(f); });
      }
      *drawn = -1;
      harness_.step();
      const int n = *drawn;
      if (n < 0 || (!seen.empty() && seen.back().frame == n)) return false;
      drawnLog += std::to_string(n) + " ";
      seen.push_back({n, view->shownTime(), view->recordedPlayback()->currentPath()});
      auto capture = captured.find(n);
      if (capture != captured.end() && capture->second >= nextStart + 1000) ++nextPictures;
      return nextPictures >= 6;
    }, 60000);
    if (view->player()) view->player()->setPictureCallback(nullptr);
    EXPECT_TRUE(done) << "pictures seen: " << seen.size() << " state " << int(view->recordedPlayback()->state())
                      << " clips " << view->recordedPlayback()->clipsStarted() << " records "
                      << view->recordedPlayback()->recordsQueued() << " status '" << view->statusText() << "' path "
                      << view->recordedPlayback()->currentPath() << " drawn " << drawnLog;
    return seen;
  }

  // The segments waiting in a recorder's spool, written into the store.
  std::vector<CloudSegment> takeSegments(const std::string& spool) {
    std::vector<CloudSegment> segments;
    UploadSpool waiting(spool);
    CloudSegment s;
    std::string key;
    while (waiting.front(&s, &key)) {
      EXPECT_TRUE(testsupport::writeFile(files_.file(std::to_string(s.startTime) + ".fm"), s.bytes));
      segments.push_back(s);
      waiting.remove(key);
    }
    return segments;
  }

  testsupport::WritableHome home_;
  SceneHarness harness_;
  DetachedGatewayLink link_;
  TempDir scratch_, files_, certs_;
  RangeStore store_{files_.path(), certs_.path()};
};

}  // namespace

TEST_F(RecordedCaptureTimeTest, ThisPcsRecorderAfterMinutesShowsEachPictureAtItsCaptureTime) {
  // The stream's times (ms since the recorder attached) at which pictures
  // are captured: a key picture now and then keeps the session alive for
  // five minutes, then pictures come steadily. The recorder cuts a segment
  // at the first key picture a minute or more after a segment's first.
  const int64_t kSteadyFromMs = 290'000;
  const int64_t kSteadyToMs = 362'000;
  const int steady = static_cast<int>((kSteadyToMs - kSteadyFromMs) / kFrameMs) + 1;
  const int count = 2 * kKeyEvery + steady + kKeyEvery;
  std::vector<std::string> units = encodeFrames(count);
  ASSERT_EQ(static_cast<int>(units.size()), count) << "the encoder did not give one unit per picture";
  struct Capture {
    int frame;  // unit index, the number burnt into the picture
    int64_t streamMs;
  };
  std::vector<Capture> plan = {{0, 2'000}, {kKeyEvery, 150'000}};
  for (int i = 0; i < steady; ++i) plan.push_back({2 * kKeyEvery + i, kSteadyFromMs + i * kFrameMs});
  // A last key picture closes the second of the steady segments.
  const int closing = 2 * kKeyEvery + steady + (kKeyEvery - steady % kKeyEvery) % kKeyEvery;
  ASSERT_LT(closing, count);
  plan.push_back({closing, kSteadyFromMs + 121'000});

  // An hour ago, at a wall time with a fraction of a second, as the
  // recorder's whole-second segment starts meet them.
  const int64_t wallAtAttach = (nowMs() - 3'600'000 - kSteadyFromMs) / 1000 * 1000 + 600;
  CameraClock clock(wallAtAttach);
  clock.setFeeder(std::this_thread::get_id());
  CameraServer buffers;
  CameraServer::Hooks bufferHooks;
  bufferHooks.nowUs = [&clock] { return clock.monotonicUs(); };
  bufferHooks.captureSize = [](uint16_t* w, uint16_t* h) {
    *w = kWidth;
    *h = kHeight;
  };
  buffers.setHooks(bufferHooks);
  buffers.createRecorderSlot();
  const std::string spool = scratch_.file("spool");
  ConstRecordingClient::CacheFactory makeCache = [&clock, spool](int) {
    LocalStorageB2Cache::Hooks h = alwaysRecordingCache();
    h.nowMs = [&clock] { return clock.wallMs(); };
    return std::make_unique<LocalStorageB2Cache>(h, spool);
  };
  // The recorder reports its start once it has attached to the buffers (at
  // stream time 0): a picture pushed before would reach no reader.
  std::atomic<bool> attached{false};
  ConstRecordingClient recorder(kCamera, &buffers, makeCache, [&attached](const std::string& body) {
    if (body.find("record_start") != std::string::npos) attached = true;
  });
  ASSERT_TRUE(recorder.init());
  recorder.start(0);
  ASSERT_TRUE(testsupport::eventually([&] { return attached.load(); }, kRecordedWaitMs));
  std::map<int, int64_t> captured;  // frame number -> wall time of its capture
  for (const Capture& c : plan) {
    clock.setStreamMs(c.streamMs);
    if (&c != &plan.front()) {
      // A read that looked at the clock before it moved may still be on its
      // way to the buffers, and would stamp this picture with the time
      // before. The recorder reads one at a time: a look after the move
      // begins its next read, so that one has ended. (Before the first
      // picture it waits for the stream's header and reads nothing.)
      const int moved = clock.readerLooks();
      ASSERT_TRUE(testsupport::eventually([&] { return clock.readerLooks() > moved; }, kRecordedWaitMs))
          << "the recorder stopped reading at stream time " << c.streamMs;
    }
    captured[c.frame] = clock.wallMs();
    const std::string& u = units[static_cast<size_t>(c.frame)];
    buffers.pushVideo(reinterpret_cast<const uint8_t*>(u.data()), u.size());
    // Counted after the push: two reads begun since, the first took the
    // picture (unless an earlier one had), and the recorder had filed it
    // before it began the second.
    const int looks = clock.readerLooks();
    ASSERT_TRUE(testsupport::eventually([&] { return clock.readerLooks() >= looks + 2; }, kRecordedWaitMs))
        << "the recorder stopped reading at stream time " << c.streamMs;
  }
  recorder.stop();

  // The segments the recorder handed on, into the store.
  std::vector<CloudSegment> segments = takeSegments(spool);
  // The closing key picture opened a segment of its own, which the stop
  // handed on too.
  ASSERT_EQ(segments.size(), 5u) << "two sparse segments, two steady ones, then the closing key picture";
  const CloudSegment& first = segments[2];
  const CloudSegment& second = segments[3];
  // Segment starts are the wall clock in whole seconds.
  EXPECT_EQ(first.startTime, (wallAtAttach + kSteadyFromMs) / 1000 * 1000);

  // History from 54 s into the first steady segment: a key picture stands
  // exactly there, so the clip's own index places it to the millisecond.
  VideoPlayView* view = openHistory(first.startTime + 54'000, segments);
  const std::string secondPath = "/" + std::to_string(second.startTime) + ".fm";
  std::vector<Seen> seen = watch(view, second.startTime, captured);
  ASSERT_GE(seen.size(), 10u);
  for (const Seen& p : seen) {
    ASSERT_TRUE(captured.count(p.frame)) << "a picture that was never captured: " << p.frame;
    EXPECT_LT(std::llabs(p.shown - captured[p.frame]), 1000)
        << "frame " << p.frame << " captured " << captured[p.frame] - wallAtAttach << " ms after the attach, shown "
        << p.shown - wallAtAttach;
  }
  // The pictures went on into the next segment (or on to the closing key
  // picture's after it), and the slider with them.
  const std::string restPath = "/" + std::to_string(segments[4].startTime) + ".fm";
  const std::string path = view->recordedPlayback()->currentPath();
  EXPECT_TRUE(path == secondPath || path == restPath) << path;
  const int64_t pageStart = view->timeline()->currentPage().start;
  EXPECT_NEAR(static_cast<double>(view->slider()->getValue()),
              static_cast<double>((seen.back().shown - pageStart) / 1000), 1.0);
}

// A hub's recorder of an IP camera keeps the camera's RTSP clock, which has
// run for a while when a segment begins. The camera burns its frame number
// into its pictures and logs each capture's wall time; at this bitrate the
// recorder cuts a segment every few seconds. Played back from one segment
// into the next, every picture shows its capture time.
TEST_F(RecordedCaptureTimeTest, AHubRecorderOfAnRtspCameraShowsEachPictureAtItsCaptureTime) {
  testsupport::RtspCameraProcess camera;
  const std::string captureLog = scratch_.file("captures.txt");
  if (!camera.startCounting(captureLog)) GTEST_SKIP() << "no GStreamer RTSP server";
  const std::string spool = scratch_.file("hubspool");
  EncryptVideoB2Client::CacheFactory makeCache = [spool](int) {
    return std::make_unique<LocalStorageB2Cache>(alwaysRecordingCache(), spool);
  };
  EncryptVideoB2Client recorder("rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/test", kCamera, makeCache,
                                [](const std::string&) {}, [](int) { return std::string(); });
  ASSERT_TRUE(recorder.init());
  recorder.start(0);
  {
    // The recorder's own spool: it is the folder's one writer, and another
    // spool on the folder would sweep the segment being written as unfinished.
    UploadSpool& waiting = recorder.cache()->spool();
    ASSERT_TRUE(testsupport::eventually([&] { return waiting.count() >= 6; }, kRecordedWaitMs))
        << "segments " << waiting.count();
  }
  recorder.stop();
  camera.stop();
  std::map<int, int64_t> captured;
  {
    std::istringstream lines(testsupport::readFile(captureLog));
    int n = 0;
    int64_t ms = 0;
    while (lines >> n >> ms) captured[n] = ms;
  }
  std::vector<CloudSegment> segments = takeSegments(spool);
  // Past the first seconds, which the recorder reads late (the stream's
  // opening probe holds them back).
  ASSERT_GE(segments.size(), 6u);
  const CloudSegment& played = segments[4];
  const CloudSegment& next = segments[5];
  // The page lists these two: the time asked for is then the start of the
  // first, not the last second of the segment before it.
  VideoPlayView* view = openHistory(played.startTime, {played, next});
  std::vector<Seen> seen = watch(view, next.startTime, captured);
  ASSERT_GE(seen.size(), 10u);
  for (const Seen& p : seen) {
    ASSERT_TRUE(captured.count(p.frame)) << "a picture that was never captured: " << p.frame;
    EXPECT_LT(std::llabs(p.shown - captured[p.frame]), 1000)
        << "frame " << p.frame << " captured " << captured[p.frame] - played.startTime << " ms after the segment's "
        << "start, shown " << p.shown - played.startTime;
  }
  EXPECT_EQ(view->recordedPlayback()->currentPath(), "/" + std::to_string(next.startTime) + ".fm");
}
