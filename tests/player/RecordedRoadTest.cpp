// The recorded-video road of the camera screen: a history start time, the
// recordings query, the reply's clip in the HTTPS test store, and pictures
// from it on screen until the clip list runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>

extern "C" {
#include <libavutil/frame.h>
}

#include "RelayedCameraStream.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/DetachedGatewayLink.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/base/GlobalValues.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "player/PlayerFixture.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/history/RecordedPlayback.h"
#include "player/history/RecordedPreview.h"
#include "player/history/RecordingScrollView.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SelectTimeView.h"
#include "player/history/SliderLayout.h"
#include "player/history/TimelapsePlayback.h"
#include "player/VideoPlayView.h"
#include "player/render/VideoPlayer2.h"
#include "player/render/VideoSpeedPlay.h"
#include "rangestore/FmRecordingMaker.h"
#include "rangestore/RangeStore.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"
#include "ui/dates/SGTime.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/ExtraTexts.h"

namespace {

using testsupport::SceneHarness;
using testsupport::TempDir;

// A fetch, a decode and a drawn frame each wait for their turn on a loaded
// machine under ThreadSanitizer; a wait that succeeds ends at once.
constexpr int kPlayWaitMs = 60000;

// A link that never connects and keeps what the screen sends.
class KeptSendsLink : public DetachedGatewayLink {
 public:
  struct Sent {
    uint8_t cmd;
    std::string body;
  };
  bool sendFrame(uint8_t cmd, uint8_t, const std::string& body, int, int) override {
    std::lock_guard<std::mutex> guard(mutex_);
    sent_.push_back({cmd, body});
    return true;
  }
  std::vector<Sent> sent() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sent_;
  }
  // The relay's end: the screen that takes the stream, and the data
  // channel ready only when a test streams live.
  void setPlayView(std::shared_ptr<IPlayView> view) override {
    std::lock_guard<std::mutex> guard(mutex_);
    view_ = std::move(view);
  }
  std::shared_ptr<IPlayView> playView() override {
    std::lock_guard<std::mutex> guard(mutex_);
    return view_;
  }
  bool isDataChannelReady() override { return ready; }
  std::atomic<bool> ready{false};

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  std::shared_ptr<IPlayView> view_;
};

// A slider label as the title has it: the date and the time on one line.
std::string twoLines(const std::string& label) {
  std::string line = label;
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

CameraInfo porch() {
  CameraInfo c;
  c.id = 11;
  c.type = 1;
  c.name = "Porch";
  c.addr_id = 901;
  c.parameters = R"({"serial_number":"MODEL-0001","is_live":1})";
  return c;
}

class RecordedRoadTest : public ::testing::Test {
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
    FmRecordingSpec spec;
    spec.seconds = 4;
    spec.audio = true;
    file_ = FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch_.path());
    ASSERT_FALSE(file_.empty());
    ASSERT_TRUE(testsupport::writeFile(files_.file("11_1.fm"), file_));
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

  // The page queries (82) the screen queued, as sent.
  std::vector<Json::Value> queries(const std::string& tag = "updateRecording") const {
    std::vector<Json::Value> out;
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      Json::Value body = stringToJson(r.body);
      if (r.cmd == FRAME_CMD_RECORD_GET_LIST && body["tag"].asString() == tag) out.push_back(body);
    }
    return out;
  }
  // The server's answer to a page query: one clip in the test store.
  void answer(const Json::Value& query, int64_t clipStart, const std::string& file, int cameraId = 11) {
    Json::Value v;
    v["status"] = 1;
    v["cameraId"] = cameraId;
    v["tag"] = query["tag"];
    v["start"] = query["start"];
    v["end"] = query["end"];
    v["ScanIndexForward"] = true;
    Json::Value item;
    item["start_time"] = Json::Int64(clipStart);
    item["end_time"] = Json::Int64(clipStart + 4000);
    item["expired_time"] = Json::Int64(nowMs() + 86'400'000);
    item["camera_id"] = cameraId;
    item["camera_type"] = 1;
    item["storage_type"] = "S3";
    item["protocol"] = "https";
    item["bucket"] = "s3bkt";
    item["filename"] = file;
    v["data"]["Items"].append(item);
    EventCustonServerFrame frame(0xFE, 1, -1, 1000, FRAME_CMD_RECORD_GET_LIST, FRAME_CMD_RES, jsonToString(v));
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
    harness_.step();
  }

  // The server's answer to a page query with several clips (start, file),
  // each 4 s long.
  void answerClips(const Json::Value& query, const std::vector<std::pair<int64_t, std::string>>& clips,
                   int64_t lengthMs = 4000) {
    Json::Value v;
    v["status"] = 1;
    v["cameraId"] = 11;
    v["tag"] = query["tag"];
    v["start"] = query["start"];
    v["end"] = query["end"];
    v["ScanIndexForward"] = true;
    v["data"]["Items"] = Json::Value(Json::arrayValue);
    for (const auto& [start, file] : clips) {
      Json::Value item;
      item["start_time"] = Json::Int64(start);
      item["end_time"] = Json::Int64(start + lengthMs);
      item["expired_time"] = Json::Int64(nowMs() + 86'400'000);
      item["camera_id"] = 11;
      item["storage_type"] = "S3";
      item["protocol"] = "https";
      item["bucket"] = "s3bkt";
      item["filename"] = file;
      v["data"]["Items"].append(item);
    }
    deliver(FRAME_CMD_RECORD_GET_LIST, v);
  }
  // The event queries (66) the screen queued with this tag.
  std::vector<Json::Value> eventQueries(const std::string& tag) const {
    std::vector<Json::Value> out;
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      Json::Value body = stringToJson(r.body);
      if (r.cmd == FRAME_CMD_EVENT_GET_LIST && body["tag"].asString() == tag) out.push_back(body);
    }
    return out;
  }
  void answerEvents(const Json::Value& query, const std::vector<std::pair<int64_t, std::string>>& events) {
    Json::Value v;
    v["status"] = 1;
    v["cameraId"] = 11;
    v["tag"] = query["tag"];
    v["from"] = query["from"];
    v["to"] = query["to"];
    v["eventList"] = Json::Value(Json::arrayValue);
    for (const auto& [t, name] : events) {
      Json::Value e;
      e["id"] = Json::Int64(t);
      e["unixTimeStamp"] = Json::Int64(t);
      e["name"] = name;
      v["eventList"].append(e);
    }
    deliver(FRAME_CMD_EVENT_GET_LIST, v);
  }
  void deliver(int cmd, const Json::Value& body) {
    EventCustonServerFrame frame(0xFE, 1, -1, 1000, cmd, FRAME_CMD_RES, jsonToString(body));
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&frame);
    harness_.step();
  }
  // Touches the slider at a value and lets go there.
  void releaseSliderAt(VideoPlayView* view, int value) {
    SliderLayout* slider = view->slider();
    const float x = slider->trackX() + (value + 0.5f) * slider->trackWidth() / slider->getMaximum();
    const cocos2d::Vec2 at = slider->convertToWorldSpace(cocos2d::Vec2(x, 4));
    harness_.touchDown(at);
    harness_.touchUp(at);
    harness_.step();
  }

  testsupport::WritableHome home_;
  SceneHarness harness_;
  KeptSendsLink link_;
  TempDir scratch_, files_, certs_;
  std::string file_;
  RangeStore store_{files_.path(), certs_.path()};
};

}  // namespace

