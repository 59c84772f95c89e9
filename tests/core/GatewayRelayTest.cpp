// Two clients through the stand-in gateway: the real link as the viewer and
// a scripted device. A frame addressed to the device's id reaches it and its
// answer comes back; the viewer's relay start is forwarded with the camera
// record and answered; relayed media from the device's data channel lands
// on the viewer's play view.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RawGatewayClient.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SessionHandlers.h"
#include "support/Eventually.h"
#include "support/RawSignIn.h"
#include "support/FrameRecorder.h"
#include "support/QuickLink.h"
#include "support/TempDir.h"

using gatewaypeer::GatewayPeer;
using gatewaypeer::PeerFrame;
using gatewaypeer::RawGatewayClient;
using testsupport::eventually;
using testsupport::FrameRecorder;

namespace {

constexpr int kWaitMs = 20000;
constexpr int kCameraId = 11;  // a camera of the fixture account
const std::string kViewerToken = "00112233445566778899aabbccddeeff";
const std::string kDeviceToken = "ffeeddccbbaa99887766554433221100";

// Called on the data channel's thread, read by the test.
class PlayView : public IPlayView {
 public:
  int getPlayCameraId() const override { return kCameraId; }
  void onStreamData(const std::string& data, bool unit) override {
    std::lock_guard<std::mutex> guard(mutex_);
    media_.push_back({data, unit});
  }
  void onP2PStreamHeader(const std::string&) override {}
  void onP2PStreamData(const std::string&, bool) override {}
  std::vector<std::pair<std::string, bool>> media() {
    std::lock_guard<std::mutex> guard(mutex_);
    return media_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, bool>> media_;
};

std::string be32(uint32_t v) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  return out;
}

class GatewayRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    bus->resetForTest();
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 60000;
    peer = std::make_unique<GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    relay = std::make_unique<gatewaypeer::RelayHandlers>(
        *peer, gatewaypeer::SessionHandlers::defaultAccount()["cameras"]);
    relay->install();
    viewerAddr = peer->assignAddrId();
    deviceAddr = peer->assignAddrId();
    testsupport::pointSessionAt({peer->port(), peer->publicKeyPem(), viewerAddr, kViewerToken, 42, 1});
    LinuxNetMgr::Options options = testsupport::quickLinkOptions();
    viewer = std::make_unique<LinuxNetMgr>(options);
    viewer->Start();
  }
  void TearDown() override {
    viewer.reset();
    device.close();
    deviceData.close();
    peer.reset();
  }

  // The viewer's session is bound on its connection; its data channel joins.
  void viewerSignedIn() {
    int id = 0;
    ASSERT_TRUE(eventually([&] {
      for (const auto& c : peer->connections()) {
        if (c.addrId == viewerAddr && !c.dataChannel) id = c.id;
      }
      return id != 0 && viewer->GetConnectState() == CONNECT_OK;
    }, kWaitMs));
    std::string socketId = peer->bindSession(id, 42, kViewerToken);
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
    viewer->openDataChannel();
    ASSERT_TRUE(eventually([&] { return viewer->isDataChannelReady(); }, kWaitMs));
  }
  // The scripted device: its gateway connection known by its id and bound
  // to a session, and a data channel joined to it.
  void deviceSignedIn() {
    ASSERT_EQ(testsupport::signInRaw(*peer, device, deviceData, {deviceAddr, 43, kDeviceToken, 90, 2}, kWaitMs), "");
  }
  void tickUntil(const std::function<bool()>& condition) {
    ASSERT_TRUE(eventually([&] {
      bus->updateData(0.1f);
      return condition();
    }, kWaitMs));
  }

  abm::EventCustonListenerManager* bus = abm::EventCustonListenerManager::getInstance();
  testsupport::TempDir state;
  std::unique_ptr<GatewayPeer> peer;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay;
  int viewerAddr = 0;
  int deviceAddr = 0;
  std::unique_ptr<LinuxNetMgr> viewer;
  RawGatewayClient device;
  RawGatewayClient deviceData;
};

