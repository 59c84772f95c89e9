// The device host lives with its account and mode: a sign-out or any change
// of mode ends it with every worker joined, and the next camera screen
// builds it for camera mode (LAN server and MJPEG) without anything of the
// hub before it. The camera screen's end while upload and reader threads
// change the capture controller's bitrate is a sanitizer test as well.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "ClipFeeder.h"
#include "StoreCache.h"
#include "core/FakeGatewayLink.h"
#include "core/base/AccountMode.h"
#include "core/base/JsonText.h"
#include "core/base/MD5.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "core/session/CameraData.h"
#include "core/session/HubData.h"
#include "devicehost/CameraMain.h"
#include "devicehost/HubContral.h"
#include "devicehost/record/EncryptVideoB2Client.h"
#include "devicehost/record/LocalStorageB2Cache.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/record/ConstRecordingClient.h"
#include "support/CloudStoreProcess.h"
#include "support/Eventually.h"
#include "support/RtspCameraProcess.h"
#include "support/FakeCameraController.h"
#include "support/SceneHarness.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;

constexpr int kHubId = 5;
constexpr int kHubCamera = 501;
constexpr int kLifeCycleCamera = 77;

// An IP camera of the first account: a loopback port that only counts who
// connects. Connections wait in the backlog until taken.
class CountingPort {
 public:
  CountingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 64);
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~CountingPort() { close(fd_); }
  int port() const { return port_; }
  // Connections made since the last call.
  int take() {
    int n = 0;
    for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0; ++n) close(c);
    return n;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class DeviceHostLifeCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    HubContral::setServerPort(0);
    CameraMain::Hooks hooks;
    hooks.makeController = [](CameraPlayer*) { return new testsupport::FakeCameraController(); };
    CameraMain::setHooks(hooks);
  }
  void TearDown() override {
    harness.run(cocos2d::Scene::create());
    harness.step();
    CameraMain::setHooks({});
    AccountData::getInstance()->logout();
    HubContral::setServerPort(18080);
  }

  // The first account: this PC is hub 5 with one IP camera, recorded to B2
  // (continuously when the camera's parameters say so).
  void signInAsHub(int rtspPort = 0, const char* parameters = R"({"cameraHubId":5,"videoAddress":"/live"})") {
    AccountData* session = AccountData::getInstance();
    session->getHubData()->parseHubInfo(R"({"hubInfo":{"id":5,"name":"hub"}})");
    Json::Value camera;
    camera["id"] = kHubCamera;
    camera["type"] = 2;
    camera["hub_id"] = kHubId;
    camera["username"] = "first";
    camera["password"] = "first-account-secret";
    camera["ip_address"] = "127.0.0.1";
    camera["rtsp_port"] = rtspPort > 0 ? rtspPort : ipCamera.port();
    camera["parameters"] = parameters;
    Json::Value list(Json::arrayValue);
    list.append(camera);
    session->setCameraList(list);
    session->setRecordingType(kRecordingB2);
    session->setMode(kModeHub);
    HubContral::getInstance();  // the hub home's first call
  }
  // The second session: a camera without any IP camera of its own.
  CameraMain* signInAsCamera(const char* parameters = R"({"is_live":1})") {
    AccountData* session = AccountData::getInstance();
    session->setCameraList(Json::Value(Json::arrayValue));
    session->getHubData()->parseHubInfo(R"({"hubInfo":{"id":0}})");
    session->setMode(kModeCamera);
    Json::Value record;
    record["id"] = kLifeCycleCamera;
    record["username"] = "cam";
    record["password"] = "second";
    record["is_live"] = 1;
    record["parameters"] = parameters;
    session->getCameraData()->updateCameraInfo(jsonToString(record));
    std::string rgba(32 * 24 * 4, '\x40');
    session->setSnapshotData(reinterpret_cast<const unsigned char*>(rgba.data()), rgba.size(), 32, 24);
    harness.run(CameraMain::createScene());
    return harness.findAs<CameraMain>("CameraMain");
  }
  void managementPasses(int passes) {
    for (int i = 0; i < passes * 21; ++i) {
      HubContral::withInstance([](HubContral& hub) { hub.updateData(0.1f); });
    }
  }
  int recordStops() {
    int n = 0;
    for (const SentFrame& f : link.sentFrames()) {
      if (f.body.find("record_stop") != std::string::npos) ++n;
    }
    return n;
  }
  // curl's status for the MJPEG stream of the LAN server.
  int mjpegStatus(int port) {
    std::string out;
    testsupport::runCommand("curl -s --max-time 3 -o /dev/null -w '%{http_code}' 'http://127.0.0.1:" +
                                std::to_string(port) + "/video.mjpeg?u=cam&p=" + MD5::md5Hex("second") + "'",
                            &out);
    return atoi(out.c_str());
  }

  CountingPort ipCamera;
  FakeGatewayLink link;
  testsupport::SceneHarness harness;
};

