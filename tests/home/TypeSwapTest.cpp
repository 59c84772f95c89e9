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
#include "core/link/SessionState.h"
#include "core/session/HubData.h"
#include "home/CameraSettingView.h"
#include "home/EditHubView.h"
#include "home/EditScheduleView.h"
#include "home/EventListScene.h"
#include "home/HomeFixture.h"
#include "home/HubLayout.h"
#include "home/MessageView.h"
#include "home/UpdateCameraInfo.h"
#include "home/UpdateFirmware.h"
#include "home/VideoEventListScene.h"
#include "support/TypeSwap.h"

using namespace hometest;
using testsupport::RecordedFrame;
using testsupport::TypeSwapRow;

namespace {

// The parameter is an index into kRows, so each row runs as a test of its own. The open methods
// first drop dialogs and queued requests that an earlier opening may have left, and then set the
// account mode the screen belongs to.
class HomeTypeSwap : public HomeTest, public ::testing::WithParamInterface<size_t> {
 public:
  // Over the signed-in home, as each screen is opened from it.
  cocos2d::Node* open(cocos2d::ui::Layout* screen, const char* view, const char* module) {
    // Made before the home's frames run, which drain the autorelease pool.
    screen->retain();
    PopListView::removeFromScene();
    ServerChangeMgr::getInstance()->clearRequests();
    AccountData::getInstance()->setMode(kModeViewer);
    // The home is built only if it is not showing yet; later openings put their screen over the
    // same one.
    if (!shownHome()) showHome();
    GlobalMethod::getInstance()->setMainContent(screen, view, module, false);
    screen->release();
    harness.step();
    return screen;
  }
  // The hub-mode home in a scene of its own, as hub mode shows it.
  cocos2d::Node* openHubHome() {
    PopListView::removeFromScene();
    ServerChangeMgr::getInstance()->clearRequests();
    AccountData* data = AccountData::getInstance();
    data->setMode(kModeHub);
    // Hub 3 gets address 950 and the session takes the same address as its own just below, so the
    // app acts as that hub. The siren starts at 0 while the reply in the HubHome row carries 1, so
    // taking that reply changes something.
    data->getHubData()->parseHubInfo(
        R"({"hubInfo":{"id":3,"account_id":42,"type":1,"name":"Hall","parameters":"{\"siren\":0}","addr_id":950}})");
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 950; });
    HubLayout* screen = HubLayout::create(HomeScreens::screenSize());
    harness.runNode(screen);
    harness.step();
    return screen;
  }
  // Works from either page, as a variant may leave the screen on either. From settings, the left
  // button must first lead back to the hub page; then in both cases the settings button must open
  // the settings. A null screen, from a failed cast in the row, counts as no answer.
  bool hubHomeAnswers(HubLayout* screen) {
    if (!screen) return false;
    if (screen->page() == HubLayout::kPageSettings) {
      if (!harness.tap(screen->topBar->leftButton)) return false;
      harness.step();
      if (screen->page() != HubLayout::kPageHub) return false;
    }
    cocos2d::Node* settings = testsupport::SceneHarness::findBelow(screen, "RightButton");
    if (!settings || !harness.tap(settings)) return false;
    harness.step();
    return screen->page() == HubLayout::kPageSettings;
  }
  // The home itself, fresh, as a sign-in shows it.
  cocos2d::Node* openHome() {
    PopListView::removeFromScene();
    ServerChangeMgr::getInstance()->clearRequests();
    AccountData::getInstance()->setMode(kModeViewer);
    // Shown anew on each call, unlike in open(), because here the home is itself the screen under
    // test.
    showHome();
    return shownHome();
  }
  // The home answers when its tutorial tile still opens the tutorial.
  bool homeAnswers() {
    // The count is compared with the one before the tap, so entries recorded earlier do not pass
    // for its effect.
    size_t before = opened.size();
    cocos2d::Node* tile = harness.findAnywhere("Tutorial");
    if (!tile || !harness.tap(tile)) return false;
    harness.step();
    return opened.size() > before;
  }
  testsupport::SceneHarness& scenes() { return harness; }
};

// Sender -1 stands for the server; frames from a camera or hub carry its address instead, such as
// 901 or 950 in the rows below.
RecordedFrame server(uint8_t cmd, const std::string& body) { return {-1, cmd, 1, body}; }

// Builds one event of each of three types, one second apart, all on camera 11. The extra field is
// JSON kept as text, which a reader has to parse a second time.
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

