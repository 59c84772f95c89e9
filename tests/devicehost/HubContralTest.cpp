// The device-host controller: alarm countdowns, the viewers' stream requests
// for this PC's camera, hub edits, the siren, the talk-back watchdog, and its
// lifecycle (the LAN server's port, the P2P output on another thread).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/FakeGatewayLink.h"
#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/HubData.h"
#include "devicehost/AlarmDisarm.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/audio/AudioController.h"
#include "devicehost/record/ConstRecordingClient.h"
#include "devicehost/record/EncryptVideoB2Client.h"
#include "devicehost/cloud/DriveUploadQueue.h"
#include "devicehost/HubContral.h"
#include "devicehost/record/LocalStorage.h"
#include "devicehost/serve/RecordingClient.h"
#include "devicehost/stream/CameraServer.h"
#include "support/Eventually.h"
#include "support/FakeCameraController.h"
#include "support/SceneHarness.h"
#include "support/ScreenTestSetup.h"
#include "support/TypeSwap.h"
#include "ui/dialogs/PopListView.h"

namespace {

using testsupport::eventually;

// Records the data channel's opening as well as the frames.
class HostLink : public FakeGatewayLink {
 public:
  void openDataChannel() override { ++channelOpens; }
  bool isDataChannelConnected() override { return true; }
  bool isDataChannelReady() override { return true; }
  std::atomic<int> channelOpens{0};
};

EventCustonServerFrame frameOf(uint8_t cmd, uint8_t type, int sender, const Json::Value& body) {
  return EventCustonServerFrame(GatewayFrame::kModePlain, 1, sender, 7, cmd, type, jsonToString(body));
}

class HubContralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    HubContral::setServerPort(0);
    Json::Value own;
    own["id"] = kOwnCamera;
    own["username"] = "cam";
    own["password"] = "secret";
    AccountData::getInstance()->setLocalCameraInfo(jsonToString(own));
  }
  void TearDown() override {
    HubContral::destroyInstance();
    AccountData::getInstance()->setLocalDeviceController(nullptr);
    HubContral::setServerPort(18080);
  }
  HubContral* hub() { return HubContral::getInstance(); }
  // A picture of this PC's camera reaches the live-stream buffers (one
  // without parameter sets: it gives no stream header).
  static void showPicture() {
    static const uint8_t kPicture[] = {0, 0, 0, 1, 0x41, 0x9a, 0x10, 0x20};
    CameraServer::getInstance()->pushVideo(kPicture, sizeof kPicture);
  }
  // One 2 s management pass.
  void managementPass() {
    for (int i = 0; i < 21; ++i) hub()->updateData(0.1f);
  }
  void signal(int sender, int command, int cameraId) {
    Json::Value body;
    body["command"] = command;
    if (command == 1) {
      body["cameraInfo"]["id"] = cameraId;
    } else {
      body["cameraId"] = cameraId;
    }
    EventCustonServerFrame frame = frameOf(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, sender, body);
    hub()->onEvent(&frame);
  }
  std::vector<SentFrame> framesTo(int target, int cmd) {
    std::vector<SentFrame> out;
    for (const SentFrame& f : link.frames) {
      if (f.target == target && f.cmd == cmd) out.push_back(f);
    }
    return out;
  }

  HostLink link;
};

TEST_F(HubContralTest, AlarmCountsDownThreeSecondsAndRestartsOnRepeat) {
  hub()->raiseAlarm(9);
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(9), 3.0f);
  for (int i = 0; i < 20; ++i) hub()->updateData(0.1f);
  EXPECT_NEAR(hub()->getAlarmCountdown(9), 1.0f, 1e-3);
  hub()->raiseAlarm(9);  // again while running: a fresh 3 s, still one entry
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(9), 3.0f);
  for (int i = 0; i < 31; ++i) hub()->updateData(0.1f);
  EXPECT_FALSE(hub()->hasAlarm(9));
}