TEST_F(DeviceHostLifeCycleTest, EndingTheHubStopsItsRecordersAndTheNextCameraServesTheLan) {
  struct Row {
    const char* name;
    std::function<void()> end;
  } rows[] = {
      {"sign-out", [] { AccountData::getInstance()->logout(); }},
      {"hub to viewer", [] { AccountData::getInstance()->setMode(kModeViewer); }},
      {"hub to camera", [] { AccountData::getInstance()->setMode(kModeCamera); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    signInAsHub();
    managementPasses(1);
    ASSERT_TRUE(HubContral::withInstance([](HubContral& hub) { EXPECT_NE(hub.hubRecorder(kHubCamera), nullptr); }));
    // The hub's recorder reaches its camera.
    int reached = 0;
    ASSERT_TRUE(eventually([&] { return (reached += ipCamera.take()) > 0; }, 30000));

    r.end();
    // Everything of the hub has ended and been joined: whatever it
    // connected is already waiting here, and it sends nothing more.
    EXPECT_EQ(HubContral::existing(), nullptr);
    ipCamera.take();
    const int stopsAtEnd = recordStops();

    CameraMain* screen = signInAsCamera();
    ASSERT_NE(screen, nullptr);
    int port = 0;
    ASSERT_TRUE(HubContral::withInstance([&](HubContral& hub) {
      EXPECT_TRUE(hub.isLocalServerRunning());
      port = hub.localServerPort();
    }));
    ASSERT_GT(port, 0);
    EXPECT_EQ(mjpegStatus(port), 200);
    managementPasses(3);
    EXPECT_EQ(ipCamera.take(), 0);
    EXPECT_EQ(recordStops(), stopsAtEnd);
    HubContral::withInstance([](HubContral& hub) { EXPECT_EQ(hub.hubRecorder(kHubCamera), nullptr); });

    harness.run(cocos2d::Scene::create());
    harness.step();
    EXPECT_EQ(HubContral::existing(), nullptr);
    AccountData::getInstance()->logout();
    link.clear();
  }
}

// A screen replaced by a newer camera screen leaves the newer one's device
// host and capture controller alone.
TEST_F(DeviceHostLifeCycleTest, AnOldCameraScreenLeavesTheNewOnesHostAlone) {
  CameraMain* first = signInAsCamera();
  ASSERT_NE(first, nullptr);
  first->retain();
  CameraMain* second = signInAsCamera();
  ASSERT_NE(second, first);
  HubContral* host = HubContral::existing();
  CameraController* controller = AccountData::getInstance()->getLocalDeviceController();
  first->release();
  EXPECT_EQ(HubContral::existing(), host);
  EXPECT_EQ(AccountData::getInstance()->getLocalDeviceController(), controller);
  EXPECT_EQ(AccountData::getInstance()->getCameraMainScreen(), second);
}

// Upload threads scale the encoder's bitrate and readers of the live
// stream ask for key frames through the registered capture controller
// while the camera screen ends: the controller is never used once freed
// (AddressSanitizer) nor read unsynchronised (ThreadSanitizer).
class BitrateController : public testsupport::FakeCameraController {
 public:
  void restartEncoder(int bits) override {
    std::lock_guard<std::mutex> guard(mutex);
    rates.push_back(bits);
  }
  void requestKeyFrame() override {
    std::lock_guard<std::mutex> guard(mutex);
    ++keyFrames;
  }
  int keyFrames = 0;
  void scaleBitrate(float factor) override { restartEncoder(static_cast<int>(factor * 1000)); }
  std::mutex mutex;
  std::vector<int> rates;
};

TEST_F(DeviceHostLifeCycleTest, TheCameraScreenEndsWhileThreadsAdaptTheBitrate) {
  CameraMain::Hooks hooks;
  std::atomic<int> made{0};
  hooks.makeController = [&](CameraPlayer*) {
    ++made;
    return new BitrateController();
  };
  CameraMain::setHooks(hooks);
  auto scale = LocalStorageB2Cache::defaultHooks().scaleBitrate;
  for (int round = 0; round < 3; ++round) {
    ASSERT_NE(signInAsCamera(), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> adapted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
      threads.emplace_back([&] {
        while (!stop) {
          scale(0.5f);
          AccountData::getInstance()->withLocalDeviceController([](CameraController& c) { c.restartEncoder(900); });
          CameraServer::getInstance()->requestKeyFrame();
          ++adapted;
        }
      });
    }
    ASSERT_TRUE(eventually([&] { return adapted.load() > 100; }, 30000));
    harness.run(cocos2d::Scene::create());
    harness.step();
    EXPECT_EQ(AccountData::getInstance()->getLocalDeviceController(), nullptr);
    stop = true;
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(made.load(), 3);
}

// The spool a recorder of the running program keeps for a camera.
std::string cameraSpool(int cameraId) {
  return cocos2d::FileUtils::getInstance()->getWritablePath() + "cloud/" + std::to_string(cameraId) + "/";
}

// What waits in a camera's spool, sent as the next start sends it: a cache
// made on the same folder takes up what lies there and uploads it to the
// store stand-in. The one recording it holds, read back.
::testing::AssertionResult sentAtTheNextStart(int cameraId, FmFileReader* reader, size_t* records) {
  testsupport::TempDir storeDir;
  testsupport::CloudStoreProcess store;
  if (!store.start(storeDir.path())) return ::testing::AssertionFailure() << "the store did not start";
  StoreCacheOptions o;
  o.continuous = true;
  o.plan = LocalStorageB2Cache::StoragePlan{720, "30d/"};
  o.user = "next";
  o.headerKey = kHeaderKey;
  std::unique_ptr<LocalStorageB2Cache> next =
      makeStoreCache(cameraId, cameraSpool(cameraId), store, o, [](const std::string&) {});
  if (next->spool().count() != 1) return ::testing::AssertionFailure() << next->spool().count() << " waiting";
  next->init(cameraId);
  next->clearCacheData(StreamHeader::cameraHeader(320, 240), "");  // starts the uploads
  if (!eventually([&] { return next->spool().empty(); }, 30000)) return ::testing::AssertionFailure() << "not sent";
  next.reset();
  std::vector<std::string> stored = store.storedEntries();
  if (stored.size() != 1) return ::testing::AssertionFailure() << stored.size() << " stored";
  if (reader->open(store.s3Object(stringToJson(stored[0])["key"].asString()), kHeaderKey) !=
      FmFileReader::Status::kOk) {
    return ::testing::AssertionFailure() << "the stored recording does not open";
  }
  *records = reader->records(kCameraKey).size();
  return ::testing::AssertionSuccess();
}

// The program's end in hub mode (its shutdown ends the device host the hub
// screen started) a few seconds into a minute: the hub camera's recorder
// keeps those seconds in its spool before the device host is gone, and the
// next start sends them.
TEST_F(DeviceHostLifeCycleTest, TheProgramsEndInHubModeKeepsTheMinuteInProgress) {
  testsupport::RtspCameraProcess camera;
  if (!camera.start("first", "first-account-secret", "none")) GTEST_SKIP() << "no RTSP camera here";
  AccountData::getInstance()->setDeviceKey(kCameraKey);
  AccountData::getInstance()->setServerKey(kHeaderKey);
  std::filesystem::remove_all(cameraSpool(kHubCamera));
  signInAsHub(camera.port(), R"({"cameraHubId":5,"videoAddress":"/test","recording_type":1})");
  managementPasses(1);
  int written = 0;
  ASSERT_TRUE(eventually(
      [&] {
        HubContral::withInstance([&](HubContral& hub) {
          if (EncryptVideoB2Client* r = hub.hubRecorder(kHubCamera)) written = r->packetsWritten();
        });
        return written >= 75;
      },
      30000));
  HubContral::destroyInstance();  // as the program's shutdown does
  FmFileReader reader;
  size_t records = 0;
  ASSERT_TRUE(sentAtTheNextStart(kHubCamera, &reader, &records));
  EXPECT_EQ(reader.header().header.indexOffsets[0], 0u);
  EXPECT_GE(reader.header().header.indexCount, 2);
  EXPECT_GE(records, 75u);
  AccountData::getInstance()->logout();
}

// The same in camera mode: the program's end takes the camera screen down,
// and with it the device host and this PC's recorder.
TEST_F(DeviceHostLifeCycleTest, TheProgramsEndInCameraModeKeepsTheMinuteInProgress) {
  testsupport::TempDir clipDir;
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(clipDir);
  ASSERT_FALSE(clip.empty());
  AccountData::getInstance()->setDeviceKey(kCameraKey);
  AccountData::getInstance()->setServerKey(kHeaderKey);
  std::filesystem::remove_all(cameraSpool(kLifeCycleCamera));
  AccountData::getInstance()->setRecordingType(kRecordingB2);
  ASSERT_NE(signInAsCamera(R"({"is_live":1,"recording_type":1})"), nullptr);
  clipfeeder::Feeder feeder(CameraServer::getInstance(), clip);
  feeder.start();
  bool recording = false;
  ASSERT_TRUE(eventually(
      [&] {
        managementPasses(1);
        HubContral::withInstance([&](HubContral& hub) { recording = hub.isCameraRecording(kLifeCycleCamera); });
        return recording;
      },
      30000));
  // A few seconds more: segment starts come about 1.2 s apart.
  const int pushed = feeder.pushed();
  ASSERT_TRUE(eventually([&] { return feeder.pushed() >= pushed + 4 * 25; }, 30000));
  harness.run(cocos2d::Scene::create());  // the camera screen ends, as at the program's end
  harness.step();
  feeder.stop();
  ASSERT_EQ(HubContral::existing(), nullptr);
  FmFileReader reader;
  size_t records = 0;
  ASSERT_TRUE(sentAtTheNextStart(kLifeCycleCamera, &reader, &records));
  EXPECT_EQ(reader.header().header.indexOffsets[0], 0u);
  EXPECT_GE(reader.header().header.indexCount, 1);
  EXPECT_GE(records, 50u);
}

}  // namespace