TEST_F(RecordedRoadTest, AHistoryStartPlaysTheRecordedClipThenGoesLiveAfterTheNewestPage) {
  const int64_t wanted = nowMs() - 600'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  ASSERT_FALSE(view->isLiveMode());
  // The page holding the wanted time is asked at once.
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_LE(asked[0]["start"].asInt64(), wanted);
  EXPECT_GE(asked[0]["end"].asInt64(), wanted);
  EXPECT_EQ(asked[0]["cameraId"].asInt(), 11);
  EXPECT_EQ(asked[0]["Limit"].asInt(), 1200);
  // Another camera's answer is not this screen's.
  answer(asked[0], wanted - 1000, "11_1.fm", 12);
  EXPECT_EQ(view->recordedPlayback()->state(), RecordedPlayback::State::kIdle);
  answer(asked[0], wanted - 1000, "11_1.fm");
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 10;
  }, kPlayWaitMs));
  EXPECT_EQ(view->recordedPlayback()->currentPath(), "/11_1.fm");
  EXPECT_EQ(queries("getRecordingStartTime").size(), 1u);
  // The slider spans the page up to now and stands at the picture shown.
  SliderLayout* slider = view->slider();
  const int64_t pageStart = view->timeline()->currentPage().start;
  const int64_t right = std::min(view->timeline()->currentPage().end, nowMs());
  EXPECT_EQ(slider->getMaximum(), (right - pageStart) / 1000);
  EXPECT_NEAR(slider->getValue(), (wanted - pageStart) / 1000, 4);
  EXPECT_GE(view->shownTime(), wanted - 1000);
  EXPECT_LE(view->shownTime(), wanted + 4000);
  // The shown time fits its panel.
  auto* title = dynamic_cast<cocos2d::ui::Text*>(SceneHarness::findBelow(view, "title"));
  ASSERT_NE(title, nullptr);
  EXPECT_NE(title->getString(), "...");
  EXPECT_LE(title->getBoundingBox().size.width, SceneHarness::findBelow(view, "titlePanel")->getContentSize().width);
  // The clip list runs out on the newest page: back to live, where the
  // title and the slider's right end tell the present.
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->isLiveMode();
  }, kPlayWaitMs));
  EXPECT_FALSE(view->isHistoryRequested());
  EXPECT_EQ(slider->getValue(), slider->getMaximum());
  EXPECT_NEAR(static_cast<double>(view->shownTime()), static_cast<double>(nowMs()), 1500.0);
  EXPECT_EQ(title->getString(), twoLines(slider->endLabel()->getString()));
}

