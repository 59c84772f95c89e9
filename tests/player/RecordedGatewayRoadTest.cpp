// Recorded video against the stand-in gateway and its stores, as a signed-in
// viewer sees it: the recordings list comes over the real link, a clip in
// the cloud-store stand-in and a clip on the emulated hub both play.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "core/base/AppValues.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "gateway/EventLog.h"
#include "gateway/GatewayPeer.h"
#include "gateway/HomeHandlers.h"
#include "gateway/PeerJson.h"
#include "gateway/RecordingHandlers.h"
#include "gateway/SessionHandlers.h"
#include "player/PlayerFixture.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/history/RecordedPlayback.h"
#include "player/history/RecordingTimeline.h"
#include "player/history/SliderLayout.h"
#include "player/history/SelectTimeView.h"
#include "player/VideoPlayView.h"
#include "player/render/VideoSpeedPlay.h"
#include "player/render/VideoPlayer2.h"
#include "rangestore/RangeStore.h"
#include "support/Eventually.h"
#include "support/QuickLink.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "ui/texts/LanguageManager.h"
#include "ui/base/LayoutValues.h"

namespace {

using testsupport::eventually;

class RecordedGatewayRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::resetClientState();
    ServerChangeMgr::resetInstanceForTest();
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    AccountData::getInstance()->setDeviceKey(gatewaypeer::fromHex(gatewaypeer::text(account, "mediaKey")));
    AccountData::getInstance()->setServerKey(
        gatewaypeer::fromHex(gatewaypeer::text(account["accountInfo"], "server_key")));

    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 1000;  // a live server: a slow run must not find the link silent
    peer = std::make_unique<gatewaypeer::GatewayPeer>(po);
    recordings = std::make_unique<gatewaypeer::RecordingHandlers>(*peer, account,
                                                                  gatewaypeer::RecordingHandlers::defaultStore());
    recordings->install();
    if (!recordings->makeFiles(state.path() + "/recordings")) GTEST_SKIP() << "ffmpeg cannot make the recordings";
    recordings->serveHub(state.path() + "/recordings");
    ASSERT_TRUE(peer->start());
    store = std::make_unique<RangeStore>(state.path() + "/recordings", "");
    ASSERT_TRUE(store->running());
    RecordedClipAddress::Config stores;
    stores.testStore = store->host();
    VideoPlayView::setRecordingStores(stores);

    viewerAddr = peer->assignAddrId();
    testsupport::pointSessionAt({peer->port(), peer->publicKeyPem(), viewerAddr, kViewerToken, 42, 1});
    viewer = std::make_unique<LinuxNetMgr>(testsupport::quickLinkOptions());
    viewer->Start();
    port = std::make_unique<LinuxNetLinkPort>(viewer.get());
    GatewayLinkPort::install(port.get());
  }
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    NetCameraEventsV3::getInstance()->reset();
    VideoPlayView::setRecordingStores(RecordedClipAddress::Config{});
    GatewayLinkPort::install(nullptr);
    viewer.reset();
    peer.reset();
    LanguageManager::destroyInstance();
  }

  void signIn() {
    int id = 0;
    ASSERT_TRUE(eventually([&] {
      for (const auto& c : peer->connections())
        if (c.addrId == viewerAddr && !c.dataChannel) id = c.id;
      return id != 0 && viewer->GetConnectState() == CONNECT_OK;
    }, kRecordedWaitMs));
    std::string socketId = peer->bindSession(id, 42, kViewerToken);
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  }
  // The request queue's part, done here: what the screen queued goes out.
  void sendQueued() {
    ServerChangeMgr* queue = ServerChangeMgr::getInstance();
    while (!queue->getRequests().empty()) {
      const ServerRequest& r = queue->getRequests().front();
      port->sendFrame(r.cmd, r.type, r.body, r.mode, r.target);
      queue->popRequest();
    }
  }
  bool stepUntil(const std::function<bool()>& condition) {
    return eventually([&] {
      sendQueued();
      harness.step();
      return condition();
    }, kRecordedWaitMs);
  }
  VideoPlayView* openAt(int cameraId, int addrId, const std::string& name, int64_t ms) {
    CameraInfo info;
    info.id = cameraId;
    info.type = 1;
    info.name = name;
    info.addr_id = addrId;
    info.parameters = R"({"serial_number":"MODEL-0001","is_live":1})";
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), info, true, ms, false);
    harness.runNode(view);
    return view;
  }

  testsupport::TempDir state;
  testsupport::SceneHarness harness;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::RecordingHandlers> recordings;
  std::unique_ptr<gatewaypeer::HomeHandlers> home;
  std::unique_ptr<RangeStore> store;
  int viewerAddr = 0;
  std::unique_ptr<LinuxNetMgr> viewer;
  std::unique_ptr<LinuxNetLinkPort> port;
};

}  // namespace

