// The recorded-video road of the camera screen: a history start time, the
// recordings query, the reply's clip in the HTTPS test store, and pictures
// from it on screen until the clip list runs out.
#include <gtest/gtest.h>

#include <chrono>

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
#include "player/NetCameraEventsV3.h"
#include "player/RecordedPlayback.h"
#include "player/RecordingTimeline.h"
#include "player/VideoPlayView.h"
#include "player/VideoPlayer2.h"
#include "rangestore/FmRecordingMaker.h"
#include "rangestore/RangeStore.h"
#include "support/Eventually.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"

namespace {

using testsupport::SceneHarness;
using testsupport::TempDir;

const std::string kServerKey = "0123456789abcdef";
const std::string kDeviceKey = "fedcba9876543210";

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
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
    AccountData::getInstance()->setDeviceKey(kDeviceKey);
    AccountData::getInstance()->setServerKey(kServerKey);
    ServerChangeMgr::resetInstanceForTest();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 1000; });
    GatewayLinkPort::install(&link_);
    FmRecordingSpec spec;
    spec.seconds = 4;
    spec.audio = true;
    file_ = FmRecordingMaker::make(spec, kServerKey, kDeviceKey, scratch_.path());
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

  // The recordings queries (82) the screen queued, as sent.
  std::vector<Json::Value> queries() const {
    std::vector<Json::Value> out;
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests())
      if (r.cmd == FRAME_CMD_RECORD_GET_LIST) out.push_back(stringToJson(r.body));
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

  testsupport::WritableHome home_;
  SceneHarness harness_;
  DetachedGatewayLink link_;
  TempDir scratch_, files_, certs_;
  std::string file_;
  RangeStore store_{files_.path(), certs_.path()};
};

}  // namespace

TEST_F(RecordedRoadTest, AHistoryStartPlaysTheRecordedClipThenSaysStandby) {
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
  }, 20000));
  EXPECT_EQ(view->recordedPlayback()->currentPath(), "/11_1.fm");
  ASSERT_TRUE(testsupport::eventually([&] {
    harness_.step();
    return view->recordedPlayback()->state() == RecordedPlayback::State::kEnded;
  }, 20000));
  EXPECT_EQ(view->statusText(), "Standby");
}

TEST_F(RecordedRoadTest, ATimeWithoutAClipNearbySaysStandby) {
  const int64_t wanted = nowMs() - 600'000;
  VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porch(), true, wanted, false);
  harness_.runNode(view);
  auto asked = queries();
  ASSERT_EQ(asked.size(), 1u);
  answer(asked[0], wanted - 200'000, "11_1.fm");  // ended 196 s before
  EXPECT_EQ(view->statusText(), "Standby");
  EXPECT_EQ(view->recordedPlayback()->state(), RecordedPlayback::State::kIdle);
}