// A type 2 camera on hub 3, the first hub of kHubList, so the form has a hub to match. The
// parameters are JSON text inside the JSON reply, hence the escaped quotes.
const char* const kCamera =
    R"({"status":1,"info":{"id":11,"camera_handler_id":0,"name":"Porch","username":"admin","password":"pw",)"
    R"("parameters":"{\"cameraHubId\":3,\"cameraType\":1}","addr_id":901,"hub_id":3,"type":2,)"
    R"("ip_address":"192.168.1.20","rtsp_port":554,"http_port":0}})";
const char* const kHubList =
    R"({"status":1,"list":[{"id":3,"addr_id":950,"name":"Hall","type":1,"parameters":"{\"ftpUrl\":\"h:21\"}"},)"
    R"({"id":4,"addr_id":951,"name":"Old","type":0,"parameters":""}]})";
const char* const kDone = R"({"status":1})";

// Taps the named button below the screen (the list scrolled to it first).
void tapOn(testsupport::SceneHarness& harness, cocos2d::Node* screen, const std::string& name) {
  // A dialog left open would lie over the node and take the tap. A node that is not there is
  // passed over, because a swapped reply may have left the page without it.
  PopListView::removeFromScene();
  cocos2d::Node* node = testsupport::SceneHarness::findBelow(screen, name);
  if (node) harness.tap(node);
  harness.step();
}

// Runs one of the screen's own steps with the dialogs of the last one gone.
template <class Screen>
std::function<void(cocos2d::Node*)> then(void (Screen::*step)()) {
  // The member pointer is copied into the returned function, which can therefore outlive this
  // call. The cast leaves a null node or one of another class alone.
  return [step](cocos2d::Node* screen) {
    PopListView::removeFromScene();
    if (auto* s = dynamic_cast<Screen*>(screen)) (s->*step)();
  };
}

// Ties an action to the frame that answers it: a save or delete has to go out first, so that the
// reply finds the screen waiting for it.
RecordedFrame afterDoing(std::function<void(cocos2d::Node*)> before, RecordedFrame frame) {
  frame.before = std::move(before);
  return frame;
}

// Serial ABC-0001 and firmware 2.2.26 fit the offer below, which is for type ABC and whose
// 002.003.001 is the higher version, 2.3.1 against 2.2.26.
const char* const kCameraRecord =
    R"({"status":1,"info":{"id":11,"camera_handler_id":5,"name":"Porch","username":"admin","password":"pw",)"
    R"("parameters":"{\"cameraVideoSizes\":[\"1280:720\"],\"serial_number\":\"ABC-0001\",\"firmware\":\"2.2.26\",)"
    R"(\"is_live\":1,\"recording_type\":1,\"motion_sensitivity\":50}","mac_address":"aa:bb","addr_id":901,)"
    R"("hub_id":3,"ip_address":"192.168.1.20","rtsp_port":554,"http_port":80}})";
const char* const kFirmwareOffer =
    R"({"status":1,"type":"ABC","versions":[{"type":"ABC","url":"https://fw.example/abc.bin",)"
    R"("md5":"0123456789abcdef0123456789abcdef","version_number":"002.003.001"}]})";
const char* const kOffline = R"({"status":0,"code":37,"message":"The device is offline."})";

// A row holds a function and not a finished TypeSwapRow, because the table is built before any
// fixture exists and the steps need the running one.
struct Row {
  const char* name;
  std::function<TypeSwapRow(HomeTypeSwap&)> make;
};