TEST_F(HubContralTest, DriveModeFollowsTheAccountsRecordingType) {
  DriveUploadQueue& drive = LocalStorage::getInstance()->drive();
  struct Step {
    int type;
    bool driveMode;
  } steps[] = {{kRecordingGoogleDrive, true}, {kRecordingB2, false}, {kRecordingGoogleDrive, true}};
  for (const Step& s : steps) {
    AccountData::getInstance()->setRecordingType(s.type);
    for (int i = 0; i < 21; ++i) hub()->updateData(0.1f);  // past the 2 s management round
    EXPECT_EQ(drive.mode(), s.driveMode) << "type " << s.type;
  }
  // A controller that goes (sign-out, another mode) leaves Drive mode off.
  HubContral::destroyInstance();
  EXPECT_FALSE(drive.mode());
}

TEST_F(HubContralTest, CamerasHaveTheirOwnCountdowns) {
  hub()->raiseAlarm(1);
  hub()->updateData(1.0f);
  hub()->raiseAlarm(2);
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(1), 2.0f);
  EXPECT_FLOAT_EQ(hub()->getAlarmCountdown(2), 3.0f);
  EXPECT_EQ(hub()->getAlarmCountdown(3), 0.0f);
}

TEST(HubContralAlarmMode, CausesPerMode) {
  struct Row {
    int mode;
    bool motion, sound, face;
  };
  const Row rows[] = {
      {0, false, false, false}, {1, true, false, false}, {2, false, true, false},
      {3, true, true, false},   {4, false, false, true}, {5, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(HubContral::alarmModeCovers(r.mode, HubContral::kCauseMotion), r.motion) << r.mode;
    EXPECT_EQ(HubContral::alarmModeCovers(r.mode, HubContral::kCauseSound), r.sound) << r.mode;
    EXPECT_EQ(HubContral::alarmModeCovers(r.mode, HubContral::kCauseFace), r.face) << r.mode;
  }
}

// Alarms reach running recorders on their rising edge; a recorder started
// later is handed the alarm still going on instead. This PC's recorder
// minds its "alarm_mode", a hub camera's recorder every alarm of it.
TEST_F(HubContralTest, RecordersStartWithTheAlarmStillGoingOn) {
  struct Row {
    const char* name;
    int alarmMode;
    bool motion, sound;
    uint8_t own, hubOwn;
  } rows[] = {
      {"quiet", 3, false, false, 0, 0},
      {"motion, motion mode", 1, true, false, 1, 1},
      {"motion, face mode", 4, true, false, 1, 1},
      {"motion, sound mode", 2, true, false, 0, 1},
      {"sound, sound mode", 2, false, true, 1, 1},
      {"sound, motion mode", 1, false, true, 0, 1},
      {"motion, no alarm mode", 0, true, false, 0, 1},
  };
  CameraAlarmState* alarms = CameraAlarmState::getInstance();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Json::Value own;
    own["id"] = kOwnCamera;
    own["parameters"] = "{\"is_live\":1,\"alarm_mode\":" + std::to_string(r.alarmMode) + "}";
    AccountData::getInstance()->setLocalCameraInfo(jsonToString(own));
    alarms->resetForTest();
    alarms->setMotion(r.motion);
    alarms->setSound(r.sound);
    EXPECT_EQ(hub()->ownRecorderMotion(), r.own);
    EXPECT_EQ(hub()->hubRecorderMotion(kOwnCamera), r.hubOwn);
    EXPECT_EQ(hub()->hubRecorderMotion(kOwnCamera + 1), 0);
  }
  alarms->resetForTest();
  // Another camera's alarm counts while its countdown runs.
  hub()->raiseAlarm(kOwnCamera + 1);
  EXPECT_EQ(hub()->hubRecorderMotion(kOwnCamera + 1), 1);
  for (int i = 0; i < 31; ++i) hub()->updateData(0.1f);
  EXPECT_EQ(hub()->hubRecorderMotion(kOwnCamera + 1), 0);
}

