// A device's event list: opened from the device's screen and back to it,
// day pages naming the device, rows only from the server's answer for the
// shown day, each day paged on its own, and a recorded event opening its
// video one second before, whatever form the server gives its time in.
#include <gtest/gtest.h>

#include "core/base/FrameCmd.h"
#include "core/session/AccountData.h"
#include "ui/dialogs/LoadingLayer.h"
#include "zwave/ZWaveScreenFixture.h"
#include "zwave/screens/ZWaveDeviceEventListScene.h"
#include "zwave/screens/ZWaveDeviceView.h"

using namespace zwavetest;

namespace {

using testsupport::dayText;

Json::Value event(int id, const std::string& name, const Json::Value& time, const std::string& extra = "",
                  int objectId = 0) {
  Json::Value e;
  e["id"] = id;
  e["object_id"] = objectId;
  e["name"] = name;
  e["type"] = "zwave";
  e["unixTimeStamp"] = time;
  e["extra"] = extra;
  return e;
}

std::string reply(const std::string& date, const std::vector<Json::Value>& events) {
  Json::Value r;
  r["date"] = date;
  r["eventList"] = Json::Value(Json::arrayValue);
  for (const Json::Value& e : events) r["eventList"].append(e);
  return jsonToString(r);
}

// `count` switch events with ids from `firstId` on.
std::string page(const std::string& date, int firstId, int count) {
  std::vector<Json::Value> events;
  for (int i = 0; i < count; ++i)
    events.push_back(event(firstId + i, "Device 1 is on", static_cast<Json::Int64>(1704489300 + i)));
  return reply(date, events);
}

class ZWaveEventList : public ZWaveViewerTest {
 protected:
  void SetUp() override {
    ZWaveViewerTest::SetUp();
    AccountData::resetInstanceForTest();
    AccountData::getInstance()->setCameraList(stringToJson(R"([{"id":11,"name":"Porch","addr_id":901,"type":1}])"));
    ZWaveDeviceEventListScene::setRecordingOpener([this](const CameraInfo& camera, int64_t startMs) {
      videos.push_back(std::to_string(camera.id) + "@" + std::to_string(startMs));
      return true;
    });
  }
  void TearDown() override {
    ZWaveDeviceEventListScene::setRecordingOpener(nullptr);
    AccountData::resetInstanceForTest();
    ZWaveViewerTest::TearDown();
  }
  ZWaveDeviceEventListScene* open(int deviceId = kLock) {
    auto* scene = show(ZWaveDeviceEventListScene::create(cocos2d::Size(640, 853), deviceId),
                       ZWaveDeviceEventListScene::kViewName);
    return scene;
  }
  std::vector<Json::Value> pages() const {
    std::vector<Json::Value> bodies;
    for (const RecordedSend& f : scope.link.of(FRAME_CMD_EVENT_GET_LIST)) bodies.push_back(f.json());
    return bodies;
  }
  size_t rows() const { return harness.findAll("label").size(); }
  bool overlayShown() const { return harness.scene() && harness.scene()->getChildByName("loading"); }
  void scrollToEnd(ZWaveDeviceEventListScene* scene) {
    scene->onListScrolled(scene->listView, cocos2d::ui::ScrollView::EventType::SCROLL_TO_BOTTOM);
  }

  std::vector<std::string> videos;
};

}  // namespace

TEST_F(ZWaveEventList, TheDeviceScreensEventsButtonOpensItAndBackLeadsThere) {
  show(ZWaveDeviceView::create(cocos2d::Size(640, 853), kLock), ZWaveDeviceView::kViewName);
  LoadingLayer::hide();  // the device's own fresh copy is not what this is about
  scope.link.sent.clear();
  ASSERT_TRUE(harness.tap(harness.findAnywhere("events")));
  harness.advance(0.5f);
  auto* scene = dynamic_cast<ZWaveDeviceEventListScene*>(harness.findAnywhere(ZWaveDeviceEventListScene::kViewName));
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->getDeviceId(), kLock);
  EXPECT_EQ(GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(), ZWaveDeviceEventListScene::kViewName);
  auto sent = scope.link.of(FRAME_CMD_EVENT_GET_LIST);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, -1);
  EXPECT_EQ(sent[0].mode, 0xFE);
  EXPECT_EQ(sent[0].body,
            "{\"date\":\"" + dayText(0) + "\",\"dir\":false,\"limit\":60,\"zwaveDeviceId\":" + std::to_string(kLock) +
                "}\n");
  EXPECT_TRUE(overlayShown());

  scene->onBack(nullptr);
  harness.advance(0.5f);
  auto* device = dynamic_cast<ZWaveDeviceView*>(harness.findAnywhere("ZWaveDeviceView"));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->getDeviceId(), kLock);
  EXPECT_EQ(GlobalMethod::getInstance()->getCurrentLayout()->getModuleName(), ZWaveDeviceView::kViewName);
}

