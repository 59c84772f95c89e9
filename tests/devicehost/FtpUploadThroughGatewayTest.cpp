// A camera's clip from upload to the service: Python's ftplib stores an
// FFmpeg-made clip on this PC's FTP server, the upload folder keeps it, the
// converter makes it a ".fm" recording, and the real link sends that to the
// stand-in gateway, where it is put together again, decrypted and decoded.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/JsonText.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/media/FmFileReader.h"
#include "core/session/AccountData.h"
#include "devicehost/FtpServer.h"
#include "devicehost/FtpUploadFolder.h"
#include "devicehost/MediaProbe.h"
#include "devicehost/RecordCameraFtpFile.h"
#include "gateway/GatewayPeer.h"
#include "gateway/SessionHandlers.h"
#include "support/Eventually.h"
#include "support/QuickLink.h"
#include "support/TempDir.h"

namespace {

using gatewaypeer::PeerFrame;
using testsupport::eventually;

constexpr int kWaitMs = 20000;
constexpr int kCameraId = 11;
const std::string kDeviceToken = "ffeeddccbbaa99887766554433221100";
const std::string kHeaderKey = "server-key-16byt";
const std::string kBodyKey = "fedcba9876543210";
const std::string kFtpPassword = "Ftp-Fixture-5150";

class BoundLink : public LinuxNetLinkPort {
 public:
  using LinuxNetLinkPort::LinuxNetLinkPort;
  bool isLoggedIn() override { return true; }
};

class FtpUploadThroughGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    AccountData::resetInstanceForTest();
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 60000;
    peer = std::make_unique<gatewaypeer::GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    deviceAddr = peer->assignAddrId();
    testsupport::pointSessionAt({peer->port(), peer->publicKeyPem(), deviceAddr, kDeviceToken, 43, 2});
    device = std::make_unique<LinuxNetMgr>(testsupport::quickLinkOptions());
    port = std::make_unique<BoundLink>(device.get());
    GatewayLinkPort::install(port.get());
    device->Start();
    AccountData* session = AccountData::getInstance();
    session->setFtpPassword(kFtpPassword);
    int id = 0;
    ASSERT_TRUE(eventually([&] {
      for (const auto& c : peer->connections()) {
        if (c.addrId == deviceAddr && !c.dataChannel) id = c.id;
      }
      return id != 0 && device->GetConnectState() == CONNECT_OK;
    }, kWaitMs));
    std::string socketId = peer->bindSession(id, 43, kDeviceToken);
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  }
  void TearDown() override {
    GatewayLinkPort::install(nullptr);
    device.reset();
    peer.reset();
    port.reset();
  }

  testsupport::TempDir state;
  std::unique_ptr<gatewaypeer::GatewayPeer> peer;
  std::unique_ptr<LinuxNetMgr> device;
  std::unique_ptr<BoundLink> port;
  int deviceAddr = 0;
};

TEST_F(FtpUploadThroughGatewayTest, FtplibUploadReachesTheGatewayAsARecordingThatDecodes) {
  testsupport::TempDir files;
  std::string clip = files.file("clip.mp4");
  ASSERT_EQ(testsupport::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 4 "
                                    "-c:v libx264 -preset ultrafast -g 10 '" + clip + "'"),
            0);
  std::string folder = files.file("uploads");
  ASSERT_EQ(testsupport::runCommand("mkdir -p '" + folder + "'"), 0);
  std::mutex mutex;
  std::vector<std::string> arrived;
  FtpUploadFolder uploads(folder, [&](const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    arrived.push_back(path);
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
  ASSERT_EQ(testsupport::runCommand("timeout 60 python3 '" + script + "' " + std::to_string(server.port()) + " " +
                                    kFtpPassword + " '" + clip + "'"),
            0);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return arrived.size() == 1;
  }));
  server.stop();

  RecordCameraFtpFile::Hooks hooks;
  hooks.headerKey = [] { return kHeaderKey; };
  hooks.bodyKey = [] { return kBodyKey; };
  hooks.upload = [this](const std::string& path, int camera, int64_t start, int64_t end) {
    return device->uploadFile(path, camera, start, end);
  };
  std::vector<int> events;
  hooks.reportEvent = [&](int camera, int) { events.push_back(camera); };
  RecordCameraFtpFile converter(arrived[0], kCameraId, 1'800'000'000, hooks);
  ASSERT_EQ(converter.convert(), RecordCameraFtpFile::Outcome::kUploaded);
  EXPECT_TRUE(events.empty());

  // The blocks of the upload, put together as the service would.
  std::vector<PeerFrame> blocks;
  ASSERT_TRUE(eventually([&] {
    blocks.clear();
    Json::Value header;
    for (const PeerFrame& f : peer->received()) {
      if (f.cmd != 67 || f.payload.size() < 4) continue;
      if (f.payload[2] == 0 && f.payload[3] == 0) header = stringToJson(f.payload.substr(4));
      blocks.push_back(f);
    }
    return !blocks.empty() && static_cast<int>(blocks.size()) == header["totle"].asInt() + 1;
  }, kWaitMs));
  Json::Value header = stringToJson(blocks[0].payload.substr(4));
  EXPECT_EQ(header["cameraId"].asInt(), kCameraId);
  std::string file;
  for (size_t i = 1; i < blocks.size(); ++i) file += blocks[i].payload.substr(4);
  FmFileReader reader;
  ASSERT_EQ(reader.open(file, kHeaderKey), FmFileReader::Status::kOk);
  std::vector<MediaChunkReassembler::Record> records = reader.records(kBodyKey);
  ASSERT_FALSE(records.empty());
  EXPECT_TRUE(records.front().header.isKeyFrame());
  EXPECT_EQ(reader.header().header.width, 160);
}

}  // namespace
