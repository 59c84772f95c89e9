// What this PC reports as a camera, seen at the stand-in gateway through the
// real link: alarm events (65) from the alarm flags, an alarm raised while
// the link is down sent after the reconnect through the request queue, and
// the camera report (34) when the window comes back to the foreground. The
// test thread plays the UI thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "cocos2d.h"
#include "core/RequestSeals.h"
#include "core/base/AppValues.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonText.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "core/session/CameraAlarmState.h"
#include "core/session/ServerChangeMgr.h"
#include "support/FakeCameraController.h"
#include "devicehost/HubContral.h"
#include "devicehost/capture/MotionDetector.h"
#include "devicehost/audio/SoundDetector.h"
#include "devicehost/SyntheticFrames.h"
#include "gateway/GatewayPeer.h"
#include "gateway/SessionHandlers.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"
#include "support/TickUntil.h"

using gatewaypeer::GatewayPeer;
using gatewaypeer::PeerFrame;
using gatewaypeer::SessionHandlers;

namespace {

constexpr int kReportingCameraId = 31;  // this PC's camera in the stand-in's fixture: a relogin brings it back
// FRAME_CMD_EVENT_PRODUCE, written out so that a wrong number in the client
// cannot agree with itself.
constexpr uint8_t kEventProduce = 65;

// A link whose connects can be held back: the link stays down, for certain,
// until the test lets it reconnect.
class GatedLink : public LinuxNetMgr {
 public:
  using LinuxNetMgr::LinuxNetMgr;
  bool ConnectHost(const std::string& host, uint16_t port) override {
    if (!open.load()) return false;
    return LinuxNetMgr::ConnectHost(host, port);
  }
  std::atomic<bool> open{true};
};

// The login screen's part: a camera-mode login and what it does with the reply.
class CameraLogin : public abm::EventCustomDelegate {
 public:
  CameraLogin() { abm::EventCustonListenerManager::getInstance()->addListener(this); }
  ~CameraLogin() override { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

  void onEvent(EventCustonServerFrame* frame) override {
    if (frame->getCmd() != 17 || frame->getType() != 1) return;
    Json::Value reply = stringToJson(frame->getBody());
    if (!reply.isObject() || !reply["status"].isInt() || reply["status"].asInt() != 1) return;
    AccountData::getInstance()->parseLoginResponse(frame->getBody());
    AccountData::getInstance()->setMode(reply["mode"].asInt());
    ++logins;
  }

  static void queue() {
    std::string token = bytesToHexString(makeRandomBytes(16));
    Json::Value body;
    body["publicKey"] = getUserDefaultString("publicKey");
    body["email"] = "ada@example.org";
    body["password"] = "correct horse";
    body["timezone"] = "";
    body["mode"] = 2;
    body["token"] = token;
    AccountData::getInstance()->setAESKey(hexStringToBytes(token));
    ServerChangeMgr::getInstance()->addRequest(17, 0, jsonToString(body), kRsa, -1);
  }

  int logins = 0;
};

class CameraReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GenerateRSAKeyPair());
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 100;  // the hand-driven clock runs fast: keep the link fed
    po.dumpTraffic = getenv("ORV_DUMP") != nullptr;
    peer = std::make_unique<GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    handlers = std::make_unique<SessionHandlers>(*peer, SessionHandlers::defaultAccount());
    handlers->install();