// The 2 s management pass: recording types 2 and 3 run this PC's recorder
// and one recorder per IP camera (type 2) of this hub, in any mode; type 1
// stops them; a camera gone from the account loses its recorder at the next
// pass. The "Rec" mark shows only what is written: nothing answers the IP
// camera's port and this PC's camera gives pictures without a stream header
// here, so neither recorder writes and no mark shows while they run.
TEST_F(HubContralTest, TheManagementPassRunsTheRecordersTheAccountAsksFor) {
  constexpr int kIpCamera = 61, kServiceCamera = 62, kOtherHubsCamera = 63;
  AccountData* session = AccountData::getInstance();
  session->setMode(kModeCamera);
  session->getHubData()->parseHubInfo(R"({"hubInfo":{"id":5}})");
  auto cameras = [](bool withIpCamera) {
    Json::Value list(Json::arrayValue);
    auto add = [&list](int id, int type, int hubId) {
      Json::Value c;
      c["id"] = id;
      c["type"] = type;
      c["hub_id"] = hubId;
      c["ip_address"] = "127.0.0.1";
      c["rtsp_port"] = 1;  // nothing answers: the recorder keeps trying
      c["parameters"] = "{\"cameraHubId\":5,\"videoAddress\":\"/live\"}";
      list.append(c);
    };
    if (withIpCamera) add(kIpCamera, 2, 5);
    add(kServiceCamera, 1, 5);
    add(kOtherHubsCamera, 2, 6);
    return list;
  };
  struct Step {
    const char* name;
    int type;
    bool withIpCamera;
    bool own, ip;
  } steps[] = {
      {"B2", kRecordingB2, true, true, true},
      {"no cloud store", 1, true, false, false},
      {"S3", kRecordingS3Local, true, true, true},
      {"the IP camera removed", kRecordingS3Local, false, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    session->setRecordingType(s.type);
    session->setCameraList(cameras(s.withIpCamera));
    showPicture();
    for (int i = 0; i < 21; ++i) hub()->updateData(0.1f);  // one pass
    // A recorder with no picture to take ends its session and the next pass
    // starts it again, so the state is judged in one look, within the wait:
    // a second look may fall between the two.
    bool own = false, ip = false, ownMark = false, ipMark = false;
    EXPECT_TRUE(testsupport::eventually([&] {
      showPicture();
      hub()->updateData(0.1f);
      ConstRecordingClient* o = hub()->cloudRecorder();
      EncryptVideoB2Client* r = hub()->hubRecorder(kIpCamera);
      own = o && o->isRunning();
      ip = r && r->isRunning();
      ownMark = hub()->isCameraRecording(kOwnCamera);
      ipMark = hub()->isCameraRecording(kIpCamera);
      return own == s.own && ip == s.ip && !ownMark && !ipMark;
    })) << "own recorder " << own << ", its mark " << ownMark << "; IP camera's recorder " << ip << ", its mark "
        << ipMark;
    EXPECT_EQ(hub()->hubRecorder(kServiceCamera), nullptr);
    EXPECT_EQ(hub()->hubRecorder(kOtherHubsCamera), nullptr);
  }
  session->setMode(kModeSignedOut);
}

// This PC's cloud recorder tells the service of a recording only while the
// camera has pictures to give: none before the first picture (no webcam),
// one session once a picture comes, and it ends once they stop (the camera
// switched off) without new sessions after it.
TEST_F(HubContralTest, ThisCamerasRecorderRunsOnlyWhileItHasPictures) {
  // The buffers' clock, moved by hand: ten minutes past the monotonic
  // clock's now, so that a picture an earlier test pushed is long past.
  const int64_t monotonicNowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
  std::atomic<int64_t> clockUs{monotonicNowUs + 600'000'000};
  CameraServer::Hooks hooks;
  hooks.nowUs = [&clockUs] { return clockUs.load(); };
  CameraServer::getInstance()->setHooks(hooks);
  AccountData* session = AccountData::getInstance();
  session->setMode(kModeCamera);
  session->setRecordingType(kRecordingS3Local);
  auto activities = [&](const char* activity) {
    int n = 0;
    for (const SentFrame& f : link.sentFrames()) {
      n += f.cmd == FRAME_CMD_ACTIVITY_LOG && f.body.find(activity) != std::string::npos;
    }
    return n;
  };
  auto running = [&] {
    ConstRecordingClient* recorder = hub()->cloudRecorder();
    return recorder && recorder->isRunning();
  };
  struct Step {
    const char* name;
    bool picture;      // a picture comes just before the passes
    int64_t laterUs;   // the clock moves on by this before the passes
    bool runs;
  } steps[] = {
      {"no picture yet", false, 0, false},
      {"still none, much later", false, 60'000'000, false},
      {"a picture comes", true, 0, true},
      {"pictures went on", true, 2'000'000, true},
      {"no picture for longer than the window", false, HubContral::kPictureWindowUs + 1, false},
      {"still none", false, 60'000'000, false},
      {"pictures again", true, 0, true},
  };
  // The recorder's slot, as the camera screen makes it: a session without a
  // stream header waits for one there.
  CameraServer::getInstance()->createRecorderSlot();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    clockUs += s.laterUs;
    if (s.picture) showPicture();
    // The first pass ends a session that should not run; what it told the
    // service is told by the time it returns.
    managementPass();
    const int startsBefore = activities("record_start");
    if (s.runs) {
      EXPECT_TRUE(eventually([&] {
        hub()->updateData(0.1f);
        return running() && activities("record_start") > 0;
      }));
    } else {
      for (int pass = 0; pass < 3; ++pass) managementPass();
      EXPECT_FALSE(running());
      EXPECT_EQ(activities("record_start"), startsBefore);
      // Every session told of was ended.
      EXPECT_EQ(activities("record_stop"), activities("record_start"));
    }
  }
  if (ConstRecordingClient* recorder = hub()->cloudRecorder()) recorder->stop();
  CameraServer::getInstance()->setHooks({});
  session->setMode(kModeSignedOut);
}