// Back to live, the title tells the present only over a live picture. At
// the switch the recorded picture leaves the screen (the waiting sign shows
// instead), and the first live picture comes a moment later, as the
// relay's start takes its time. Read together at every frame through the
// switch, on every road back: the footage's end, go-live, the slider's
// live end and the strip's live edge.
TEST_F(RecordedRoadTest, BackToLiveTheTitleTellsThePresentOnlyOverALivePicture) {
  RelayedCameraStream cam(kMediaKey);
  if (cam.clip.packets.empty()) GTEST_SKIP() << "no H.264 encoder";
  // Long enough that a road the user takes comes before the footage ends.
  FmRecordingSpec longSpec;
  longSpec.seconds = 20;
  const std::string longFile = FmRecordingMaker::make(longSpec, kHeaderKey, kMediaKey, scratch_.path());
  ASSERT_FALSE(longFile.empty());
  ASSERT_TRUE(testsupport::writeFile(files_.file("11_long.fm"), longFile));
  link_.ready = true;
  struct Road {
    const char* name;
    const char* file;
    int64_t lengthMs;
    std::function<void(VideoPlayView*)> back;  // nothing: the footage ends by itself
  };
  const Road roads[] = {
      {"the footage's end", "11_1.fm", 4000, nullptr},
      {"the go-live button", "11_long.fm", 20000,
       [&](VideoPlayView* v) { ASSERT_TRUE(harness_.tap(SceneHarness::findBelow(v, "goLive"))); }},
      {"the slider's live end", "11_long.fm", 20000,
       [&](VideoPlayView* v) {
         SliderLayout* slider = v->slider();
         const cocos2d::Vec2 end =
             slider->convertToWorldSpace(cocos2d::Vec2(slider->trackX() + slider->trackWidth() + 2, 4));
         harness_.touchDown(end);
         harness_.touchUp(end);
       }},
      {"the strip's live edge", "11_long.fm", 20000,
       [&](VideoPlayView* v) {
         RecordingScrollView* strip = v->timelineStrip();
         const cocos2d::Vec2 from =
             strip->convertToWorldSpace(cocos2d::Vec2(strip->getContentSize().width / 2, 80));
         // Far past the present (44 minutes of strip): it pins at its live edge.
         const float dy = -400.f;
         harness_.touchDown(from);
         for (int i = 1; i <= 8; ++i) {
           harness_.touchMove(from + cocos2d::Vec2(0, dy * i / 8));
           harness_.step();
         }
         EXPECT_TRUE(strip->isPinned());
         harness_.touchUp(from + cocos2d::Vec2(0, dy));
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const int64_t clipStart = nowMs() / 1000 * 1000 - 600'000;
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, clipStart + 1000, false);
    harness_.runNode(view);
    answerClips(queries().back(), {{clipStart, road.file}}, road.lengthMs);
    // Each picture as it is drawn: live when the screen was live then.
    bool drawnLive = false;
    auto watch = [&] {
      view->player()->setPictureCallback([&drawnLive, view](const AVFrame*) { drawnLive = view->isLiveMode(); });
    };
    ASSERT_TRUE(testsupport::eventually([&] {
      harness_.step();
      if (view->player()) watch();
      return view->player() && view->player()->picturesShown() >= 3;
    }, kPlayWaitMs));
    ASSERT_FALSE(view->isLiveMode());
    // What the picture area and the title tell together, once a frame.
    int framesCleared = 0;
    auto readTogether = [&] {
      VideoSpeedPlay* recorded = view->recordPlayer();
      VideoPlayer2* player = view->player();
      const bool recordedShows = (recorded && recorded->isVisible() && recorded->picturesShown() > 0) ||
                                 (player->isVisible() && !drawnLive);
      const bool liveShows = !recordedShows && player->isVisible() && drawnLive;
      if (recordedShows) {
        EXPECT_LE(view->shownTime(), clipStart + road.lengthMs) << "a later time over a recorded picture";
      } else if (liveShows) {
        EXPECT_NEAR(static_cast<double>(view->shownTime()), static_cast<double>(nowMs()), 2000.0);
      } else {
        ++framesCleared;
      }
      return liveShows;
    };
    size_t startsBefore = 0;
    for (const auto& sent : link_.sent())
      startsBefore += sent.cmd == FRAME_CMD_CAMERA_CHANNEL_SIGNAL && stringToJson(sent.body)["command"].asInt() == 1;
    if (road.back) {
      road.back(view);
      harness_.step();
    }
    ASSERT_TRUE(testsupport::eventually([&] {
      readTogether();
      harness_.step();
      return view->isLiveMode();
    }, kPlayWaitMs));
    readTogether();
    // The relay's start goes out; its answer, the header and the first
    // pictures come some frames later.
    ASSERT_TRUE(testsupport::eventually([&] {
      readTogether();
      harness_.step();
      size_t starts = 0;
      for (const auto& sent : link_.sent())
        starts += sent.cmd == FRAME_CMD_CAMERA_CHANNEL_SIGNAL && stringToJson(sent.body)["command"].asInt() == 1;
      return starts > startsBefore;
    }, kPlayWaitMs));
    for (int i = 0; i < 10; ++i) {
      readTogether();
      harness_.step();
    }
    EXPECT_GT(framesCleared, 0) << "the recorded picture left with the recorded time";
    Json::Value answer;
    answer["status"] = 1;
    answer["command"] = 1;
    deliver(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, answer);
    EventCustonServerFrame header(0xFE, 1, -1, 1000, FRAME_CMD_CAMERA_CHANNEL_PACKET, FRAME_CMD_REQ,
                                  cam.headerBody(11));
    abm::EventCustonListenerManager::getInstance()->dispatchFrame(&header);
    harness_.step();
    ASSERT_TRUE(view->isStreaming());
    for (size_t i = 0; i < 5; ++i) {
      auto [unit, cipher] = cam.media(i);
      link_.playView()->onStreamData(cipher, unit);
    }
    ASSERT_TRUE(testsupport::eventually([&] {
      const bool live = readTogether();
      harness_.step();
      return live;
    }, kPlayWaitMs)) << "a live picture shows";
    view->player()->setPictureCallback(nullptr);
  }
}

// Watching live, the screen already knows the page of recordings up to
// now: the strip shows them, and a tap on the slider plays from there.
TEST_F(RecordedRoadTest, ALiveScreenAsksForItsRecordingsAtOnceAndASliderTapPlaysThem) {
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), false, 0, false);
  harness_.runNode(view);
  ASSERT_TRUE(view->isLiveMode());
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["cameraId"].asInt(), 11);
  EXPECT_GE(asked[0]["end"].asInt64(), nowMs() - 5000);
  EXPECT_EQ(queries("getRecordingStartTime").size(), 1u);
  const int64_t clipStart = nowMs() - 120'000;
  answer(asked[0], clipStart, "11_1.fm");
  bool offline = true;
  const RecordedClip* shown = view->stripClipAt(clipStart / 1000 + 1, &offline);
  ASSERT_NE(shown, nullptr) << "the strip shows the recorded minute";
  EXPECT_FALSE(offline);
  EXPECT_TRUE(view->isLiveMode());
  const int64_t pageStart = view->timeline()->currentPage().start;
  releaseSliderAt(view, static_cast<int>((clipStart - pageStart) / 1000) + 1);
  EXPECT_FALSE(view->isLiveMode());
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 3;
  }, kPlayWaitMs));
  EXPECT_EQ(view->recordedPlayback()->currentPath(), "/11_1.fm");
}

// An event from an event list, long enough ago that the pages are laid
// around it (not ending now): its clip plays from the event, and the title
// and the slider tell the same time on the page that holds it.
TEST_F(RecordedRoadTest, AnEventOfLongAgoPlaysWithTitleAndSliderAgreeing) {
  const int64_t event = (nowMs() - 15 * 3'600'000LL) / 1000 * 1000;
  const int64_t wanted = event - 1000;  // an event row opens a second early
  const int64_t clipStart = event - 10'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_LE(asked[0]["start"].asInt64(), wanted);
  EXPECT_GE(asked[0]["end"].asInt64(), wanted);
  answerClips(asked[0], {{clipStart, "11_1.fm"}}, 12'000);
  EXPECT_EQ(view->statusText(), "");
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 3;
  }, kPlayWaitMs));
  const RecordingPage& page = view->timeline()->currentPage();
  EXPECT_LE(page.start, wanted);
  EXPECT_GE(page.end, wanted);
  EXPECT_GE(view->shownTime(), clipStart);
  EXPECT_LE(view->shownTime(), clipStart + 5000);
  // The clip began before the page: the slider stands at the page's start
  // until the pictures reach it.
  EXPECT_EQ(view->slider()->getValue(), std::max<int64_t>(0, (view->shownTime() - page.start) / 1000));
  SGTime start;
  start.setTimestamp(page.start);
  EXPECT_EQ(twoLines(view->slider()->startLabel()->getString()), start.toDateTimeString());
}