TEST_F(GatewayRelayTest, AFrameForADeviceReachesItAndItsAnswerComesBack) {
  viewerSignedIn();
  deviceSignedIn();
  FrameRecorder rec;
  // A device command goes in plain to the device's id.
  ASSERT_TRUE(viewer->sendFrame(88, 0, R"({"command":3})", 0xFD, deviceAddr));
  PeerFrame command;
  ASSERT_TRUE(device.waitFor([](const PeerFrame& f) { return f.cmd == 88; }, kWaitMs, &command));
  EXPECT_EQ(command.sender, viewerAddr);
  EXPECT_EQ(command.target, deviceAddr);
  EXPECT_EQ(stringToJson(command.payload)["command"].asInt(), 3);

  ASSERT_TRUE(device.send(deviceAddr, viewerAddr, 88, 1, R"({"command":3,"status":1})"));
  EventCustonServerFrame answer;
  tickUntil([&] { return rec.has(88, 1, &answer); });
  EXPECT_EQ(answer.getSender(), deviceAddr);
  EXPECT_EQ(stringToJson(answer.getBody())["status"].asInt(), 1);

  // Nobody with that id: the stand-in drops it, the link stays up.
  ASSERT_TRUE(viewer->sendFrame(88, 0, R"({"command":3})", 0xFD, deviceAddr + 1000));
  EXPECT_TRUE(eventually([&] { return peer->stats().unroutable == 1; }, kWaitMs));
  EXPECT_EQ(viewer->GetConnectState(), CONNECT_OK);
}

TEST_F(GatewayRelayTest, RelayStartIsForwardedAndMediaReachesThePlayView) {
  viewerSignedIn();
  deviceSignedIn();
  relay->setCameraDevice(kCameraId, deviceAddr);
  auto view = std::make_shared<PlayView>();
  viewer->setPlayView(view);
  FrameRecorder rec;

  ASSERT_TRUE(viewer->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, 0,
                                R"({"cameraId":11,"command":1})", 0xFE, -1));
  PeerFrame start;
  ASSERT_TRUE(device.waitFor([](const PeerFrame& f) { return f.cmd == 83; }, kWaitMs, &start));
  EXPECT_EQ(start.sender, viewerAddr);
  Json::Value forwarded = stringToJson(start.payload);
  EXPECT_EQ(forwarded["command"].asInt(), 1);
  EXPECT_EQ(forwarded["cameraInfo"]["id"].asInt(), kCameraId);
  EventCustonServerFrame answer;
  tickUntil([&] { return rec.has(83, 1, &answer); });
  EXPECT_EQ(stringToJson(answer.getBody())["status"].asInt(), 1);

  // Keep-alive and stop go to the device as {"command", "cameraId"}.
  ASSERT_TRUE(viewer->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, 0,
                                R"({"cameraId":11,"command":2})", 0xFE, -1));
  PeerFrame keepAlive;
  ASSERT_TRUE(device.waitFor(
      [](const PeerFrame& f) { return f.cmd == 83 && stringToJson(f.payload)["command"].asInt() == 2; }, kWaitMs,
      &keepAlive));
  EXPECT_EQ(stringToJson(keepAlive.payload)["cameraId"].asInt(), kCameraId);

  // Media from a connection whose data-channel login has not completed is
  // dropped, as the service drops it.
  RawGatewayClient early;
  ASSERT_TRUE(early.connect(peer->port()));
  ASSERT_TRUE(early.send(deviceAddr, viewerAddr, 84, 0, std::string(1, '\x03') + be32(kCameraId) + std::string(16, 'e')));
  ASSERT_TRUE(eventually([&] { return peer->stats().mediaBeforeLogin == 1; }, kWaitMs));
  early.close();

  // The device's media, plain on its data channel, addressed to the viewer.
  const std::string unit(32, 'u'), chunk(48, 'c');
  ASSERT_TRUE(deviceData.send(deviceAddr, viewerAddr, 84, 0,
                              std::string(1, '\x02') + be32(kCameraId) + be32(1000) + unit));
  ASSERT_TRUE(deviceData.send(deviceAddr, viewerAddr, 84, 0, std::string(1, '\x03') + be32(kCameraId) + chunk));
  ASSERT_TRUE(eventually([&] { return view->media().size() == 2; }, kWaitMs));
  auto media = view->media();
  EXPECT_EQ(media[0], std::make_pair(unit, true));
  EXPECT_EQ(media[1], std::make_pair(chunk, false));
  viewer->setPlayView(nullptr);
}