    SessionState::getInstance()->reset();
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.defaultServerPort = peer->port();
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->port();
      s.devicePublicKey = getUserDefaultString("publicKey");
    });
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    versionInfo = Json::Value("");
    AccountData::resetInstanceForTest();
    ServerChangeMgr::resetInstanceForTest();
    ServerChangeMgr::setHooks({});
    HubContral::getInstance()->resetForTest();
    CameraAlarmState::getInstance()->resetForTest();
    options.reconnectPauseMs = 20;
    options.sendIdleSleepMs = 5;
    options.dataChannel.idleSleepMs = 20;
    options.dataChannel.receiveTimeoutMs = 100;
    options.dataChannel.sendLoopMs = 5;
    options.lanPort = 0;
    options.p2pBasePort = 0;
    login = std::make_unique<CameraLogin>();
  }
  void TearDown() override {
    GatewayLinkPort::install(nullptr);
    login.reset();
    AccountData::getInstance()->setLocalDeviceController(nullptr);
    gated.reset();
    LinuxNetMgr::destroyInstance();
    LinuxNetMgr::setInstanceOptions(LinuxNetMgr::Options());
    if (peer) peer->stop();  // its thread runs the handlers
    handlers.reset();
    peer.reset();
    CameraAlarmState::getInstance()->resetForTest();
    HubContral::getInstance()->resetForTest();
    scheduler()->removeAllFunctionsToBePerformedInCocosThread();
    isInBackground = false;
    backgroundSince = 0;
    ServerChangeMgr::setHooks(shellHooks);
  }

  static cocos2d::Scheduler* scheduler() { return cocos2d::Director::getInstance()->getScheduler(); }

  void startGatedLink() {
    gated = std::make_unique<GatedLink>(options);
    AppDelegate::installGatewayLink(gated.get());
    gated->Start();
  }
  // The process-wide link, as start-up makes it.
  void startInstanceLink() {
    LinuxNetMgr::setInstanceOptions(options);
    AppDelegate::installGatewayLink(LinuxNetMgr::getInstance());
  }

  // One pass of the UI thread's jobs.
  void tick() {
    scheduler()->update(0.1f);  // work handed to the UI thread
    abm::EventCustonListenerManager::getInstance()->updateData(0.1f);
    ServerChangeMgr::getInstance()->update(0.1f);
    AccountData::getInstance()->updateData(0.1f);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  bool tickUntil(const std::function<bool()>& done, int maxTicks = 4000) {
    return testsupport::tickUntil(done, [this] { tick(); }, maxTicks);
  }

  // Handshake, a camera-mode login and this PC's camera record.
  void signInAsCamera() {
    ASSERT_TRUE(tickUntil([] { return ServerChangeMgr::getInstance()->getState() == kSwitchSendQueue; }));
    CameraLogin::queue();
    ASSERT_TRUE(tickUntil([&] { return login->logins == 1; }));
    ASSERT_EQ(AccountData::getInstance()->getMode(), kModeCamera);
    AccountData::getInstance()->setLocalCameraInfo(std::string("{\"id\":") + std::to_string(kReportingCameraId) +
                                                   R"(,"is_live":true,"motion_detect":true,)"
                                                   R"("sound_detect":true,"parameters":"{}"})");
  }

  // The gateway connection of the session, once its data channel has joined
  // (before that a fresh channel cannot be told from the link).
  int gatewayConnection() {
    bool joined = peer->waitForConnections(
        [](const std::vector<gatewaypeer::ConnInfo>& conns) {
          for (const auto& c : conns) {
            if (c.dataChannel && c.dataLoggedIn) return true;
          }
          return false;
        },
        20000);
    EXPECT_TRUE(joined);
    for (const auto& c : peer->connections()) {
      if (!c.dataChannel) return c.id;
    }
    return 0;
  }

  std::vector<PeerFrame> framesOf(uint8_t cmd, size_t from) {
    std::vector<PeerFrame> out;
    auto frames = peer->received();
    for (size_t i = from; i < frames.size(); ++i) {
      if (frames[i].cmd == cmd) out.push_back(frames[i]);
    }
    return out;
  }
  std::vector<std::string> payloadsOf(uint8_t cmd, size_t from) {
    std::vector<std::string> out;
    for (const PeerFrame& f : framesOf(cmd, from)) out.push_back(f.payload);
    return out;
  }

  // The shell's hooks, which the test program installs once for every
  // test: put back, not cleared, so the next test sees the program as it runs.
  ServerChangeMgr::Hooks shellHooks = ServerChangeMgr::currentHooks();
  testsupport::WritableHome home;
  testsupport::TempDir state;
  std::unique_ptr<GatewayPeer> peer;
  std::unique_ptr<SessionHandlers> handlers;
  LinuxNetMgr::Options options;
  std::unique_ptr<GatedLink> gated;
  std::unique_ptr<CameraLogin> login;
};

TEST_F(CameraReportsTest, EachRisingAlarmReachesTheGatewayEncrypted) {
  startGatedLink();
  signInAsCamera();
  size_t mark = peer->receivedCount();
  CameraAlarmState* alarm = CameraAlarmState::getInstance();
  alarm->setMotion(true);
  alarm->setMotion(true);  // still the same alarm
  alarm->setSound(true);
  alarm->setMotion(false);
  alarm->setFace(true);
  ASSERT_TRUE(tickUntil([&] { return framesOf(kEventProduce, mark).size() >= 3; }));
  EXPECT_EQ(payloadsOf(kEventProduce, mark),
            (std::vector<std::string>{R"({"type":1})", R"({"type":2})", R"({"type":5})"}));
  for (const PeerFrame& f : framesOf(kEventProduce, mark)) {
    EXPECT_EQ(f.mode, kAes);
    EXPECT_EQ(f.target, -1);
    EXPECT_EQ(f.sender, SessionState::getInstance()->get().ownAddrId);
  }
}