// A time no clip of its page holds plays that page from its start, which
// is its first clip from that clip's start; a page without clips says why
// nothing plays.
TEST_F(RecordedRoadTest, ATimeNoClipHoldsPlaysThePageFromItsStart) {
  const int64_t wanted = nowMs() - 600'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  const int64_t clipStart = wanted - 200'000;  // ended 196 s before
  answer(asked[0], clipStart, "11_1.fm");
  EXPECT_EQ(view->slider()->getValue(), 0);
  EXPECT_EQ(view->statusText(), "");
  EXPECT_EQ(view->shownTime(), clipStart);
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 3;
  }, kPlayWaitMs));
  EXPECT_EQ(view->recordedPlayback()->currentPath(), "/11_1.fm");

  const int64_t earlier = wanted - 3 * RecordingTimeline::kPageMs;
  VideoPlayView* empty = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, earlier, false);
  harness_.runNode(empty);
  asked = queries();
  ASSERT_FALSE(asked.empty());
  const Json::Value& page = asked.back();
  ASSERT_LE(page["start"].asInt64(), earlier);
  ASSERT_GE(page["end"].asInt64(), earlier);
  answerClips(page, {});
  EXPECT_EQ(empty->statusText(), "Standby");
  EXPECT_EQ(empty->recordedPlayback()->state(), RecordedPlayback::State::kIdle);
}

// Playback starts at most 55 s into a clip; the report and the title say
// so at the start. A clip whose index ends before that second (the file
// holds five of its listed two minutes) begins at its last whole second,
// and the title follows the pictures, not the second asked for.
TEST_F(RecordedRoadTest, AStartLateInAClipBeginsAtMost55SecondsInAndTheTitleFollowsThePicture) {
  FmRecordingSpec spec;
  spec.seconds = 5;
  spec.fps = 5;  // fewer pictures than the luma counter wraps at: each tells its number
  const std::string shortFile = FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch_.path());
  ASSERT_FALSE(shortFile.empty());
  ASSERT_TRUE(testsupport::writeFile(files_.file("11_short.fm"), shortFile));
  const int64_t wanted = nowMs() / 1000 * 1000 - 600'000;
  const int64_t clipStart = wanted - 100'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  const size_t sentBefore = link_.sent().size();
  answerClips(asked[0], {{clipStart, "11_short.fm"}}, 120'000);
  // At the start: 55 s into the clip, as reported and shown.
  EXPECT_EQ(view->shownTime(), clipStart + 55'000);
  int64_t reported = -1;
  for (size_t i = sentBefore; i < link_.sent().size(); ++i) {
    const Json::Value body = stringToJson(link_.sent()[i].body);
    if (link_.sent()[i].cmd == FRAME_CMD_ACTIVITY_LOG && body[0]["camera_activity"].asString() == "history_start")
      reported = body[0]["info"]["time"].asInt64();
  }
  EXPECT_EQ(reported, clipStart + 55'000);
  // Each picture with the title of the frame that drew it.
  std::vector<std::pair<int, int64_t>> seen;
  auto drawn = std::make_shared<int>(-1);
  bool watching = false;
  ASSERT_TRUE(testsupport::eventually([&] {
    if (view->player() && !watching) {
      watching = true;
      view->player()->setPictureCallback([drawn](const AVFrame* f) {
        *drawn = FmRecordingMaker::pictureFromLuma(f->data[0][(f->height / 2) * f->linesize[0] + f->width / 2]);
      });
    }
    *drawn = -1;
    harness_.step();
    if (*drawn >= 0) seen.emplace_back(*drawn, view->shownTime());
    return seen.size() >= 4;
  }, kPlayWaitMs));
  view->player()->setPictureCallback(nullptr);
  for (const auto& [picture, shown] : seen) {
    const int64_t taken = clipStart + FmRecordingMaker::pictureTimeMs(spec, picture) - spec.firstTimeMs;
    EXPECT_LT(std::llabs(shown - taken), 1000) << "picture " << picture << " shown at " << shown - clipStart;
  }
}

// The slider over a page: events stand on it as tick marks, a release
// plays from the clip there, a place without one says why, and the right
// end goes back to live.
TEST_F(RecordedRoadTest, TheSliderSeeksBetweenClipsSaysWhyNothingPlaysAndGoesLiveAtItsEnd) {
  ASSERT_TRUE(testsupport::writeFile(files_.file("11_2.fm"), file_));
  const int64_t wanted = nowMs() - 600'000;
  const int64_t other = wanted - 1'800'000;  // a clip half an hour earlier
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  answerClips(asked[0], {{other, "11_2.fm"}, {wanted - 1000, "11_1.fm"}});
  // The page's events: one motion in the earlier clip becomes a tick mark.
  auto clipEvents = eventQueries("CurVideoData");
  ASSERT_EQ(clipEvents.size(), 1u);
  answerEvents(clipEvents[0], {{other / 1000 + 2, "motion"}});
  harness_.step();
  SliderLayout* slider = view->slider();
  EXPECT_EQ(slider->track()->getChildrenCount(), 1);
  // The camera was offline for ten minutes between the clips.
  auto offline = eventQueries("OfflineEvents");
  ASSERT_EQ(offline.size(), 1u);
  const int64_t offFrom = other / 1000 + 300;
  answerEvents(offline[0], {{offFrom + 600, "camera online"}, {offFrom, "camera offline"}});
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 5;
  }, kPlayWaitMs));
  const int64_t pageStart = view->timeline()->currentPage().start;
  struct Case {
    const char* name;
    int64_t second;  // epoch s
    const char* status;
    const char* path;
  } cases[] = {
      {"the earlier clip", other / 1000 + 1, "", "/11_2.fm"},
      {"offline", offFrom + 300, "Offline", nullptr},
      {"nothing near", other / 1000 + 1200, "Standby", nullptr},
      {"the later clip", wanted / 1000, "", "/11_1.fm"},
  };
  for (const Case& c : cases) {
    releaseSliderAt(view, static_cast<int>(c.second - pageStart / 1000));
    EXPECT_FALSE(view->isLiveMode()) << c.name;
    EXPECT_EQ(view->statusText(), c.status) << c.name;
    if (!c.path) {
      EXPECT_EQ(view->recordedPlayback()->state(), RecordedPlayback::State::kIdle) << c.name;
      continue;
    }
    const uint64_t shown = view->player()->picturesShown();
    ASSERT_TRUE(testsupport::eventually([&] {
      harness_.step();
      return view->recordedPlayback()->currentPath() == c.path && view->player()->picturesShown() > shown + 3;
    }, kPlayWaitMs)) << c.name;
  }
  // The right end: live again.
  const float end = slider->trackX() + slider->trackWidth() + 2;
  harness_.touchDown(slider->convertToWorldSpace(cocos2d::Vec2(end, 4)));
  harness_.touchUp(slider->convertToWorldSpace(cocos2d::Vec2(end, 4)));
  harness_.step();
  EXPECT_TRUE(view->isLiveMode());
  EXPECT_FALSE(view->isHistoryRequested());
}

