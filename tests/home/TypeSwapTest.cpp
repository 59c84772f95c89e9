// No reply can crash a home-room screen or leave it deaf: each screen gets
// its recorded replies with every value swapped for each other kind of JSON
// value and for edge numbers (inside the parameter texts too), the user
// then uses what it shows, and its back button must still answer. A screen
// joins with one row of the table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "home/EditScheduleView.h"
#include "home/EventListScene.h"
#include "home/HomeFixture.h"
#include "home/MessageView.h"
#include "home/UpdateCameraInfo.h"
#include "home/VideoEventListScene.h"
#include "support/TypeSwap.h"

using namespace hometest;
using testsupport::RecordedFrame;
using testsupport::TypeSwapRow;

namespace {

class HomeTypeSwap : public HomeTest, public ::testing::WithParamInterface<size_t> {
 public:
  // Over the signed-in home, as each screen is opened from it.
  cocos2d::Node* open(cocos2d::ui::Layout* screen, const char* view, const char* module) {
    // Made before the home's frames run, which drain the autorelease pool.
    screen->retain();
    PopListView::removeFromScene();
    ServerChangeMgr::getInstance()->clearRequests();
    AccountData::getInstance()->setMode(kModeViewer);
    if (!shownHome()) showHome();
    GlobalMethod::getInstance()->setMainContent(screen, view, module, false);
    screen->release();
    harness.step();
    return screen;
  }
  testsupport::SceneHarness& scenes() { return harness; }
};

RecordedFrame server(uint8_t cmd, const std::string& body) { return {-1, cmd, 1, body}; }

std::string eventPage(const std::string& date) {
  Json::Value reply;
  reply["date"] = date;
  const char* types[] = {"motion", "alarm", "zwave"};
  for (int i = 0; i < 3; ++i) {
    Json::Value e;
    e["id"] = 100 + i;
    e["object_id"] = 11;
    e["name"] = i == 1 ? "arm stay" : "Porch motion";
    e["type"] = types[i];
    e["unixTimeStamp"] = Json::Int64(1704489300 + i);
    e["extra"] = R"({"files":[{"expired_time":4102444800000}]})";
    reply["eventList"].append(e);
  }
  return jsonToString(reply);
}

const char* const kCamera =
    R"({"status":1,"info":{"id":11,"camera_handler_id":0,"name":"Porch","username":"admin","password":"pw",)"
    R"("parameters":"{\"cameraHubId\":3,\"cameraType\":1}","addr_id":901,"hub_id":3,"type":2,)"
    R"("ip_address":"192.168.1.20","rtsp_port":554,"http_port":0}})";
const char* const kHubList =
    R"({"status":1,"list":[{"id":3,"addr_id":950,"name":"Hall","type":1,"parameters":"{\"ftpUrl\":\"h:21\"}"},)"
    R"({"id":4,"addr_id":951,"name":"Old","type":0,"parameters":""}]})";
const char* const kDone = R"({"status":1})";

struct Row {
  const char* name;
  std::function<TypeSwapRow(HomeTypeSwap&)> make;
};

const Row kRows[] = {
    {"AccountEvents",
     [](HomeTypeSwap& t) {
       return TypeSwapRow{"account events",
                          [&t] {
                            return t.open(EventListScene::create(HomeScreens::screenSize()), "EventListScene", "Events");
                          },
                          {server(FRAME_CMD_EVENT_GET_LIST, eventPage(testsupport::dayText(0)))},
                          {}};
     }},
    {"CameraEvents",
     [](HomeTypeSwap& t) {
       return TypeSwapRow{"camera events",
                          [&t] {
                            return t.open(VideoEventListScene::create(HomeScreens::screenSize(), 11),
                                          "VideoEventListScene", "Video");
                          },
                          {server(FRAME_CMD_EVENT_GET_LIST, eventPage(testsupport::dayText(0)))},
                          {}};
     }},
    {"IpCameraForm",
     [](HomeTypeSwap& t) {
       return TypeSwapRow{"IP camera form",
                          [&t] {
                            return t.open(UpdateCameraInfo::create(HomeScreens::screenSize(), 11,
                                                                   UpdateCameraInfo::kFromVideo),
                                          UpdateCameraInfo::kViewName, "Camera Setting");
                          },
                          {server(FRAME_CMD_CAMERA_GET, kCamera), server(FRAME_CMD_HUB_LIST, kHubList),
                           server(FRAME_CMD_CAMERA_EDIT, kDone)},
                          [&t](cocos2d::Node* s) { testsupport::tapEach(t.scenes(), s, {"done"}); }};
     }},
    {"ScheduleEditor",
     [](HomeTypeSwap& t) {
       return TypeSwapRow{"schedule editor",
                          [&t] {
                            ScheduleInfo schedule;
                            schedule.id = 5;
                            schedule.camera_id = 11;
                            schedule.name = "Nights";
                            schedule.from = "2200";
                            schedule.to = "0600";
                            schedule.schedule_mask = 0x7F;
                            return t.open(EditScheduleView::create(HomeScreens::screenSize(), schedule, true, 11),
                                          "EditScheduleView", "Camera Setting");
                          },
                          {server(FRAME_CMD_SCHEDULE_EDIT, kDone), server(FRAME_CMD_SCHEDULE_DELETE, kDone)},
                          [&t](cocos2d::Node* s) { testsupport::tapEach(t.scenes(), s, {"done"}); }};
     }},
    {"SystemMessages",
     [](HomeTypeSwap& t) {
       return TypeSwapRow{"system messages",
                          [&t] { return t.open(MessageView::create(), "MessageView", "Message"); },
                          {server(FRAME_CMD_SYSTEM_MESSAGE,
                                  R"({"status":1,"type":"list","list":[{"id":9,"title":"Maintenance","content":"Tonight",)"
                                  R"("create_time":"2024-01-05 21:15:00","is_read":0},{"id":10,"title":"Welcome","content":"Hi",)"
                                  R"("create_time":1704489300,"is_read":1}]})")},
                          {}};
     }},
};

TEST_P(HomeTypeSwap, NoReplyCrashesTheScreenOrLeavesItDeaf) {
  testsupport::runTypeSwaps(harness, kRows[GetParam()].make(*this));
}

INSTANTIATE_TEST_SUITE_P(Screens, HomeTypeSwap, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kRows[info.param].name); });

}  // namespace
