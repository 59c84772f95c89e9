// This PC as a camera behind the stand-in gateway: the real link and the
// device controller on one side, a scripted viewer with its own data channel
// on the other. The viewer's start request travels through the stand-in to
// the controller, and the camera's encrypted stream comes back through both
// data channels; decrypted, ffprobe decodes it.
#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <string>

#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/ClipFeeder.h"
#include "devicehost/HubContral.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RawGatewayClient.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SessionHandlers.h"
#include "support/Eventually.h"
#include "support/RawSignIn.h"
#include "support/BoundDeviceLink.h"
#include "support/TempDir.h"

namespace {

using gatewaypeer::PeerFrame;
using gatewaypeer::RawGatewayClient;
using testsupport::eventually;

const std::string kViewerToken = "00112233445566778899aabbccddeeff";

// Holds both ends of one relay: `bound` is the camera side, `viewer` and `viewerData` the watching
// side. The same kCameraId ties them together: the relay's device entry, the local camera info,
// the start request and the filter in received() must all name it, or no media is counted.
class RelayThroughGatewayTest : public ::testing::Test {
 protected:
  // The relay handlers are installed and the camera is mapped to its device address before
  // connect(), so the link never meets a gateway without them.
  void SetUp() override {
    bus->resetForTest();
    bound = std::make_unique<testsupport::BoundDeviceLink>();
    ASSERT_TRUE(bound->startGateway());
    peer = &bound->peer();
    relay = std::make_unique<gatewaypeer::RelayHandlers>(*peer,
                                                          gatewaypeer::SessionHandlers::defaultAccount()["cameras"]);
    relay->install();
    deviceAddr = bound->deviceAddr();
    viewerAddr = peer->assignAddrId();
    relay->setCameraDevice(kCameraId, deviceAddr);
    bound->connect();
    AccountData* session = AccountData::getInstance();
    // received() decrypts with this same key; change one without the other and its reader can no
    // longer make sense of the chunks.
    session->setDeviceKey(kMediaKey);
    session->setVideoWidth(160);
    session->setVideoHeight(120);
    Json::Value camera;
    camera["id"] = kCameraId;
    session->setLocalCameraInfo(jsonToString(camera));
  }
  // Runs even when an assertion in SetUp failed. The controller goes first, while the link in
  // `bound` still exists.
  void TearDown() override {
    HubContral::destroyInstance();
    viewer.close();
    viewerData.close();
    bound.reset();
    CameraServer::getInstance()->resetBuffers();
  }
  // A failed ASSERT leaves only this helper, so the test must wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop there too; the same goes for viewerSignedIn().
  void deviceSignedIn() { ASSERT_TRUE(bound->bindSession(kWaitMs)); }
  void viewerSignedIn() {
    ASSERT_EQ(testsupport::signInRaw(*peer, viewer, viewerData,
                                     {viewerAddr, 44, kViewerToken, FRAME_CMD_DATA_LOGIN_VIEWER, 1}, kWaitMs),
              "");
  }
  // What reached the viewer's data channel, decrypted.
  clipfeeder::Collected received(int* headers) {
    // Each call starts a new reader and walks the recorded frames from the first, so polling it
    // repeatedly counts nothing twice: one header stays 1 on the tenth call.
    MediaChunkReassembler reader(kMediaKey);
    clipfeeder::Collected out;
    *headers = 0;
    for (const PeerFrame& f : viewerData.frames()) {
      if (f.cmd != FRAME_CMD_CAMERA_CHANNEL_PACKET) continue;
      CameraChannelPacket::Parsed p;
      if (!CameraChannelPacket::parse(f.payload, &p) || p.cameraId != kCameraId) continue;
      if (p.kind == CameraChannelPacket::kStreamHeader) {
        ++*headers;
        continue;
      }
      reader.push(p.kind, p.payload, p.payloadSize);
    }
    clipfeeder::drain(reader, &out);
    return out;
  }

  abm::EventCustonListenerManager* bus = abm::EventCustonListenerManager::getInstance();
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::BoundDeviceLink> bound;
  // Borrowed from `bound`, and not to be used after its reset.
  gatewaypeer::GatewayPeer* peer = nullptr;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay;
  RawGatewayClient viewer;
  RawGatewayClient viewerData;
  int deviceAddr = 0;
  int viewerAddr = 0;
};

TEST_F(RelayThroughGatewayTest, AViewerGetsThisCameraThroughBothDataChannels) {
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(dir);
  ASSERT_FALSE(clip.empty());
  CameraServer* buffers = CameraServer::getInstance();
  buffers->createRelaySlot();
  clipfeeder::Feeder feeder(buffers, clip);
  feeder.start();
  ASSERT_NO_FATAL_FAILURE(deviceSignedIn());
  ASSERT_NO_FATAL_FAILURE(viewerSignedIn());
  // Called only so that the controller exists before the start request is sent; TearDown destroys
  // it.
  HubContral::getInstance();

  Json::Value start;
  start["cameraId"] = kCameraId;
  start["command"] = 1;
  ASSERT_TRUE(viewer.send(viewerAddr, -1, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, 0, jsonToString(start), true));
  int headers = 0;
  // Each poll both pumps the bus and measures the result; waiting without the pump would never
  // start the stream.
  ASSERT_TRUE(eventually([&] {
    bus->updateData(0.1f);  // the start request reaches the controller
    return received(&headers).keyRecords >= 3;
  }, kWaitMs)) << "headers " << headers;
  feeder.stop();
  // Read again because more frames may have come between the last poll and the feeder's stop.
  clipfeeder::Collected got = received(&headers);
  EXPECT_EQ(headers, 1);
  EXPECT_GT(got.audioRecords, 0);
  EXPECT_GT(clipfeeder::decodedFrames(dir, got.video), 10);
}

}  // namespace