// A move in time never shows its time over the picture of the place left:
// the picture leaves with the move (the waiting sign or the status shows
// instead) and the first picture of the new place brings it back, however
// long the new clip takes to fetch. Read together at every frame through a
// tap on the slider, a drag let go and a time nothing was recorded at.
TEST_F(RecordedRoadTest, AMoveInTimeNeverShowsItsTimeOverThePictureOfThePlaceLeft) {
  // The screen reads a clip about a second ahead of its pictures: a clip of
  // 4 s begun 2 s in was read to its end, and the later clip begun, before a
  // starved test had seen three of its pictures drawn. Clips of half a
  // minute keep each place on screen far longer than a loaded machine takes
  // to draw a few frames.
  constexpr int64_t kClipMs = 30'000;
  FmRecordingSpec spec;
  spec.seconds = static_cast<int>(kClipMs / 1000);
  spec.audio = true;
  const std::string longFile = FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch_.path());
  ASSERT_FALSE(longFile.empty());
  ASSERT_TRUE(testsupport::writeFile(files_.file("11_1.fm"), longFile));
  ASSERT_TRUE(testsupport::writeFile(files_.file("11_2.fm"), longFile));
  struct Road {
    const char* name;
    bool drag;
    int64_t intoEarlier;  // s after the earlier clip's start
    bool plays;
  };
  const Road roads[] = {
      {"a tap on the earlier clip", false, 1, true},
      {"a drag let go over the earlier clip", true, 2, true},
      {"a tap where nothing was recorded", false, 1200, false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const int64_t wanted = nowMs() - 600'000;
    const int64_t other = wanted - 1'800'000;
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
    harness_.runNode(view);
    answerClips(queries().back(), {{other, "11_2.fm"}, {wanted - 1000, "11_1.fm"}}, kClipMs);
    ASSERT_TRUE(testsupport::eventually([&] {
      harness_.step();
      return view->player() && view->player()->picturesShown() >= 3 && view->player()->isVisible();
    }, kPlayWaitMs));
    ASSERT_EQ(view->recordedPlayback()->currentPath(), "/11_1.fm");
    VideoPlayer2* player = view->player();
    // Every picture drawn from here on is of the new place.
    const uint64_t left = player->picturesShown();
    auto readTogether = [&] {
      if (player->isVisible() && player->picturesShown() == left) {
        EXPECT_GE(view->shownTime(), wanted - 1000) << "another time over the picture left";
        EXPECT_LE(view->shownTime(), wanted - 1000 + kClipMs) << "another time over the picture left";
      }
    };
    SliderLayout* slider = view->slider();
    const int64_t pageStart = view->timeline()->currentPage().start;
    auto pointAt = [&](int64_t second) {
      const float x = slider->trackX() +
                      (static_cast<float>(second - pageStart / 1000) + 0.5f) * slider->trackWidth() /
                          static_cast<float>(slider->getMaximum());
      return slider->convertToWorldSpace(cocos2d::Vec2(x, 4));
    };
    const int64_t target = other / 1000 + road.intoEarlier;
    if (road.drag) {
      harness_.touchDown(pointAt(target - 60));
      for (int i = 1; i <= 20; ++i) {
        harness_.touchMove(pointAt(target - 60 + 3 * i));
        readTogether();
        harness_.step();
        readTogether();
      }
    } else {
      harness_.touchDown(pointAt(target));
    }
    harness_.touchUp(pointAt(target));
    readTogether();
    if (!road.plays) {
      for (int i = 0; i < 30; ++i) {
        harness_.step();
        readTogether();
      }
      EXPECT_FALSE(player->isVisible());
      EXPECT_EQ(view->statusText(), "Standby");
      continue;
    }
    ASSERT_TRUE(testsupport::eventually([&] {
      harness_.step();
      readTogether();
      return view->recordedPlayback()->currentPath() == "/11_2.fm" && player->picturesShown() > left + 2 &&
             player->isVisible();
    }, kPlayWaitMs)) << "reading " << view->recordedPlayback()->currentPath() << ", "
                     << player->picturesShown() - left << " pictures since the move";
    EXPECT_GE(view->shownTime(), other);
    EXPECT_LE(view->shownTime(), other + kClipMs);
  }
}

