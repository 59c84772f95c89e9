// No server reply can crash the camera screen or leave it deaf: each reply
// it reads comes with every value swapped for each other kind of JSON value
// and for edge numbers (inside the camera's parameter text too), and its
// back button must still take the user home. A road joins with one row.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/base/AppValues.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "player/VideoPlayView.h"
#include "player/history/RecordingTimeline.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "support/RecordingLink.h"
#include "support/ScreenTestSetup.h"
#include "support/TempDir.h"
#include "support/TypeSwap.h"
#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/GlobalMethod.h"
#include "ui/texts/LanguageManager.h"

using testsupport::RecordedFrame;
using testsupport::TypeSwapRow;

namespace {

// Serves both as the camera's addr_id and as the sender of its frames, so a reply built by
// fromCamera carries the address of the camera that open() shows.
constexpr int kCameraAddr = 901;

// Wall-clock milliseconds since the epoch, the unit of the start time passed to open() and of the
// clip times below.
int64_t clockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A camera of the account that records to its own card, can turn and is on.
CameraInfo porchCamera() {
  CameraInfo c;
  c.id = 11;
  c.type = 1;
  c.name = "Porch";
  c.addr_id = kCameraAddr;
  // This is JSON held as text inside a string field; the two raw literals join into one object, so
  // the comma ending the first half is needed.
  c.parameters = R"({"serial_number":"K52-0001","is_live":1,"cameraVideoSizes":"1280x720",)"
                 R"("video_save_local":1,"firmware":"1.2.0"})";
  c.json = R"({"id":11,"name":"Porch","type":1,"addr_id":901})";
  return c;
}

// The test parameter is an index into kRows. The rows call back into open(), queued() and
// deliver(), which is why those are public.
class VideoTypeSwap : public ::testing::TestWithParam<size_t> {
 public:
  // Singletons are reset before they are filled, and the link is installed before the viewer
  // exists, so nothing the screen sends can reach a link left from another test.
  void SetUp() override {
    testsupport::resetScreenState();
    leftPartWidth = 320;
    writablePath = home_.path() + "/";
    abm::EventCustonListenerManager::getInstance()->scheduleDelivery();
    AccountData::resetInstanceForTest();
    AccountData::getInstance()->setDeviceKey("fedcba9876543210");
    AccountData::getInstance()->setServerKey("0123456789abcdef");
    ServerChangeMgr::resetInstanceForTest();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 1000; });
    GatewayLinkPort::install(&link_);
    testsupport::useStandInHome();
    BaseSceneControl::setSecuritySwitch([](bool) {});
    viewer_ = BaseSceneControl::create();
    harness.runNode(viewer_);
    GlobalMethod::getInstance()->setCurrentLayout(viewer_);
  }
  // An empty scene is run first, while the link and the singletons are still in place. The link
  // must then be uninstalled, because link_ is a member and dies with the fixture.
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    GlobalMethod::getInstance()->setCurrentLayout(nullptr);
    GlobalMethod::setHomeFactory(nullptr);
    NetCameraEventsV3::getInstance()->reset();
    ServerChangeMgr::getInstance()->clearRequests();
    GatewayLinkPort::install(nullptr);
    LanguageManager::destroyInstance();
  }

  // The camera screen as the home's tile (or an event row, with a start
  // time) shows it.
  cocos2d::Node* open(bool history, int64_t startMs) {
    // A leftover popup or old request would blur the next screen: queued() returns the first
    // match, which must belong to the screen opened here.
    PopListView::removeFromScene();
    ServerChangeMgr::getInstance()->clearRequests();
    VideoPlayView* view = VideoPlayView::create(cocos2d::Size(640, 853), porchCamera(), history, startMs, false);
    if (!view) return nullptr;
    // The extra reference keeps the view alive while it is handed over as main content. After
    // release() the returned pointer is only borrowed, so callers must not release it.
    view->retain();
    GlobalMethod::getInstance()->setMainContent(view, VideoPlayView::kViewName, VideoPlayView::kModuleName, false);
    view->release();
    harness.steps(3);
    return view;
  }
  // The body of the first request of that command the screen queued.
  Json::Value queued(int cmd, const std::string& tag) const {
    // The command is compared before the tag. With no match the result is a null value, whose
    // members also read as null.
    for (const ServerRequest& r : ServerChangeMgr::getInstance()->getRequests()) {
      Json::Value body = stringToJson(r.body);
      if (r.cmd == cmd && body["tag"].asString() == tag) return body;
    }
    return Json::Value();
  }

  // Hands a frame to the screen as the bus would.
  void deliver(const RecordedFrame& f) { testsupport::deliverFrame(harness, f.sender, f.cmd, f.type, f.body); }

  testsupport::SceneHarness harness;

 private:
  // Declared as a member so that the directory exists before SetUp reads its path and lasts until
  // TearDown has finished.
  testsupport::WritableHome home_;
  testsupport::RecordingLink link_;
  BaseSceneControl* viewer_ = nullptr;
};

RecordedFrame fromCamera(uint8_t cmd, const std::string& body) { return {kCameraAddr, cmd, 1, body}; }
// Sender -1 marks a frame that does not come from the camera's address. The type defaults to 1, as
// in fromCamera; a row passes FRAME_CMD_REQ where the server itself asks.
RecordedFrame server(uint8_t cmd, const std::string& body, uint8_t type = 1) { return {-1, cmd, type, body}; }