// Only the server's answer for the shown day fills the list; another day's
// answer leaves even the overlay alone.
TEST_F(ZWaveEventList, OnlyTheServersAnswerForTheShownDayCounts) {
  ZWaveDeviceEventListScene* scene = open();
  std::string today = reply(dayText(0), {event(1, "Front Door unlocked", 1704489300),
                                         event(2, "Front Door locked", 1704489200)});
  deliver(kHub, FRAME_CMD_EVENT_GET_LIST, 1, today);  // relayed by the hub, not the server
  EXPECT_EQ(rows(), 0u);
  deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1, reply(dayText(1), {event(9, "Front Door locked", 1704400000)}));
  EXPECT_EQ(rows(), 0u);
  EXPECT_TRUE(overlayShown());
  EXPECT_TRUE(scene->isPending());
  deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1, today);
  EXPECT_FALSE(overlayShown());
  ASSERT_EQ(rows(), 2u);
  ASSERT_EQ(scene->records().size(), 2u);
  EXPECT_EQ(scene->records()[0].iconFile, "events-zwave-unlock-icon.png");
  EXPECT_EQ(scene->records()[1].iconFile, "events-zwave-lock-icon.png");
  EXPECT_EQ(scene->records()[0].label, " Front Door unlocked");
}

// The day before starts afresh: its pages never continue after the events
// of the day that was shown.
TEST_F(ZWaveEventList, EachDayPagesOnItsOwn) {
  ZWaveDeviceEventListScene* scene = open();
  deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1, page(dayText(0), 100, 60));
  EXPECT_EQ(rows(), 60u);
  scrollToEnd(scene);
  scrollToEnd(scene);  // a second scroll while the page is asked: nothing more
  ASSERT_EQ(pages().size(), 2u);
  EXPECT_EQ(pages()[1]["eventId"], 159);
  EXPECT_EQ(pages()[1]["zwaveDeviceId"], kLock);
  deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1, page(dayText(0), 160, 3));
  EXPECT_EQ(rows(), 63u);

  scene->showPreviousDay();
  EXPECT_EQ(rows(), 0u);
  ASSERT_EQ(pages().size(), 3u);
  EXPECT_EQ(pages()[2]["date"], dayText(1));
  EXPECT_FALSE(pages()[2].isMember("eventId"));
  EXPECT_TRUE(scene->nextButton->isVisible());
  deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1, page(dayText(1), 0, 0));
  scrollToEnd(scene);  // an empty day has nothing after it
  EXPECT_EQ(pages().size(), 3u);
  EXPECT_TRUE(scene->records().empty());

  scene->showNextDay();
  EXPECT_FALSE(scene->nextButton->isVisible());
  EXPECT_EQ(pages().back()["date"], dayText(0));
  EXPECT_FALSE(pages().back().isMember("eventId"));
}

// The server's time may come as a number or as text, in seconds or in
// milliseconds: the video starts one second before the event either way.
TEST_F(ZWaveEventList, ARecordedEventOpensItsVideoOneSecondBefore) {
  struct Case {
    const char* name;
    Json::Value time;
  } cases[] = {{"seconds", static_cast<Json::Int64>(1704489300)},
               {"text", "1704489300"},
               {"milliseconds", static_cast<Json::Int64>(1704489300000)},
               {"millisecond text", "1704489300000"}};
  const std::string recorded = R"({"MobileCameraRecording":{"files":1}})";
  for (const Case& c : cases) {
    videos.clear();
    open();
    deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1, reply(dayText(0), {event(1, "Front Door unlocked", c.time, recorded, 11)}));
    cocos2d::Node* row = harness.findAnywhere("1704489300");
    ASSERT_NE(row, nullptr) << c.name;
    ASSERT_TRUE(harness.tap(row)) << c.name;
    EXPECT_EQ(videos, std::vector<std::string>{"11@1704489299000"}) << c.name;
  }
  // The mark is found by its name anywhere in "extra", JSON or not.
  for (const char* extra : {"MobileCameraRecording", "files"}) {
    videos.clear();
    open();
    deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1,
            reply(dayText(0), {event(1, "Front Door unlocked", static_cast<Json::Int64>(1704489300), extra, 11)}));
    cocos2d::Node* row = harness.findAnywhere("1704489300");
    ASSERT_NE(row, nullptr) << extra;
    ASSERT_TRUE(harness.tap(row)) << extra;
    EXPECT_EQ(videos, std::vector<std::string>{"11@1704489299000"}) << extra;
  }

  // An event without a recording does not react; one whose camera is gone
  // opens nothing and says so.
  videos.clear();
  open();
  deliver(kServer, FRAME_CMD_EVENT_GET_LIST, 1,
          reply(dayText(0), {event(1, "Front Door locked", static_cast<Json::Int64>(1704489300)),
                             event(2, "Front Door unlocked", static_cast<Json::Int64>(1704489400), recorded, 12)}));
  auto* plain = dynamic_cast<cocos2d::ui::Widget*>(harness.findAnywhere("1704489300"));
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->isTouchEnabled());
  ASSERT_TRUE(harness.tap(harness.findAnywhere("1704489400")));
  EXPECT_TRUE(videos.empty());
  EXPECT_TRUE(shows("Not found this camera!"));
}

TEST_F(ZWaveEventList, ARefusedSendSaysSoAndWaitsForNothing) {
  scope.link.accepting = false;
  ZWaveDeviceEventListScene* scene = open();
  EXPECT_TRUE(shows("Cannot connect to server"));
  EXPECT_FALSE(scene->isPending());
  EXPECT_FALSE(overlayShown());
}

TEST_F(ZWaveEventList, NeedsADevice) {
  EXPECT_EQ(ZWaveDeviceEventListScene::create(cocos2d::Size(640, 853), 0), nullptr);
  EXPECT_EQ(ZWaveDeviceEventListScene::create(cocos2d::Size(0, 853), 5), nullptr);
}