// From live a page back plays the newest page from its first clip; a page
// on from the newest, or the live button, goes back to live.
TEST_F(RecordedRoadTest, ThePageButtonsMoveThroughTimeAndBackToLive) {
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), false, 0, false);
  harness_.runNode(view);
  ASSERT_TRUE(view->isLiveMode());
  // Watching live, the newest page is asked for at once.
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  auto tap = [&](const char* name) {
    ASSERT_TRUE(harness_.tap(SceneHarness::findBelow(view, name))) << name;
  };
  // The buttons that go forward in time are grey while live, white once a
  // recording plays.
  auto forwardIs = [&](const cocos2d::Color3B& colour) {
    for (const char* name : {"nextPage", "goLive"})
      EXPECT_EQ(SceneHarness::findBelow(view, name)->getColor(), colour) << name;
  };
  forwardIs(cocos2d::Color3B::GRAY);
  // A page back shows the newest page and plays its first clip.
  const int64_t newestStart = asked[0]["start"].asInt64();
  answerClips(asked[0], {{newestStart + 60'000, "11_1.fm"}});
  EXPECT_TRUE(view->isLiveMode());
  tap("backPage");
  auto playsTheClip = [&] {
    return testsupport::eventually([&] {
      harness_.step();
      return view->recordedPlayback()->currentPath() == "/11_1.fm" && view->player() &&
             view->player()->picturesShown() >= 3;
    }, kPlayWaitMs);
  };
  EXPECT_FALSE(view->isLiveMode());
  forwardIs(cocos2d::Color3B::WHITE);
  EXPECT_EQ(view->historyTime(), newestStart);
  ASSERT_TRUE(playsTheClip());
  // A page further back has not answered yet: nothing to play there.
  tap("backPage");
  EXPECT_EQ(view->historyTime(), newestStart - RecordingTimeline::kPageMs);
  EXPECT_EQ(view->statusText(), "Standby");
  EXPECT_EQ(view->recordedPlayback()->state(), RecordedPlayback::State::kIdle);
  tap("nextPage");
  EXPECT_EQ(view->historyTime(), newestStart);
  ASSERT_TRUE(playsTheClip());
  tap("nextPage");
  EXPECT_TRUE(view->isLiveMode());
  forwardIs(cocos2d::Color3B::GRAY);
  EXPECT_EQ(view->slider()->getValue(), view->slider()->getMaximum());
  tap("backPage");
  EXPECT_FALSE(view->isLiveMode());
  tap("goLive");
  EXPECT_TRUE(view->isLiveMode());
  forwardIs(cocos2d::Color3B::GRAY);
  EXPECT_FALSE(view->isHistoryRequested());
  // Timelapse is for recordings: live, its button opens nothing.
  tap("timelapse");
  EXPECT_EQ(view->getChildByName("SelectTimeView"), nullptr);
  EXPECT_FALSE(view->isTimelapseMode());
}

TEST_F(RecordedRoadTest, TheCalendarMovesThePagesOrRebuildsThemAndRefusesTheFuture) {
  const int64_t wanted = nowMs() - 600'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  ASSERT_TRUE(harness_.tap(SceneHarness::findBelow(view, "calendar")));
  EXPECT_NE(view->getChildByName("CalenderView"), nullptr);
  const RecordingTimeline* timeline = view->timeline();
  const int64_t oldest = timeline->pages().back().start;
  // An hour after the oldest page's start: older pages come in and the
  // picked time's page stands sixth from the newest.
  view->onCalendarPicked(oldest + 3'600'000);
  EXPECT_EQ(timeline->pages()[5].start, oldest);
  EXPECT_EQ(timeline->currentPage().start, oldest);
  EXPECT_EQ(view->historyTime(), oldest + 3'600'000);
  EXPECT_TRUE(view->isHistoryRequested());
  // Far outside the window: the pages are built again around the time.
  const int64_t longAgo = nowMs() - 10LL * 86'400'000;
  view->onCalendarPicked(longAgo);
  bool held = false;
  for (const RecordingPage& p : timeline->pages()) held = held || (p.start <= longAgo && longAgo <= p.end);
  EXPECT_TRUE(held);
  EXPECT_EQ(queries().back()["start"].asInt64() <= longAgo && longAgo <= queries().back()["end"].asInt64(), true);
  // The future has no recordings.
  view->onCalendarPicked(nowMs() + 3'600'000);
  harness_.step();
  const auto texts = harness_.visibleTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "No recording"), texts.end());
  EXPECT_EQ(view->historyTime(), longAgo);
}

// Timelapse from a playing history: the step chooser, then the recorded
// player over the hidden live picture shows one key frame of every step,
// the title moving on by the step; the button again plays history from
// where the timelapse stood, and the chooser opens again after that.
TEST_F(RecordedRoadTest, TimelapseStepsThroughTheClipOnTheRecordedPlayerAndReturnsToHistory) {
  FmRecordingSpec spec;
  spec.seconds = 21;
  std::string longFile = FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, scratch_.path());
  ASSERT_FALSE(longFile.empty());
  ASSERT_TRUE(testsupport::writeFile(files_.file("11_long.fm"), longFile));
  const int64_t wanted = nowMs() - 600'000;
  CameraInfo cameraOff = porch();
  cameraOff.parameters = R"({"serial_number":"MODEL-0001","is_live":0})";
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), cameraOff, true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  const int64_t clipStart = wanted - 1000;
  answerClips(asked[0], {{clipStart, "11_long.fm"}}, 21'000);
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 3;
  }, kPlayWaitMs));
  ASSERT_TRUE(harness_.tap(SceneHarness::findBelow(view, "timelapse")));
  SelectTimeView* chooser = view->timelapseChooser();
  ASSERT_NE(chooser, nullptr);
  ASSERT_EQ(chooser->getParent(), view);
  EXPECT_TRUE(view->isHistoryRequested());  // nothing changes before a pick
  ASSERT_TRUE(harness_.tap(chooser->item(10)->button()));
  EXPECT_EQ(chooser->getParent(), nullptr);
  EXPECT_TRUE(view->isTimelapseMode());
  EXPECT_FALSE(view->isHistoryRequested());
  ASSERT_NE(view->timelapse(), nullptr);
  EXPECT_EQ(view->timelapse()->step(), 10);
  EXPECT_EQ(view->shownTime(), clipStart);
  // Second 0 of the clip, then second 10 half a second of the UI's time
  // later (the decoding runs on its own time: pictures are checked on the
  // hub road, which does not race the steps).
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->shownTime() >= clipStart + 10'000;
  }, kPlayWaitMs));
  EXPECT_EQ(view->shownTime(), clipStart + 10'000);
  EXPECT_EQ(view->timelapse()->picturesQueued(), 2u);
  ASSERT_NE(view->recordPlayer(), nullptr);
  // The record button says plainly that timelapse is not saved, at once,
  // and starts nothing.
  ASSERT_TRUE(harness_.tap(SceneHarness::findBelow(view, "record")));
  harness_.step();
  auto* told = dynamic_cast<PopListView*>(harness_.findAnywhere(PopListView::kNodeName));
  ASSERT_NE(told, nullptr);
  const auto shownTexts = harness_.visibleTexts();
  EXPECT_NE(std::find(shownTexts.begin(), shownTexts.end(), ExtraTexts::get(ExtraTexts::kTimelapseNotSaved)),
            shownTexts.end());
  ASSERT_TRUE(harness_.tap(told->okButton));
  harness_.step();
  EXPECT_TRUE(view->isTimelapseMode());
  const int64_t pageStart = view->timeline()->currentPage().start;
  EXPECT_EQ(view->slider()->getValue(), (clipStart + 10'000 - pageStart) / 1000);
  // The camera agrees to be switched on while timelapse plays: the switch
  // shows it, timelapse goes on, live waits for the user's way back.
  view->onLiveSwitch();
  EventCustonServerFrame agreed(0xFE, 1, 901, 1000, FRAME_CMD_CAMERA_EDIT, FRAME_CMD_RES, R"({"status":1})");
  abm::EventCustonListenerManager::getInstance()->dispatchFrame(&agreed);
  harness_.step();
  EXPECT_TRUE(view->isCameraOn());
  EXPECT_TRUE(view->isTimelapseMode());
  EXPECT_FALSE(view->isLiveMode());
  EXPECT_EQ(view->relay().phase(), RelaySignalling::Phase::kIdle);
  // Back to history at the slider's place: the player shows again with the
  // first picture from there, not with the one it held before timelapse.
  view->onTimelapseButton();
  EXPECT_FALSE(view->isTimelapseMode());
  EXPECT_TRUE(view->isHistoryRequested());
  EXPECT_EQ(view->recordPlayer(), nullptr);
  EXPECT_FALSE(view->player()->isVisible());
  const uint64_t shown = view->player()->picturesShown();
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player()->picturesShown() > shown + 3;
  }, kPlayWaitMs));
  EXPECT_TRUE(view->player()->isVisible());
  EXPECT_GE(view->shownTime(), clipStart + 10'000);
  ASSERT_TRUE(harness_.tap(SceneHarness::findBelow(view, "timelapse")));
  EXPECT_EQ(view->timelapseChooser()->getParent(), view);
}

