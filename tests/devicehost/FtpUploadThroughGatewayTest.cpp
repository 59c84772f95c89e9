// A camera's clip from upload to the service: Python's ftplib or curl stores
// an FFmpeg-made clip on this PC's FTP server, the upload folder keeps it,
// the converter makes it a ".fm" recording, and the real link sends that to
// the stand-in gateway, where it is put together again, decrypted and
// decoded. As a hub, the link's own worker runs the server and tells the
// stand-in where the cameras find it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/base/AccountMode.h"
#include "core/base/FrameCmd.h"
#include "core/link/GatewayFrame.h"
#include "core/link/LinuxNetMgr.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "devicehost/ftp/HubFtpService.h"
#include "devicehost/MediaProbe.h"
#include "devicehost/ftp/RecordCameraFtpFile.h"
#include "gateway/GatewayPeer.h"
#include "gateway/HomeHandlers.h"
#include "gateway/PeerJson.h"
#include "gateway/SessionHandlers.h"
#include "support/Eventually.h"
#include "support/BoundDeviceLink.h"
#include "support/TempDir.h"

namespace {

using gatewaypeer::PeerFrame;
using testsupport::eventually;

const std::string kUploadBodyKey = "fedcba9876543210";
const std::string kFtpPassword = "Ftp-Fixture-5150";

class FtpUploadThroughGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bound = std::make_unique<testsupport::BoundDeviceLink>(kModeHub);
    ASSERT_TRUE(bound->startGateway());
    peer = &bound->peer();
    Json::Value account = gatewaypeer::SessionHandlers::defaultAccount();
    home = std::make_unique<gatewaypeer::HomeHandlers>(*peer, account, gatewaypeer::HomeHandlers::defaultStore());
    home->install();
    bound->connect();
    device = &bound->link();
    AccountData::getInstance()->setFtpPassword(kFtpPassword);
    ASSERT_TRUE(bound->bindSession(kWaitMs));
  }
  void TearDown() override {
    bound.reset();
    home.reset();
  }

  // The blocks of the first upload, once all of them are there.
  bool uploadArrived(std::vector<PeerFrame>* blocks) {
    return eventually([&] {
      blocks->clear();
      Json::Value header;
      for (const PeerFrame& f : peer->received()) {
        if (f.cmd != 67 || f.payload.size() < 4) continue;
        if (f.payload[2] == 0 && f.payload[3] == 0) header = stringToJson(f.payload.substr(4));
        blocks->push_back(f);
      }
      return !blocks->empty() && static_cast<int>(blocks->size()) == header["totle"].asInt() + 1;
    }, kWaitMs);
  }
  // The uploaded recording as the service would put it together and read it.
  static void expectRecording(const std::vector<PeerFrame>& blocks, int width) {
    Json::Value header = stringToJson(blocks[0].payload.substr(4));
    EXPECT_EQ(header["cameraId"].asInt(), kCameraId);
    std::string file;
    for (size_t i = 1; i < blocks.size(); ++i) file += blocks[i].payload.substr(4);
    FmFileReader reader;
    ASSERT_EQ(reader.open(file, kHeaderKey), FmFileReader::Status::kOk);
    std::vector<MediaChunkReassembler::Record> records = reader.records(kUploadBodyKey);
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(records.front().header.isKeyFrame());
    EXPECT_EQ(reader.header().header.width, width);
  }
  std::string makeClip(const testsupport::TempDir& files) {
    std::string clip = files.file("clip.mp4");
    EXPECT_EQ(testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 4 "
                                      "-c:v libx264 -preset ultrafast -g 10 '" + clip + "'"),
              0);
    return clip;
  }

  std::unique_ptr<testsupport::BoundDeviceLink> bound;
  gatewaypeer::GatewayPeer* peer = nullptr;
  std::unique_ptr<gatewaypeer::HomeHandlers> home;
  LinuxNetMgr* device = nullptr;
};