// The wait while the fixture's first camera installs new firmware, run past
// its long wait for the camera's answer.
TypeSwapRow firmwareWait(HomeTypeSwap& t, const char* name, std::vector<RecordedFrame> frames) {
  // The camera is looked up inside the lambda, so each opening takes it from the account data as
  // it stands then.
  TypeSwapRow row{name,
                  [&t] {
                    return t.open(UpdateFirmware::create(HomeScreens::screenSize(),
                                                         AccountData::getInstance()->getCameraInfoById(11)),
                                  "UpdateFirmware", "Update Firmware");
                  },
                  std::move(frames),
                  {}};
  // Five seconds more than the screen waits for an answer, so its own timeout has passed when it
  // is asked to respond.
  row.settleSeconds = UpdateFirmware::kAnswerSeconds + 5;
  return row;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores; the name inside the TypeSwapRow is free text. After that come how to open the
// screen, the frames in order and an action on the screen, left empty where there is none.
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
       // The first two replies are the loads the form is built from, so they come before the
       // answer to the edit.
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
       // A schedule from 2200 to 0600 ends on the day after it starts, and the mask 0x7F has all
       // seven low bits set.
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
       // One message gives create_time as text and the other as a number, and one is unread and
       // the other read, so both forms occur even without a swap.
       return TypeSwapRow{"system messages",
                          [&t] { return t.open(MessageView::create(), "MessageView", "Message"); },
                          {server(FRAME_CMD_SYSTEM_MESSAGE,
                                  R"({"status":1,"type":"list","list":[{"id":9,"title":"Maintenance","content":"Tonight",)"
                                  R"("create_time":"2024-01-05 21:15:00","is_read":0},{"id":10,"title":"Welcome","content":"Hi",)"
                                  R"("create_time":1704489300,"is_read":1}]})")},
                          {}};
     }},
    {"HubHome",
     [](HomeTypeSwap& t) {
       // The order follows the user: the settings page is opened before the hub info arrives, and
       // saveHub runs before the reply to the update. The camera list mixes an entry that has a
       // hub and an IP address with one that has neither.
       TypeSwapRow row{"hub-mode home",
                       [&t] { return t.openHubHome(); },
                       {server(FRAME_CMD_CAMERA_LIST,
                               R"({"status":1,"list":[{"id":13,"name":"Driveway","type":2,"addr_id":950,)"
                               R"("ip_address":"192.168.1.20","hub_id":3},{"id":31,"name":"Desk PC","type":1,"addr_id":950}]})"),
                        afterDoing([&t](cocos2d::Node* s) { tapOn(t.scenes(), s, "RightButton"); },
                                   server(FRAME_CMD_HUB_INFO,
                                          R"({"status":1,"info":{"id":3,"account_id":42,"name":"Hall 2","addr_id":950,)"
                                          R"("type":1,"is_activated":1,"parameters":"{\"siren\":1,\"ftpUrl\":\"h:21\"}"}})")),
                        afterDoing(then(&HubLayout::saveHub), server(FRAME_CMD_HUB_UPDATE, kDone))},
                       {}};
       // The hub home is the hub's first screen, without a back button of
       // its own: back leaves the settings page, and the settings button
       // must open it again.
       row.answers = [&t](cocos2d::Node* s) { return t.hubHomeAnswers(dynamic_cast<HubLayout*>(s)); };
       return row;
     }},
    {"HubEditor",
     [](HomeTypeSwap& t) {
       return TypeSwapRow{"hub editor",
                          [&t] {
                            // A delete confirmed by a variant took the hub off the list.
                            AccountData::getInstance()->setHubList(stringToJson(kHubs));
                            HubInfo hall = AccountData::getInstance()->getHubInfoById(3);
                            hall.parameters = R"({"siren":1,"ftpUrl":"h:21"})";
                            return t.open(EditHubView::create(HomeScreens::screenSize(), hall), EditHubView::kViewName,
                                          "EditHub");
                          },
                          // The hub's own answer, the server's refusal for it, then a delete.
                          {afterDoing(then(&EditHubView::save), {950, FRAME_CMD_HUB_UPDATE, 1, R"({"status":0,"message":"Busy"})"}),
                           afterDoing(then(&EditHubView::save), server(FRAME_CMD_HUB_UPDATE, kOffline)),
                           afterDoing(
                               [&t](cocos2d::Node* s) {
                                 // An older dialog must be gone before deleteHub asks its
                                 // question, as the search by name below has to find the new box.
                                 // The OK tap then confirms the delete that the last reply
                                 // answers.
                                 PopListView::removeFromScene();
                                 dynamic_cast<EditHubView*>(s)->deleteHub();
                                 if (auto* box = t.scenes().findAs<PopListView>(PopListView::kNodeName))
                                   t.scenes().tap(box->okButton);
                               },
                               server(FRAME_CMD_HUB_DELETE, kDone))},
                          {}};
     }},
    {"Home",
     [](HomeTypeSwap& t) {
       TypeSwapRow row{"home",
                       [&t] { return t.openHome(); },
                       {server(FRAME_CMD_SYSTEM_MESSAGE,
                               R"({"status":1,"type":"latest","list":[{"id":9,"title":"Maintenance","content":"Tonight",)"
                               R"("create_time":"2024-01-05 21:15:00","is_read":0}]})"),
                        server(FRAME_CMD_CAMERA_LIST,
                               R"({"status":1,"list":[{"id":11,"name":"Porch","addr_id":901,"type":1,)"
                               R"("parameters":"{\"serial_number\":\"ABC-0001\",\"firmware\":\"002.002.026\"}"}]})"),
                        server(FRAME_CMD_HUB_LIST,
                               R"({"status":1,"list":[{"id":3,"name":"Hall","is_activated":1,"addr_id":950,)"
                               R"("parameters":"{\"siren\":1}"}]})")},
                       {}};
       // The home has no back button: its tiles must still open their rooms.
       row.answers = [&t](cocos2d::Node*) { return t.homeAnswers(); };
       return row;
     }},
    {"FirmwareWait",
     [](HomeTypeSwap& t) {
       // The camera itself, address 901, first reports a failed command 2 and then a successful
       // one, so both outcomes get swapped.
       return firmwareWait(t, "firmware wait",
                           {{901, FRAME_CMD_DEVICE_COMMAND, 1, R"({"command":2,"status":0,"message":"Bad image"})"},
                            {901, FRAME_CMD_DEVICE_COMMAND, 1, R"({"command":2,"status":1})"}});
     }},
    {"FirmwareWaitRefused",
     [](HomeTypeSwap& t) {
       // The same command refused by the server and not by the camera: sender -1, and a code in
       // place of a message.
       return firmwareWait(t, "firmware wait, refused by the server",
                           {server(FRAME_CMD_DEVICE_COMMAND, R"({"command":2,"status":0,"code":37})")});
     }},
    {"CameraSettings",
     [](HomeTypeSwap& t) {
       // The frames follow one visit from load to delete. The save runs twice, each time answered
       // by the device check first: then the camera itself turns the edit down as busy, and the
       // second time the server refuses it with code 37. The delete comes last, as it leaves no
       // camera to edit.
       TypeSwapRow row{
           "camera settings",
           [&t] {
             // Restores the list on each opening, because a run ends in a delete that can take
             // camera 11 off it, and the lookup below needs that camera.
             AccountData::getInstance()->setCameraList(stringToJson(kCameras));
             CameraInfo porch = AccountData::getInstance()->getCameraInfoById(11);
             return t.open(CameraSettingView::create(HomeScreens::screenSize(), porch, false, CameraSettingView::kReturnVideo),
                           "CameraSettingView", "Camera Setting");
           },
           {server(FRAME_CMD_CAMERA_GET, kCameraRecord),
            afterDoing(then(&CameraSettingView::checkFirmwareVersions), server(FRAME_CMD_FIRMWARE_VERSIONS, kFirmwareOffer)),
            afterDoing(then(&CameraSettingView::checkSdCard), {901, FRAME_CMD_DEVICE_COMMAND, 1, R"({"command":4,"status":1})"}),
            {901, FRAME_CMD_DEVICE_COMMAND, 1,
             R"({"command":6,"status":1,"message":"xxxxxxxxxxxxxxxxxxxxxxxxx29.7Gxxxxxxxxxxxxxxxxxxxxx1.2G"})"},
            afterDoing(then(&CameraSettingView::requestDriveToken), server(FRAME_CMD_DRIVE_TOKENS, R"({"status":0})")),
            afterDoing(then(&CameraSettingView::save), server(FRAME_CMD_DEVICE_CHECK, R"({"status":1,"mode":2})")),
            {901, FRAME_CMD_CAMERA_EDIT, 1, R"({"status":0,"message":"Busy"})"},
            afterDoing(then(&CameraSettingView::save), server(FRAME_CMD_DEVICE_CHECK, R"({"status":1,"mode":2})")),
            server(FRAME_CMD_CAMERA_EDIT, kOffline),
            afterDoing(then(&CameraSettingView::deleteCamera), server(FRAME_CMD_CAMERA_DELETE, kDone))},
           {}};
       // Past the wait for the firmware's answer, the longest of the screen.
       row.settleSeconds = CameraSettingView::kFirmwareAnswerSeconds + 5;
       return row;
     }},
};

TEST_P(HomeTypeSwap, NoReplyCrashesTheScreenOrLeavesItDeaf) {
  // The row is made here, on the fixture that runs it, so the references its lambdas keep stay
  // valid for the whole run.
  testsupport::runTypeSwaps(harness, kRows[GetParam()].make(*this));
}

// The range follows the size of kRows, so a new row becomes a test without a change here. The last
// argument puts the row's name in the test name in place of the index.
INSTANTIATE_TEST_SUITE_P(Screens, HomeTypeSwap, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(kRows[info.param].name); });

}  // namespace