// Leaving the screen while timelapse plays tells the service that
// timelapse ended, as the timelapse button does.
TEST_F(RecordedRoadTest, LeavingWhileTimelapsePlaysReportsItsEnd) {
  const int64_t wanted = nowMs() - 600'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  answerClips(asked[0], {{wanted - 1000, "11_1.fm"}});
  ASSERT_TRUE(harness_.tap(SceneHarness::findBelow(view, "timelapse")));
  ASSERT_NE(view->timelapseChooser(), nullptr);
  ASSERT_NE(view->timelapseChooser()->item(10), nullptr);
  ASSERT_TRUE(harness_.tap(view->timelapseChooser()->item(10)->button()));
  ASSERT_TRUE(view->isTimelapseMode());
  harness_.run(cocos2d::Scene::create());
  std::vector<std::string> reports;
  for (const KeptSendsLink::Sent& s : link_.sent()) {
    if (s.cmd == FRAME_CMD_ACTIVITY_LOG) reports.push_back(stringToJson(s.body)[0]["camera_activity"].asString());
  }
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2], "timelapse_start");
  EXPECT_EQ(reports.back(), "timelapse_end");
}

// A drag over the slider shows the key frame under the finger on the
// recorded player, with a few range requests however many moves the drag
// makes; the release plays history from there and takes the recorded
// player away.
TEST_F(RecordedRoadTest, ADragShowsKeyFramesUnderTheFingerWithFewRequestsAndTheReleasePlays) {
  ASSERT_TRUE(testsupport::writeFile(files_.file("11_2.fm"), file_));
  const int64_t wanted = nowMs() - 600'000;
  const int64_t other = wanted - 1'800'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  answerClips(asked[0], {{other, "11_2.fm"}, {wanted - 1000, "11_1.fm"}});
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 3;
  }, kPlayWaitMs));
  SliderLayout* slider = view->slider();
  const int64_t pageStart = view->timeline()->currentPage().start;
  auto pointAt = [&](int64_t second) {
    const int value = static_cast<int>(second - pageStart / 1000);
    const float x = slider->trackX() + (value + 0.5f) * slider->trackWidth() / slider->getMaximum();
    return slider->convertToWorldSpace(cocos2d::Vec2(x, 4));
  };
  // Two seconds of moves to and fro over the earlier clip's start (a
  // second of the slider is a tenth of a point: the moves span 40 s).
  harness_.touchDown(pointAt(other / 1000 - 60));
  for (int i = 0; i < 120; ++i) {
    harness_.touchMove(pointAt(other / 1000 + (i % 2 ? -40 : 2)));
    harness_.step();
  }
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->recordPlayer() && view->recordPlayer()->picturesShown() >= 1;
  }, kPlayWaitMs));
  EXPECT_FALSE(view->isLiveMode());
  EXPECT_FALSE(view->isHistoryRequested());
  ASSERT_NE(view->preview(), nullptr);
  EXPECT_GE(view->preview()->shown(), 1u);
  EXPECT_LE(view->preview()->asked(), 2.5f / RecordedPreview::kPreviewGapSeconds);
  EXPECT_LT(view->shownTime(), other + 4000);
  harness_.touchUp(pointAt(other / 1000 + 2));
  harness_.step();
  EXPECT_EQ(view->recordPlayer(), nullptr);
  EXPECT_FALSE(view->preview()->active());
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->recordedPlayback()->currentPath() == "/11_2.fm" && view->player()->isVisible() &&
           view->player()->picturesShown() > 3;
  }, kPlayWaitMs));
}