TEST_F(FtpUploadThroughGatewayTest, FtplibUploadReachesTheGatewayAsARecordingThatDecodes) {
  testsupport::TempDir files;
  std::string clip = makeClip(files);
  std::string folder = files.file("uploads");
  ASSERT_EQ(testsupport::runCommand("mkdir -p '" + folder + "'"), 0);
  std::mutex mutex;
  std::vector<std::string> arrived;
  FtpUploadFolder uploads(folder, [&](int, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    arrived.push_back(path);
    return FtpStoreResult::kKept;
  });
  FtpServer server([] { return AccountData::getInstance()->getFtpPassword(); });
  uploads.attach(server);
  ASSERT_EQ(server.start("127.0.0.1", 0), 0);
  std::string script = files.file("up.py");
  std::ofstream(script) << "import ftplib, sys\n"
                           "f = ftplib.FTP()\n"
                           "f.connect('127.0.0.1', int(sys.argv[1]), timeout=30)\n"
                           "f.login('camera', sys.argv[2])\n"
                           "f.storbinary('STOR ../alarm.mp4', open(sys.argv[3], 'rb'))\n"
                           "f.quit()\n";
  ASSERT_EQ(testsupport::runCommand("timeout 60 " + testsupport::python3() + " '" + script + "' " + std::to_string(server.port()) + " " +
                                    kFtpPassword + " '" + clip + "'"),
            0);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return arrived.size() == 1;
  }));
  server.stop();

  RecordCameraFtpFile::Hooks hooks;
  hooks.headerKey = [] { return kHeaderKey; };
  hooks.bodyKey = [] { return kUploadBodyKey; };
  hooks.upload = [this](const std::string& path, int camera, int64_t start, int64_t end) {
    return device->offerFile(path, camera, start, end);
  };
  std::vector<int> events;
  hooks.reportEvent = [&](int camera, int) { events.push_back(camera); };
  RecordCameraFtpFile converter(arrived[0], kCameraId, 1'800'000'000, hooks);
  ASSERT_EQ(converter.convert(), RecordCameraFtpFile::Outcome::kUploaded);
  EXPECT_TRUE(events.empty());

  std::vector<PeerFrame> blocks;
  ASSERT_TRUE(uploadArrived(&blocks));
  expectRecording(blocks, 160);
}

TEST_F(FtpUploadThroughGatewayTest, TheHubsWorkerServesCamerasAndUploadsWhatTheyStore) {
  const std::string hubRecord = gatewaypeer::compact(gatewaypeer::SessionHandlers::defaultAccount()["thisPc"]["hub"]);
  AccountData::getInstance()->setLocalHubInfo(hubRecord);
  testsupport::TempDir files;
  std::string clip = makeClip(files);
  // The hooks the application installs, on this test's link and keys.
  HubFtpService::Hooks hooks;
  hooks.isHub = [] { return AccountData::getInstance()->getMode() == kModeHub; };
  hooks.localAddress = [this] { return device->getLocalIp(); };
  hooks.password = [] { return AccountData::getInstance()->getFtpPassword(); };
  hooks.hubRecord = [] { return AccountData::getInstance()->getHubInfoJson(); };
  hooks.keepHubRecord = [](const std::string& record) { AccountData::getInstance()->setLocalHubInfo(record); };
  hooks.sendHubUpdate = [this](const std::string& body) {
    return device->sendFrame(FRAME_CMD_HUB_UPDATE, 0, body, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
  };
  hooks.cameraOfUser = [](const std::string& user) { return HubFtpService::cameraIdFromUser(user, 42, {11, 12}); };
  hooks.converter.headerKey = [] { return kHeaderKey; };
  hooks.converter.bodyKey = [] { return kUploadBodyKey; };
  hooks.converter.upload = [this](const std::string& path, int camera, int64_t start, int64_t end) {
    return device->offerFile(path, camera, start, end);
  };
  hooks.accountId = [] { return 42; };
  auto service = std::make_shared<HubFtpService>(files.file("uploads"), hooks);
  device->setWorkerStep([service] { service->step(); });

  // The stand-in keeps where the hub's cameras upload to.
  std::string url;
  ASSERT_TRUE(eventually([&] {
    for (const Json::Value& hub : home->hubs()) {
      url = stringToJson(hub["parameters"].asString())["ftpUrl"].asString();
    }
    return !url.empty();
  }, kWaitMs));
  EXPECT_EQ(url, "127.0.0.1:" + std::to_string(service->servingPort()));
  EXPECT_GE(service->servingPort(), HubFtpService::kFirstPort);
  ASSERT_EQ(testsupport::runCommand("timeout 60 curl -s -S -T '" + clip + "' ftp://" + url + "/ --user '42-" +
                                    std::to_string(kCameraId) + ":" + kFtpPassword + "'"),
            0);
  std::vector<PeerFrame> blocks;
  ASSERT_TRUE(uploadArrived(&blocks));
  expectRecording(blocks, 160);
}

}  // namespace