TEST_F(RecordedGatewayRoadTest, ACloudClipAndAHubClipPlayFromTheirStartTimes) {
  signIn();
  struct Case {
    int cameraId;
    int addrId;
    const char* name;
    const char* file;
  } cases[] = {{11, 901, "Porch", "11_porch_recent.fm"}, {12, 902, "Garden", "12_garden_recent.fm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoPlayView* view = openAt(c.cameraId, c.addrId, c.name, recordings->startOf(c.file) + 2000);
    ASSERT_TRUE(stepUntil([&] { return view->player() && view->player()->picturesShown() >= 10; }))
        << "queries " << recordings->queries().size() << " hub requests " << recordings->hubRequests().size()
        << " state " << int(view->recordedPlayback()->state()) << " status '" << view->statusText() << "'";
    EXPECT_EQ(view->recordedPlayback()->currentPath(), std::string("/") + c.file);
    harness.run(cocos2d::Scene::create());
  }
  // The hub was asked for its file by name, from the second after the start.
  ASSERT_FALSE(recordings->hubRequests().empty());
  EXPECT_EQ(recordings->hubRequests()[0]["command"].asInt(), 1);
  EXPECT_EQ(recordings->hubRequests()[0]["fileName"].asString(), "12_garden_recent.fm");
  EXPECT_EQ(recordings->hubRequests()[0]["offset"].asInt(), 2);
}

// The fixture's camera events, opened as their event rows open them (a
// second early): each plays its recording, with the title and the slider
// on the page that holds the time, whatever the time of day.
TEST_F(RecordedGatewayRoadTest, TheFixturesCameraEventsPlayTheirRecordings) {
  signIn();
  const Json::Value events = gatewaypeer::HomeHandlers::defaultStore()["events"];
  struct Case {
    const char* event;
    int cameraId;
    int addrId;
    const char* file;
  } cases[] = {{"Porch motion detected", 11, 901, "11_porch_event.fm"},
               {"Garden sound detected", 12, 902, "12_garden_event.fm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    int64_t at = 0;
    for (const Json::Value& e : events)
      if (e["name"].asString() == c.event) at = gatewaypeer::EventLog::dated(e)["unixTimeStamp"].asInt64() * 1000;
    ASSERT_GT(at, 0);
    const int64_t clipStart = recordings->startOf(c.file);
    ASSERT_LE(clipStart, at);
    VideoPlayView* view = openAt(c.cameraId, c.addrId, c.event, at - 1000);
    ASSERT_TRUE(stepUntil([&] { return view->player() && view->player()->picturesShown() >= 3; }))
        << "status '" << view->statusText() << "' queries " << recordings->queries().size();
    EXPECT_EQ(view->recordedPlayback()->currentPath(), std::string("/") + c.file);
    EXPECT_EQ(view->statusText(), "");
    EXPECT_GE(view->shownTime(), clipStart);
    EXPECT_LE(view->shownTime(), clipStart + 40'000);
    const RecordingPage& page = view->timeline()->currentPage();
    EXPECT_LE(page.start, at - 1000);
    EXPECT_GE(page.end, at - 1000);
    EXPECT_EQ(view->slider()->getValue(), std::max<int64_t>(0, (view->shownTime() - page.start) / 1000));
    harness.run(cocos2d::Scene::create());
  }
}

// The hub no longer has the clip (its card was changed): the user is told
// at once and the engine stops, instead of waiting out each clip's fetch.
TEST_F(RecordedGatewayRoadTest, AClipRemovedFromTheHubsCardIsSaidAndPlaybackStops) {
  // The window the message is laid out for.
  designSize = cocos2d::Size(640, 853);
  screenWidth = 640;
  screenHeight = 853;
  signIn();
  const int64_t start = recordings->startOf("12_garden_recent.fm");
  ASSERT_EQ(std::remove((state.path() + "/recordings/12_garden_recent.fm").c_str()), 0);
  VideoPlayView* view = openAt(12, 902, "Garden", start + 2000);
  ASSERT_TRUE(stepUntil([&] { return testsupport::showsText(harness, getLangString(404)); }))
      << "hub requests " << recordings->hubRequests().size();
  EXPECT_FALSE(NetCameraEventsV3::getInstance()->isPlaying());
  EXPECT_EQ(view->recordedPlayback()->state(), RecordedPlayback::State::kIdle);
  EXPECT_EQ(harness.findAnywhere("loading"), nullptr);
}

// The camera's motion events come from the stand-in's event log over the
// real link (66, time-range form) and stand on the slider over the page.
TEST_F(RecordedGatewayRoadTest, TheMotionEventsOfThePageStandOnTheSlider) {
  // An event 5 s into the recording, dated from the recording itself (a slow
  // start-up must not move it past the clip).
  const std::time_t eventAt = static_cast<std::time_t>(recordings->startOf("11_porch_recent.fm") / 1000) + 5;
  // Only this event on the porch camera: the fixture's own porch event of
  // the day would stand on the same page whenever the test runs within an
  // hour or so after it.
  Json::Value store = gatewaypeer::HomeHandlers::defaultStore();
  Json::Value others(Json::arrayValue);
  for (const Json::Value& event : store["events"]) {
    if (event["object_id"].asInt() != 11) others.append(event);
  }
  store["events"] = others;
  Json::Value motion;
  motion["id"] = 6001;
  motion["object_id"] = 11;
  motion["name"] = "Porch motion detected";
  motion["type"] = "motion";
  motion["unixTimeStamp"] = Json::Int64(eventAt);
  motion["extra"] = "";
  store["events"].append(motion);
  // Kept by the fixture: the peer's threads call it until TearDown ends them.
  home = std::make_unique<gatewaypeer::HomeHandlers>(*peer, gatewaypeer::SessionHandlers::defaultAccount(), store);
  home->install();
  signIn();
  VideoPlayView* view = openAt(11, 901, "Porch", recordings->startOf("11_porch_recent.fm") + 2000);
  ASSERT_TRUE(stepUntil([&] { return view->slider()->track()->getChildrenCount() == 1; }))
      << "event requests " << home->eventRequests().size();
  const RecordingPage& page = view->timeline()->currentPage();
  const float expected = static_cast<float>(static_cast<int64_t>(eventAt) - page.start / 1000) *
                         view->slider()->trackWidth() / view->slider()->getMaximum();
  EXPECT_NEAR(view->slider()->track()->getChildren().at(0)->getPositionX(), expected, 1.f);
  bool askedClipEvents = false;
  for (const Json::Value& r : home->eventRequests())
    askedClipEvents = askedClipEvents || (r["tag"].asString() == "CurVideoData" && r["cameraId"].asInt() == 11 &&
                                          r["from"].asInt64() == page.start / 1000);
  EXPECT_TRUE(askedClipEvents);
}

// Timelapse of a hub's recording: the hub is asked for every tenth second
// of its file, and those key frames show on the recorded player with the
// title a step on each time.
TEST_F(RecordedGatewayRoadTest, AHubRecordingPlaysAsATimelapseOfItsTenthSeconds) {
  signIn();
  const int64_t start = recordings->startOf("12_garden_recent.fm");
  VideoPlayView* view = openAt(12, 902, "Garden", start + 2000);
  ASSERT_TRUE(stepUntil([&] { return view->player() && view->player()->picturesShown() >= 3; }));
  view->onTimelapseButton();
  ASSERT_NE(view->timelapseChooser(), nullptr);
  ASSERT_TRUE(harness.tap(view->timelapseChooser()->item(10)->button()));
  ASSERT_TRUE(view->isTimelapseMode());
  EXPECT_EQ(view->shownTime(), start);
  ASSERT_TRUE(stepUntil([&] {
    return view->recordPlayer() && view->recordPlayer()->picturesShown() >= 2 && view->shownTime() >= start + 20'000;
  })) << "shown " << view->shownTime() - start;
  // The recorded pictures cover the live player, which is hidden.
  ASSERT_NE(view->player(), nullptr);
  EXPECT_FALSE(view->player()->isVisible());
  bool askedTimelapse = false;
  for (const Json::Value& r : recordings->hubRequests())
    askedTimelapse = askedTimelapse || (r["command"].asInt() == 1 && r["fastSec"].asInt() == 10 &&
                                        r["offset"].asInt() == 0 && r["fileName"].asString() == "12_garden_recent.fm");
  EXPECT_TRUE(askedTimelapse);
  EXPECT_EQ((view->shownTime() - start) % 10'000, 0);
}
