// No frame from the server or a viewer can crash the device host or leave it
// deaf: the camera screen, the hub controller and the siren's disarm get
// each frame they take
// with every value swapped for each other kind of JSON value and for edge
// numbers (inside the parameter texts too), and afterwards each still takes
// a well-formed request and answers it.
#include <gtest/gtest.h>

#include <json/value.h>

#include <exception>
#include <string>
#include <vector>

#include "core/FakeGatewayLink.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/CameraData.h"
#include "core/session/HubData.h"
#include "devicehost/AlarmDisarm.h"
#include "devicehost/CameraMain.h"
#include "devicehost/HubContral.h"
#include "support/FakeCameraController.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TypeSwap.h"
#include "ui/PopListView.h"

namespace {

constexpr int kOwnCamera = 41;
constexpr int kViewer = 9001;
constexpr int kProbingViewer = 9002;
// A failing frame names this many variants, then stops.
constexpr int kFailuresShown = 12;

struct Recorded {
  uint8_t cmd;
  uint8_t type;
  int sender;
  std::string body;
};

EventCustonServerFrame frameOf(const Recorded& r, const std::string& body) {
  return EventCustonServerFrame(GatewayFrame::kModePlain, 1, r.sender, 7, r.cmd, r.type, body);
}

size_t answersTo(const FakeGatewayLink& link, int target, uint8_t cmd) {
  size_t n = 0;
  for (const SentFrame& f : link.frames)
    if (f.target == target && f.cmd == cmd && f.type == FRAME_CMD_RES) ++n;
  return n;
}

// Feeds the recorded body and each of its variants to `take`; after each,
// `answers` must still hold. Reports the variants that threw or broke it.
template <class Take, class Answers>
void runVariants(const char* what, const Recorded& r, Take take, Answers answers) {
  std::vector<testsupport::TypeSwap> variants{{"the recorded frame", r.body}};
  for (testsupport::TypeSwap& v : testsupport::typeSwaps(r.body)) variants.push_back(std::move(v));
  int failures = 0;
  for (const testsupport::TypeSwap& v : variants) {
    std::string fault;
    try {
      EventCustonServerFrame frame = frameOf(r, v.body);
      take(frame);
      if (!answers()) fault = "it no longer answers a well-formed edit";
    } catch (const std::exception& e) {
      fault = std::string("threw ") + e.what();
    }
    if (fault.empty()) continue;
    ADD_FAILURE() << what << ", frame " << static_cast<int>(r.cmd) << " with " << v.where << ": " << fault << "\n  "
                  << v.body.substr(0, 400);
    if (++failures >= kFailuresShown) return;
  }
}

class DeviceHostTypeSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    HubContral::setServerPort(0);
    Json::Value own;
    own["id"] = kOwnCamera;
    own["username"] = "cam";
    own["password"] = "secret";
    own["parameters"] = R"({"is_live":0,"video_level":2})";
    AccountData::getInstance()->getCameraData()->updateCameraInfo(jsonToString(own));
  }
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    harness.step();
    CameraMain::setHooks({});
    HubContral::destroyInstance();
    AccountData::getInstance()->setLocalDeviceController(nullptr);
    HubContral::setServerPort(18080);
  }

  FakeGatewayLink link;
  testsupport::SceneHarness harness;
  int probes = 0;
};

}  // namespace

TEST_F(DeviceHostTypeSwap, NoFrameCrashesTheHubControllerOrLeavesItDeaf) {
  HubContral* hub = HubContral::getInstance();
  // The hub still takes a viewer's hub edit: it answers and keeps the name.
  auto answers = [&] {
    std::string name = "Hub " + std::to_string(++probes);
    Json::Value edit;
    edit["name"] = name;
    edit["parameters"] = R"({"siren":1})";
    size_t before = answersTo(link, kProbingViewer, FRAME_CMD_HUB_UPDATE);
    EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, kProbingViewer, 7, FRAME_CMD_HUB_UPDATE, FRAME_CMD_REQ,
                                 jsonToString(edit));
    hub->onEvent(&frame);
    return answersTo(link, kProbingViewer, FRAME_CMD_HUB_UPDATE) == before + 1 &&
           AccountData::getInstance()->getHubData()->getName() == name;
  };
  const Recorded frames[] = {
      {FRAME_CMD_HUB_UPDATE, FRAME_CMD_REQ, kViewer, R"({"name":"Porch hub","parameters":"{\"siren\":0,\"ftpUrl\":\"h:21\"}"})"},
      {FRAME_CMD_SECURITY_STATUS_BROADCAST, FRAME_CMD_REQ, GatewayFrame::kServerAddrId, R"({"arm_status":0,"arm_level":1})"},
      {FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, kViewer, R"({"command":2,"cameraId":41})"},
      {FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, kViewer, R"({"command":2,"cameraId":14})"},
      {FRAME_CMD_B2_UPLOAD_KEY, FRAME_CMD_RES, GatewayFrame::kServerAddrId,
       R"({"status":1,"uploadUrl":"https://b2.example/upload/1","authorizationToken":"token-1"})"},
  };
  for (const Recorded& r : frames)
    runVariants("hub controller", r, [&](EventCustonServerFrame& f) { hub->onEvent(&f); }, answers);
}