TEST_F(HubContralTest, StartForThisCameraOpensTheChannelAndAnswersTheViewer) {
  signal(kViewerA, 1, kOwnCamera);
  EXPECT_EQ(link.channelOpens.load(), 1);
  ASSERT_NE(hub()->cameraRelay(), nullptr);
  EXPECT_TRUE(hub()->cameraRelay()->isRunning());
  auto answers = framesTo(kViewerA, FRAME_CMD_CAMERA_CHANNEL_SIGNAL);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].type, FRAME_CMD_RES);
  EXPECT_EQ(answers[0].mode, GatewayFrame::kModePlain);
  EXPECT_EQ(stringToJson(answers[0].body)["status"].asInt(), 1);
  EXPECT_TRUE(hub()->isCameraRecording(kOwnCamera));
}

TEST_F(HubContralTest, ASecondViewersStartTakesTheRelayOverAndIsAnswered) {
  signal(kViewerA, 1, kOwnCamera);
  signal(kViewerB, 1, kOwnCamera);
  EXPECT_EQ(hub()->cameraRelay()->viewer(), kViewerB);
  EXPECT_EQ(framesTo(kViewerB, FRAME_CMD_CAMERA_CHANNEL_SIGNAL).size(), 1u);
}

TEST_F(HubContralTest, StopPausesKeepAliveHoldsAndTwentySilentSecondsPause) {
  signal(kViewerA, 1, kOwnCamera);
  RecordingClient* relay = hub()->cameraRelay();
  // A keep-alive every 2 s holds the relay for a minute.
  for (int second = 0; second < 60; second += 2) {
    for (int i = 0; i < 20; ++i) hub()->updateData(0.1f);
    signal(kViewerA, 2, kOwnCamera);
  }
  EXPECT_FALSE(relay->isPaused());
  for (int i = 0; i < 199; ++i) hub()->updateData(0.1f);
  EXPECT_FALSE(relay->isPaused());
  for (int i = 0; i < 3; ++i) hub()->updateData(0.1f);
  EXPECT_TRUE(relay->isPaused());
  signal(kViewerA, 1, kOwnCamera);
  EXPECT_FALSE(relay->isPaused());
  signal(kViewerA, 3, kOwnCamera);
  EXPECT_TRUE(relay->isPaused());
  EXPECT_EQ(hub()->cameraRelay(), relay);  // kept, not replaced
}

TEST_F(HubContralTest, ALinkDownPausesTheRelay) {
  signal(kViewerA, 1, kOwnCamera);
  link.connectState = 2;
  hub()->updateData(0.1f);
  EXPECT_TRUE(hub()->cameraRelay()->isPaused());
}