// Attaches an action that runs on the screen ahead of the frame. The screen arrives as an
// argument, not a capture, since a row can open more than one; if it is not a VideoPlayView the
// step is skipped.
template <class Step>
RecordedFrame afterDoing(Step step, RecordedFrame frame) {
  frame.before = [step](cocos2d::Node* screen) {
    PopListView::removeFromScene();
    if (auto* view = dynamic_cast<VideoPlayView*>(screen)) step(view);
  };
  return frame;
}

// The row is made by a function because its frames and its opener need a live fixture, which does
// not exist when kRows is initialised.
struct Row {
  const char* name;
  std::function<TypeSwapRow(VideoTypeSwap&)> make;
};

const Row kRows[] = {
    {"Live",
     [](VideoTypeSwap& t) {
       TypeSwapRow row{
           "live camera screen",
           [&t] { return t.open(false, 0); },
           {fromCamera(FRAME_CMD_DEVICE_COMMAND, R"({"status":1,"command":10,"exist":true,"firstFileStartTime":1700000000000})"),
            server(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, R"({"status":1,"command":1,"cameraId":11})"),
            server(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, R"({"status":0,"command":1,"code":144})"),
            server(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, R"({"cameraId":11,"signal":3})", FRAME_CMD_REQ),
            afterDoing([](VideoPlayView* v) { v->onLiveSwitch(); },
                       fromCamera(FRAME_CMD_CAMERA_EDIT, R"({"status":1,"cameraId":11})")),
            server(FRAME_CMD_CAMERA_LIVE_STATE,
                   R"({"id":11,"name":"Porch","parameters":"{\"is_live\":1,\"serial_number\":\"K52-0001\"}"})")},
           {}};
       // The camera's answer as recorded is this screen's.
       auto* view = dynamic_cast<VideoPlayView*>(row.open());
       // EXPECT is used since ASSERT cannot return from a lambda that yields a value; the if below
       // guards the pointer instead.
       EXPECT_NE(view, nullptr);
       if (view) {
         // Proves that the unswapped reply is really taken in. Were it ignored, swapping its
         // values would test nothing.
         t.deliver(row.frames[0]);
         EXPECT_EQ(view->sdFirstFileTime(), 1700000000000);
       }
       return row;
     }},
    {"Recordings",
     [](VideoTypeSwap& t) {
       // Two days back: the pages no longer move with the clock, so the
       // replies built from the first screen's queries answer every screen.
       const int64_t wanted = (clockMs() - 2 * 86'400'000LL) / 1000 * 1000;
       // The start is cut to whole seconds, so 1700000000123 becomes 1700000000000, and the event
       // times in seconds below line up with it exactly. This first opening exists to make the
       // screen queue its queries.
       t.open(true, wanted);
       Json::Value page = t.queued(FRAME_CMD_RECORD_GET_LIST, "updateRecording");
       Json::Value events = t.queued(FRAME_CMD_EVENT_GET_LIST, "OfflineEvents");
       Json::Value clips;
       clips["status"] = 1;
       clips["cameraId"] = 11;
       // Tag and range are copied from the screen's own query, so the reply matches what was
       // asked.
       clips["tag"] = page["tag"];
       clips["start"] = page["start"];
       clips["end"] = page["end"];
       clips["ScanIndexForward"] = true;
       Json::Value item;
       // The clip runs for 60 seconds, from one second before the wanted start to 59 after, so the
       // start falls inside it.
       item["start_time"] = Json::Int64(wanted - 1000);
       item["end_time"] = Json::Int64(wanted + 59'000);
       // Counted from now: a day after the wanted start would already be in the past.
       item["expired_time"] = Json::Int64(clockMs() + 86'400'000);
       item["camera_id"] = 11;
       item["storage_type"] = "localStrage";
       item["protocol"] = "http";
       item["bucket"] = "localstorage.orvendale.local:950";
       item["filename"] = "11_porch.fm";
       clips["data"]["Items"].append(item);
       Json::Value offline;
       offline["status"] = 1;
       offline["cameraId"] = 11;
       offline["tag"] = events["tag"];
       offline["from"] = events["from"];
       offline["to"] = events["to"];
       Json::Value e;
       // In seconds, unlike the clip's milliseconds, and 30 seconds after the start, so the event
       // lies within the clip.
       e["id"] = Json::Int64(wanted / 1000 + 30);
       e["unixTimeStamp"] = Json::Int64(wanted / 1000 + 30);
       e["name"] = "Porch motion";
       offline["eventList"].append(e);
       // The start is captured by value because the opener is called again after this function has
       // returned.
       TypeSwapRow row{"camera screen in history",
                       [&t, wanted] { return t.open(true, wanted); },
                       {server(FRAME_CMD_RECORD_GET_LIST, jsonToString(clips)),
                        server(FRAME_CMD_EVENT_GET_LIST, jsonToString(offline))},
                       {}};
       // The replies as recorded are this screen's: its page takes the clip.
       auto* view = dynamic_cast<VideoPlayView*>(row.open());
       EXPECT_TRUE(view && view->timeline());
       if (view && view->timeline()) {
         // This is a second screen, yet the reply built from the first one's query fits, as both
         // opened at the same start.
         t.deliver(row.frames[0]);
         EXPECT_EQ(view->timeline()->playableClips().size(), 1u);
       }
       return row;
     }},
};

TEST_P(VideoTypeSwap, NoReplyCrashesTheCameraScreenOrLeavesItDeaf) {
  testsupport::runTypeSwaps(harness, kRows[GetParam()].make(*this));
}

// The range excludes its end, so each row gets one test. Row names become test names and must be
// unique, using only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Screens, VideoTypeSwap, ::testing::Range<size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kRows[info.param].name; });

}  // namespace