TEST_F(DeviceHostTypeSwap, NoFrameCrashesTheCameraScreenOrLeavesItDeaf) {
  CameraMain::Hooks hooks;
  hooks.makeController = [](CameraPlayer*) -> CameraController* { return new testsupport::FakeCameraController(); };
  CameraMain::setHooks(hooks);
  harness.run(CameraMain::createScene());
  auto* screen = harness.findAs<CameraMain>("CameraMain");
  ASSERT_NE(screen, nullptr);
  // The screen still takes a viewer's edit of this camera: it keeps the
  // name and answers the viewer.
  auto answers = [&] {
    std::string name = "Camera " + std::to_string(++probes);
    Json::Value edit;
    edit["cameraId"] = kOwnCamera;
    edit["name"] = name;
    edit["parameters"] = R"({"is_live":0,"video_level":2})";
    size_t before = answersTo(link, kProbingViewer, FRAME_CMD_CAMERA_EDIT);
    EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, kProbingViewer, 7, FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ,
                                 jsonToString(edit));
    screen->onEvent(&frame);
    harness.step();
    return answersTo(link, kProbingViewer, FRAME_CMD_CAMERA_EDIT) == before + 1 &&
           AccountData::getInstance()->getLocalCameraInfo().name == name;
  };
  const Recorded frames[] = {
      {FRAME_CMD_CAMERA_EDIT, FRAME_CMD_REQ, kViewer,
       R"({"cameraId":41,"camera_handler_id":3,"name":"Garden","username":"cam","password":"secret",)"
       R"("parameters":"{\"is_live\":1,\"video_level\":2,\"use_back_camera\":1,\"motion_sensitivity\":50}",)"
       R"("addr_id":950,"ip_address":"","rtsp_port":0,"http_port":0})"},
      // A link error the screen only reconnects for: it must not end the screen.
      {FRAME_CMD_NET_ERROR, FRAME_CMD_RES, GatewayFrame::kServerAddrId, R"({"code":1})"},
  };
  for (const Recorded& r : frames)
    runVariants(
        "camera screen", r,
        [&](EventCustonServerFrame& f) {
          screen->onEvent(&f);
          harness.step();
        },
        answers);
}

TEST_F(DeviceHostTypeSwap, NoPasswordCheckReplyLeavesTheSirensDisarmStuck) {
  harness.runNode(cocos2d::Node::create());  // a scene for the message boxes
  int disarms = 0;
  AlarmDisarm::setDisarmHook([&] {
    ++disarms;
    return true;
  });
  AlarmDisarm* disarm = AlarmDisarm::getInstance();
  // Whatever the check's reply held, the wait is over, and the next try's
  // good answer disarms.
  auto answers = [&] {
    if (disarm->isWaiting()) return false;
    PopListView::removeFromScene();
    int before = disarms;
    disarm->verify("correct horse");
    testsupport::deliverFrame(harness, GatewayFrame::kServerAddrId, FRAME_CMD_USER_VERIFY_PASSWORD, FRAME_CMD_RES,
                              R"({"status":1,"isVerified":true})");
    return !disarm->isWaiting() && disarms == before + 1;
  };
  const Recorded frames[] = {{FRAME_CMD_USER_VERIFY_PASSWORD, FRAME_CMD_RES, GatewayFrame::kServerAddrId,
                              R"({"status":1,"isVerified":false,"message":""})"}};
  for (const Recorded& r : frames)
    runVariants(
        "siren disarm", r,
        [&](EventCustonServerFrame& f) {
          PopListView::removeFromScene();
          disarm->verify("a guess");
          disarm->onEvent(&f);
          harness.step();
        },
        answers);
  AlarmDisarm::setDisarmHook(nullptr);
}