TEST_F(HubContralTest, DestructionSendsTheViewerTheStopSignalWithTheCameraId) {
  signal(kViewerA, 1, kOwnCamera);
  HubContral::destroyInstance();
  auto signals = framesTo(kViewerA, FRAME_CMD_CAMERA_CHANNEL_SIGNAL);
  ASSERT_FALSE(signals.empty());
  Json::Value last = stringToJson(signals.back().body);
  EXPECT_EQ(last["signal"].asInt(), 1);
  EXPECT_EQ(last["cameraId"].asInt(), kOwnCamera);
  EXPECT_EQ(signals.back().type, FRAME_CMD_REQ);
}

TEST_F(HubContralTest, AHubEditAppliesAndForwardsOnlyNameAndParameters) {
  Json::Value edit;
  edit["name"] = "Porch hub";
  edit["parameters"] = "{\"siren\":0}";
  edit["id"] = 777;
  edit["account_id"] = 5;
  edit["addr_id"] = 31337;
  EventCustonServerFrame frame = frameOf(FRAME_CMD_HUB_UPDATE, FRAME_CMD_REQ, kViewerA, edit);
  hub()->onEvent(&frame);
  EXPECT_EQ(AccountData::getInstance()->getHubData()->getName(), "Porch hub");
  EXPECT_FALSE(AccountData::getInstance()->getHubData()->isSirenOn());
  auto forwarded = framesTo(GatewayFrame::kServerAddrId, FRAME_CMD_HUB_UPDATE);
  ASSERT_EQ(forwarded.size(), 1u);
  EXPECT_EQ(forwarded[0].mode, GatewayFrame::kModeAes);
  Json::Value sent = stringToJson(forwarded[0].body);
  EXPECT_EQ(sent.getMemberNames(), (std::vector<std::string>{"name", "parameters"}));
  EXPECT_EQ(framesTo(kViewerA, FRAME_CMD_HUB_UPDATE).size(), 1u);
}

TEST_F(HubContralTest, AnswersAndOtherTypesAreIgnored) {
  Json::Value body;
  body["name"] = "x";
  EventCustonServerFrame reply = frameOf(FRAME_CMD_HUB_UPDATE, FRAME_CMD_RES, kViewerA, body);
  hub()->onEvent(&reply);
  body["command"] = 1;
  body["cameraInfo"]["id"] = kOwnCamera;
  EventCustonServerFrame start = frameOf(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_RES, kViewerA, body);
  hub()->onEvent(&start);
  EXPECT_TRUE(link.frames.empty());
  EXPECT_EQ(hub()->cameraRelay(), nullptr);
}

TEST_F(HubContralTest, TheSirenFollowsTheSecurityBroadcast) {
  struct Row {
    bool sirenOn;
    int armStatus;
    bool shownBefore;
    bool shownAfter;
  };
  const Row rows[] = {
      {true, 9, false, true}, {false, 9, false, false}, {true, 1, true, false}, {true, 9, true, true},
  };
  for (const Row& r : rows) {
    AccountData::getInstance()->getHubData()->setSiren(r.sirenOn);
    AccountData::getInstance()->setAlarmShown(r.shownBefore);
    Json::Value body;
    body["arm_status"] = r.armStatus;
    EventCustonServerFrame frame = frameOf(FRAME_CMD_SECURITY_STATUS_BROADCAST, FRAME_CMD_REQ, -1, body);
    hub()->onEvent(&frame);
    EXPECT_EQ(AccountData::getInstance()->isAlarmShown(), r.shownAfter) << r.armStatus << r.sirenOn;
  }
}

TEST_F(HubContralTest, OnlyTheServerMovesTheSiren) {
  // A device of the account pushing a siren state is not the server.
  struct Row {
    int sender;
    int armStatus;
    bool shownBefore;
    bool shownAfter;
  };
  const Row rows[] = {
      {kViewerA, 9, false, false},
      {kViewerA, 1, true, true},
      {GatewayFrame::kServerAddrId, 9, false, true},
      {GatewayFrame::kServerAddrId, 1, true, false},
  };
  AccountData::getInstance()->getHubData()->setSiren(true);
  for (const Row& r : rows) {
    AccountData::getInstance()->setAlarmShown(r.shownBefore);
    Json::Value body;
    body["arm_status"] = r.armStatus;
    EventCustonServerFrame frame = frameOf(FRAME_CMD_SECURITY_STATUS_BROADCAST, FRAME_CMD_REQ, r.sender, body);
    hub()->onEvent(&frame);
    EXPECT_EQ(AccountData::getInstance()->isAlarmShown(), r.shownAfter) << r.sender << " " << r.armStatus;
  }
}