// The viewer's data channel drops in the middle of a segment (the link's
// reconnect closes it too) while the device streams on: what the stand-in
// had for it meanwhile is lost. The chunks the new connection brings belong
// to a chain the viewer no longer has; they wait for the next key unit,
// while a chain begun on the new connection goes on whole.
TEST_F(GatewayRelayTest, AChainCutByTheDataChannelsReconnectResumesAtItsNextKeyUnit) {
  viewerSignedIn();
  deviceSignedIn();
  auto view = std::make_shared<PlayView>();
  viewer->setPlayView(view);
  auto unit = [](char fill) { return std::string(1, '\x02') + be32(kCameraId) + be32(1000) + std::string(32, fill); };
  auto chunk = [](char fill) { return std::string(1, '\x03') + be32(kCameraId) + std::string(48, fill); };
  auto media = [](const std::string& body) { return body.substr(body[0] == '\x02' ? 9 : 5); };
  auto fromDevice = [&](const std::string& body) { return deviceData.send(deviceAddr, viewerAddr, 84, 0, body); };
  auto dataConnection = [&] {
    for (const auto& c : peer->connections()) {
      if (c.addrId == viewerAddr && c.dataChannel) return c.id;
    }
    return 0;
  };

  ASSERT_TRUE(fromDevice(unit('a')) && fromDevice(chunk('b')));
  ASSERT_TRUE(eventually([&] { return view->media().size() == 2; }, kWaitMs));

  const int dropped = dataConnection();
  ASSERT_NE(dropped, 0);
  peer->dropConnection(dropped);
  ASSERT_TRUE(eventually([&] { return dataConnection() == 0 && !viewer->isDataChannelReady(); }, kWaitMs));
  ASSERT_TRUE(fromDevice(chunk('c')));  // nobody to take it
  ASSERT_TRUE(eventually([&] { return peer->stats().unroutable == 1; }, kWaitMs));
  // As after the link's relogin.
  viewer->openDataChannel();
  ASSERT_TRUE(eventually([&] { return viewer->isDataChannelReady() && dataConnection() != 0; }, kWaitMs));

  ASSERT_TRUE(fromDevice(chunk('d')) && fromDevice(chunk('e')) && fromDevice(unit('f')) && fromDevice(chunk('g')));
  ASSERT_TRUE(eventually([&] { return !view->media().empty() && view->media().back().first == media(chunk('g')); },
                         kWaitMs));
  const std::vector<std::pair<std::string, bool>> expected = {
      {media(unit('a')), true}, {media(chunk('b')), false}, {media(unit('f')), true}, {media(chunk('g')), false}};
  EXPECT_EQ(view->media(), expected);
  viewer->setPlayView(nullptr);
}

TEST_F(GatewayRelayTest, StartForACameraWhoseDeviceIsAwayIsRefusedWith144) {
  viewerSignedIn();
  relay->setCameraDevice(kCameraId, deviceAddr);  // never connects
  FrameRecorder rec;
  ASSERT_TRUE(viewer->sendFrame(FRAME_CMD_CAMERA_CHANNEL_SIGNAL, 0,
                                R"({"cameraId":11,"command":1})", 0xFE, -1));
  EventCustonServerFrame answer;
  tickUntil([&] { return rec.has(83, 1, &answer); });
  Json::Value body = stringToJson(answer.getBody());
  EXPECT_EQ(body["status"].asInt(), 0);
  EXPECT_EQ(body["code"].asInt(), gatewaypeer::RelayHandlers::kCameraDidNotConnect);
}

}  // namespace