TEST_F(CameraReportsTest, DetectorsRaiseAlarmsThatReachTheGateway) {
  startGatedLink();
  signInAsCamera();
  size_t mark = peer->receivedCount();
  // The detectors with their real reporting: only the clock is the test's.
  int64_t seconds = 1'000'000;
  MotionDetector::Hooks motionHooks;
  motionHooks.nowSeconds = [&] { return seconds; };
  MotionDetector motion(5, motionHooks);
  motion.setScale(15);
  motion.enable();
  for (uint32_t n = 0; n < 25; ++n) {
    std::vector<uint8_t> frame = syntheticframes::yuv(320, 240, n, n >= 10);
    motion.pushFrame(frame.data(), frame.size(), 320, 240, nullptr);
    motion.analyse();
  }
  SoundDetector::Hooks soundHooks;
  soundHooks.nowUs = [&] { return seconds * 1'000'000; };
  SoundDetector sound(5, soundHooks);
  sound.setStep(4);  // 40 + 4 x 5 + 10: a level of 70 or more is loud
  for (int i = 0; i < 21; ++i) sound.feed(40);
  sound.feed(95);
  ASSERT_TRUE(tickUntil([&] { return framesOf(kEventProduce, mark).size() >= 2; }));
  EXPECT_EQ(payloadsOf(kEventProduce, mark), (std::vector<std::string>{R"({"type":1})", R"({"type":2})"}));
  EXPECT_TRUE(CameraAlarmState::getInstance()->isMotionAlarm());
  EXPECT_TRUE(CameraAlarmState::getInstance()->isSoundAlarm());
}

TEST_F(CameraReportsTest, AlarmRaisedWhileTheLinkIsDownArrivesAfterTheReconnect) {
  startGatedLink();
  signInAsCamera();
  gated->open = false;
  peer->dropConnection(gatewayConnection());
  ASSERT_TRUE(tickUntil([&] { return gated->GetConnectState() != CONNECT_OK; }));
  size_t mark = peer->receivedCount();

  CameraAlarmState::getInstance()->setMotion(true);
  ASSERT_TRUE(tickUntil([] { return !ServerChangeMgr::getInstance()->getRequests().empty(); }));
  EXPECT_EQ(ServerChangeMgr::getInstance()->getRequests().front().cmd, kEventProduce);

  gated->open = true;
  ASSERT_TRUE(tickUntil([&] { return !framesOf(kEventProduce, mark).empty(); })) << ServerChangeMgr::getInstance()->getState() << " " << gated->GetConnectState() << " " << ServerChangeMgr::getInstance()->getRequests().size();
  EXPECT_EQ(payloadsOf(kEventProduce, mark), std::vector<std::string>{R"({"type":1})"});
  // On the new connection the relogin went first: the alarm is under the
  // session key that relogin bound.
  std::vector<int> order;
  auto frames = peer->received();
  for (size_t i = mark; i < frames.size(); ++i) {
    if (frames[i].cmd == 18 || frames[i].cmd == kEventProduce) order.push_back(frames[i].cmd);
  }
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), 18);
  EXPECT_EQ(order.back(), kEventProduce);
  EXPECT_TRUE(ServerChangeMgr::getInstance()->getRequests().empty());
}

TEST_F(CameraReportsTest, CameraBackInTheForegroundReportsItself) {
  testsupport::SceneHarness harness;
  AppDelegate app;
  startInstanceLink();
  signInAsCamera();
  testsupport::FakeCameraController controller;
  AccountData::getInstance()->setLocalDeviceController(&controller);
  controller.start();
  // The sign-in reports the camera too; only a report after it counts.
  ASSERT_TRUE(tickUntil([&] { return !framesOf(34, 0).empty(); }));
  size_t mark = peer->receivedCount();

  app.applicationDidEnterBackground();
  app.applicationWillEnterForeground();
  ASSERT_TRUE(tickUntil([&] { return !framesOf(34, mark).empty(); }));
  std::vector<PeerFrame> reports = framesOf(34, mark);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(stringToJson(reports[0].payload)["cameraId"].asInt(), kReportingCameraId);
  EXPECT_EQ(reports[0].mode, kAes);
  EXPECT_TRUE(controller.isRunning());
  controller.stop();
}

}  // namespace