// A controller whose audio engine the watchdog can read.
class TalkController : public testsupport::FakeCameraController {
 public:
  AudioController* getAudioController() override { return &audio; }
  AudioController audio{2};
};

TEST_F(HubContralTest, TheTalkWatchdogEndsSilentOrUnusedTalkBack) {
  struct Row {
    int state;
    float limit;
  };
  for (const Row& r : {Row{1, HubContral::kTalkSilentSeconds}, Row{0, HubContral::kTalkUnusedSeconds}}) {
    TalkController controller;
    AccountData::getInstance()->setLocalDeviceController(&controller);
    controller.audio.setTalkState(r.state);
    hub()->updateData(0.1f);  // the watchdog sees the state
    // A tick short of the limit the state holds; a little after it, it ends.
    int ticks = static_cast<int>(r.limit * 10) - 1;
    for (int i = 0; i < ticks; ++i) hub()->updateData(0.1f);
    EXPECT_EQ(controller.audio.getTalkState(), r.state) << r.state;
    for (int i = 0; i < 3; ++i) hub()->updateData(0.1f);
    EXPECT_EQ(controller.audio.getTalkState(), 2) << r.state;
    AccountData::getInstance()->setLocalDeviceController(nullptr);
    HubContral::destroyInstance();
  }
}

TEST_F(HubContralTest, InCameraModeTheLanServerRunsAndItsPortIsFreeAfterDestruction) {
  AccountData::getInstance()->setMode(kModeCamera);
  ASSERT_TRUE(hub()->isLocalServerRunning());
  int port = hub()->localServerPort();
  ASSERT_GT(port, 0);
  HubContral::destroyInstance();
  // The next controller (a new sign-in in camera mode) can bind it again.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << strerror(errno);
  close(s);
  AccountData::getInstance()->setMode(kModeSignedOut);
}