// The timeline strip over the same store: a clip with a motion a quarter
// of an hour ago shows its thumbnail (fetched and decoded from the recording), a tap on it
// plays from the motion, and a drag back to the clip plays from where it is
// let go.
TEST_F(RecordedRoadTest, TheStripShowsAMotionThumbnailAndPlaysFromATapOrADrag) {
  const int64_t clipStart = nowMs() / 1000 * 1000 - 900'000;
  // History is asked for a time long after the clip: the page plays from
  // its start, which is the clip.
  const int64_t wanted = nowMs() - 300'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  answerClips(asked[0], {{clipStart, "11_1.fm"}});
  EXPECT_EQ(view->slider()->getValue(), 0);
  EXPECT_EQ(view->shownTime(), clipStart);
  auto clipEvents = eventQueries("CurVideoData");
  ASSERT_EQ(clipEvents.size(), 1u);
  answerEvents(clipEvents[0], {{clipStart / 1000 + 2, "motion"}});
  RecordingScrollView* strip = view->timelineStrip();
  ASSERT_NE(strip, nullptr);
  ScrollCell* cell = nullptr;
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    for (ScrollCell* c : strip->cells())
      if (c->iconShown() && c->showsThumbnail()) cell = c;
    return cell != nullptr;
  }, kPlayWaitMs));
  EXPECT_EQ(cell->motionClip().path, "/11_1.fm");
  // A tap on the thumbnail: history from the motion's second.
  harness_.tap(cell->convertToWorldSpace(cell->icon()->getPosition()));
  EXPECT_TRUE(view->isHistoryRequested());
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->recordedPlayback()->currentPath() == "/11_1.fm" && view->player() &&
           view->player()->picturesShown() >= 3;
  }, kPlayWaitMs));
  EXPECT_GE(view->shownTime(), clipStart);
  EXPECT_LE(view->shownTime(), clipStart + 4000);

  // Back to live, then a drag that brings the clip's second 1 under the line.
  view->onGoLiveButton();
  harness_.step();
  ASSERT_TRUE(view->isLiveMode());
  harness_.step();
  ASSERT_TRUE(strip->isPinned());
  const float dy = static_cast<float>((strip->referenceTime() - (clipStart / 1000 + 1)) *
                                      RecordingScrollView::kPixelsPerSecond);
  const cocos2d::Vec2 from = strip->convertToWorldSpace(cocos2d::Vec2(strip->getContentSize().width / 2, 80));
  harness_.drag(from, from + cocos2d::Vec2(0, dy), 10);
  EXPECT_FALSE(view->isLiveMode());
  EXPECT_NEAR(static_cast<double>(strip->referenceTime()), static_cast<double>(clipStart / 1000 + 1), 3);
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->recordedPlayback()->currentPath() == "/11_1.fm" && view->player()->picturesShown() >= 3 &&
           view->player()->isVisible();
  }, kPlayWaitMs));
  EXPECT_TRUE(view->isHistoryRequested());
}

// The range pool serves one store at a time: while a clip plays, the
// strip's thumbnail from another store waits, one from the same store goes,
// and the clip plays on.
// A page whose clips live on two stores plays from one into the other:
// fetching the next clip from the second store drops none of the ranges of
// the clip that plays (no fetch of it waits out its time-out).
TEST_F(RecordedRoadTest, APageOnTwoStoresPlaysFromOneIntoTheOther) {
  TempDir secondFiles;
  ASSERT_TRUE(testsupport::writeFile(secondFiles.file("11_2.fm"), file_));
  RangeStore second(secondFiles.path(), "");
  ASSERT_TRUE(second.running());
  RecordedClipAddress::Config stores;
  stores.testStore = store_.host();
  stores.secondStoreBucket = "second";
  stores.secondStore = second.host();
  VideoPlayView::setRecordingStores(stores);
  const int64_t wanted = nowMs() - 600'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  Json::Value v;
  v["status"] = 1;
  v["cameraId"] = 11;
  v["tag"] = asked[0]["tag"];
  v["start"] = asked[0]["start"];
  v["end"] = asked[0]["end"];
  v["ScanIndexForward"] = true;
  const int64_t firstStart = wanted - 1000;
  for (auto [start, bucket, file] : {std::tuple<int64_t, const char*, const char*>{firstStart, "s3bkt", "11_1.fm"},
                                     {firstStart + 4000, "second", "11_2.fm"}}) {
    Json::Value item;
    item["start_time"] = Json::Int64(start);
    item["end_time"] = Json::Int64(start + 4000);
    item["expired_time"] = Json::Int64(nowMs() + 86'400'000);
    item["camera_id"] = 11;
    item["storage_type"] = "S3";
    item["protocol"] = bucket == std::string("second") ? "http" : "https";
    item["bucket"] = bucket;
    item["filename"] = file;
    v["data"]["Items"].append(item);
  }
  deliver(FRAME_CMD_RECORD_GET_LIST, v);
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->recordedPlayback()->currentPath() == "/11_2.fm" && view->player() &&
           view->player()->picturesShown() >= 40;
  }, 60000)) << "playing " << view->recordedPlayback()->currentPath();
  NetCameraEventsV3* engine = NetCameraEventsV3::getInstance();
  ASSERT_EQ(engine->clipCount(), 2u);
  for (size_t i = 0; i < engine->clipCount(); ++i) EXPECT_EQ(engine->clip(i).retries, 0) << "clip " << i;
  EXPECT_GT(second.requests(), 0);
}

TEST_F(RecordedRoadTest, AThumbnailFromAnotherStoreLeavesThePlayingClipAlone) {
  const int64_t wanted = nowMs() - 600'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  answer(asked[0], wanted - 1000, "11_1.fm");
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player() && view->player()->picturesShown() >= 3;
  }, kPlayWaitMs));
  RecordedClip elsewhere = view->timeline()->playableClips()[0];
  elsewhere.host = "https://127.0.0.2:9";
  EXPECT_TRUE(view->fetchStripThumbnail(elsewhere, 1, nullptr));
  const uint64_t shown = view->player()->picturesShown();
  EXPECT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->player()->picturesShown() > shown + 5;
  }, kPlayWaitMs));
}

TEST(VideoPlayViewStripTap, ATapStartsALittleBeforeTheTappedTime) {
  const int64_t page = 1'700'000'000;
  struct Case {
    const char* name;
    int64_t clipStart;  // seconds into the page
    int64_t tapped;     // seconds into the clip
    int64_t slider;
  } cases[] = {
      {"20 s into a clip: 10 s before the tap", 100, 20, 110},
      {"2 s into a clip 30 s into the page: 10 s before the clip", 30, 2, 20},
      {"5 s into a clip: its start", 100, 5, 100},
      {"2 s into a clip at the page's start: its start", 5, 2, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VideoPlayView::tapSliderValue(page + c.clipStart + c.tapped, page + c.clipStart, page), c.slider)
        << c.name;
}