// Also a sanitizer test: the P2P thread's calls overlap the UI thread's
// destruction and creation of the controller. Calls do reach living
// controllers, and a stop that reaches one leaves its output stopped.
TEST_F(HubContralTest, P2PPlayFromAnotherThreadRacesDestructionSafely) {
  hub();
  std::atomic<int> reached{0};
  std::atomic<int> wrong{0};
  std::thread p2p([&] {
    for (int i = 0; i < 50; ++i) {
      bool ran = HubContral::withInstance([](HubContral& h) { h.startP2PPlay(); });
      HubContral::withInstance([&](HubContral& h) {
        h.stopP2PPlay();
        if (h.isP2PPlaying()) ++wrong;
      });
      if (ran) ++reached;
    }
  });
  // At least one call meets a living controller before the races begin.
  EXPECT_TRUE(eventually([&] { return reached.load() > 0; }, 30000));
  for (int i = 0; i < 5; ++i) {
    HubContral::getInstance();
    HubContral::destroyInstance();
  }
  p2p.join();
  EXPECT_GT(reached.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(HubContral::existing(), nullptr);
}

TEST(HubContralStreamAddress, IsBuiltFromTheRecordWithEncodedCredentials) {
  CameraInfo own;
  own.username = "cam";
  own.password = "pw";
  CameraInfo ip;
  ip.type = 2;
  ip.username = "ad min";
  ip.password = "p@ss:/#";
  ip.ip_address = "192.168.1.50";
  ip.rtsp_port = 554;
  ip.parameters = "{\"cameraHubId\":3,\"videoAddress\":\"live/ch0\"}";
  EXPECT_EQ(HubContral::streamAddress(ip, own, ""), "rtsp://ad%20min:p%40ss%3A%2F%23@192.168.1.50:554/live/ch0");
  ip.parameters = "{\"cameraHubId\":3,\"videoAddress\":\"/x\"}";
  EXPECT_EQ(HubContral::streamAddress(ip, own, ""), "rtsp://ad%20min:p%40ss%3A%2F%23@192.168.1.50:554/x");
  ip.parameters = "{\"cameraHubId\":0}";
  EXPECT_EQ(HubContral::streamAddress(ip, own, ""), "");
  CameraInfo local;
  local.type = 1;
  EXPECT_EQ(HubContral::streamAddress(local, own, "lsp"), "rtsp://cam:lsp@127.0.0.1:22345/");
  EXPECT_EQ(HubContral::streamAddress(local, own, ""), "rtsp://cam:pw@127.0.0.1:22345/");
}

// No frame from the server or a viewer can crash the controller or leave it
// deaf: each frame it takes, with every value swapped for each other kind
// of JSON value and for edge numbers (inside the parameter text too), and
// afterwards it still applies and answers a viewer's hub edit.
TEST_F(HubContralTest, NoFrameCrashesItOrLeavesItDeaf) {
  int probes = 0;
  auto answers = [&] {
    std::string name = "Hub " + std::to_string(++probes);
    Json::Value edit;
    edit["name"] = name;
    edit["parameters"] = R"({"siren":1})";
    size_t before = framesTo(kViewerB, FRAME_CMD_HUB_UPDATE).size();
    EventCustonServerFrame frame = frameOf(FRAME_CMD_HUB_UPDATE, FRAME_CMD_REQ, kViewerB, edit);
    hub()->onEvent(&frame);
    return framesTo(kViewerB, FRAME_CMD_HUB_UPDATE).size() == before + 1 &&
           AccountData::getInstance()->getHubData()->getName() == name;
  };
  struct Recorded {
    uint8_t cmd, type;
    int sender;
    const char* body;
  } frames[] = {
      {FRAME_CMD_HUB_UPDATE, FRAME_CMD_REQ, kViewerA, R"({"name":"Porch hub","parameters":"{\"siren\":0,\"ftpUrl\":\"h:21\"}"})"},
      {FRAME_CMD_SECURITY_STATUS_BROADCAST, FRAME_CMD_REQ, GatewayFrame::kServerAddrId, R"({"arm_status":0,"arm_level":1})"},
      {FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, kViewerA, R"({"command":2,"cameraId":41})"},
      {FRAME_CMD_CAMERA_CHANNEL_SIGNAL, FRAME_CMD_REQ, kViewerA, R"({"command":2,"cameraId":14})"},
      {FRAME_CMD_B2_UPLOAD_KEY, FRAME_CMD_RES, GatewayFrame::kServerAddrId,
       R"({"status":1,"uploadUrl":"https://b2.example/upload/1","authorizationToken":"token-1"})"},
  };
  for (const Recorded& r : frames) {
    testsupport::runBodySwaps(
        "frame " + std::to_string(r.cmd), r.body,
        [&](const std::string& body) {
          EventCustonServerFrame frame(GatewayFrame::kModePlain, 1, r.sender, 7, r.cmd, r.type, body);
          hub()->onEvent(&frame);
        },
        answers);
  }
}

// Whatever the siren disarm's password check answers, the wait is over and
// the next try's good answer disarms.
TEST_F(HubContralTest, NoPasswordCheckReplyLeavesTheSirensDisarmStuck) {
  testsupport::SceneHarness harness;
  harness.runNode(cocos2d::Node::create());  // a scene for the message boxes
  int disarms = 0;
  AlarmDisarm::setDisarmHook([&] {
    ++disarms;
    return true;
  });
  AlarmDisarm* disarm = AlarmDisarm::getInstance();
  auto answers = [&] {
    if (disarm->isWaiting()) return false;
    PopListView::removeFromScene();
    int before = disarms;
    disarm->verify("correct horse");
    testsupport::deliverFrame(harness, GatewayFrame::kServerAddrId, FRAME_CMD_USER_VERIFY_PASSWORD, FRAME_CMD_RES,
                              R"({"status":1,"isVerified":true})");
    return !disarm->isWaiting() && disarms == before + 1;
  };
  testsupport::runBodySwaps(
      "password check", R"({"status":1,"isVerified":false,"message":""})",
      [&](const std::string& body) {
        PopListView::removeFromScene();
        disarm->verify("a guess");
        testsupport::deliverFrame(harness, GatewayFrame::kServerAddrId, FRAME_CMD_USER_VERIFY_PASSWORD, FRAME_CMD_RES,
                                  body);
      },
      answers);
  AlarmDisarm::setDisarmHook(nullptr);
  PopListView::removeFromScene();
}

}  // namespace
