// This PC's camera peer to peer: two real P2P clients on loopback with the
// stand-in rendezvous server; the camera's client hands a viewer's play
// request to the device controller, whose P2P output streams the encrypted
// camera into the live sessions. The viewers' messages decrypt and decode,
// also for a viewer joining mid-stream; the last one leaving stops the
// output.
#include <gtest/gtest.h>

#include <json/value.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FakeGatewayLink.h"
#include "core/base/ByteOrder.h"
#include "core/base/JsonText.h"
#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PStreamMessage.h"
#include "core/session/AccountData.h"
#include "devicehost/ClipFeeder.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/HubContral.h"
#include "devicehost/stream/CameraServer.h"
#include "net/P2PTestSupport.h"
#include "rendezvous/RendezvousServer.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace {

using testsupport::eventually;

const char* kHost = "127.0.0.1";
constexpr int kP2PCamera = 41;

// The camera's P2P client reaches the controller as the application's hooks
// make it do.
class CameraSink : public P2PClientSink {
 public:
  int accountMode() override { return 2; }
  void startP2PPlay() override { HubContral::withInstance([](HubContral& h) { h.startP2PPlay(); }); }
  void stopP2PPlay() override { HubContral::withInstance([](HubContral& h) { h.stopP2PPlay(); }); }
};

// The link's P2P side: live messages go to the camera client's sessions.
class P2PLink : public FakeGatewayLink {
 public:
  bool sendP2PFrame(int, const std::string& message) override {
    std::lock_guard<std::mutex> guard(mutex);
    return camera && camera->sendToSession(P2PStreamMessage::kLiveRequest, message);
  }
  std::mutex mutex;
  P2PClient* camera = nullptr;
};

struct Received {
  int headers = 0;
  int wrongKeyHeads = 0;
  clipfeeder::Collected media;
};

Received decode(const std::vector<std::string>& messages) {
  Received out;
  MediaChunkReassembler reader(kMediaKey);
  for (const std::string& m : messages) {
    P2PStreamMessage::Parsed p;
    if (!P2PStreamMessage::parse(m, &p) || p.cameraId != kP2PCamera) continue;
    if (p.kind == P2PStreamMessage::kStreamHeader) {
      ++out.headers;
      continue;
    }
    if (p.kind == P2PStreamMessage::kKeyUnit) {
      // The head carries the frame's payload size, not the ciphertext's.
      uint32_t field = byteorder::getBE32(reinterpret_cast<const uint8_t*>(m.data()) + 5);
      if (P2PStreamMessage::keyUnitDataSize(field) != p.payloadSize) ++out.wrongKeyHeads;
    }
    reader.push(p.kind, p.payload, p.payloadSize);
  }
  clipfeeder::drain(reader, &out.media);
  return out;
}

class P2POutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    AccountData* session = AccountData::getInstance();
    session->setDeviceKey(kMediaKey);
    session->setVideoWidth(160);
    session->setVideoHeight(120);
    Json::Value camera;
    camera["id"] = kP2PCamera;
    session->setLocalCameraInfo(jsonToString(camera));
    RendezvousServer::Options o;
    o.bindAddress = kHost;
    o.port = 0;
    o.lanDetect = false;
    ASSERT_TRUE(server.start(o));
  }
  void TearDown() override {
    HubContral::destroyInstance();
    {
      std::lock_guard<std::mutex> guard(link.mutex);
      link.camera = nullptr;
    }
    CameraServer::getInstance()->resetBuffers();
  }
  std::unique_ptr<P2PClient> client(uint8_t index, uint32_t addrId, P2PClientSink* sink) {
    auto c = std::make_unique<P2PClient>(kHost, server.port(), index, addrId, sink, 0, true);
    EXPECT_TRUE(eventually([&] { return c->isRegistered(); })) << "registration " << addrId;
    return c;
  }
  void connect(P2PClient& viewer, P2PClient& camera) {
    ASSERT_TRUE(viewer.connectToPeer(camera.ownPeerId()));
    ASSERT_TRUE(eventually([&] { return viewer.getPeerState(camera.ownPeerId()) == 2; }));
  }

  testsupport::TempDir dir;
  RendezvousServer server;
  P2PLink link;
  CameraSink cameraSink;
  RecordingSink firstSink{1};
  RecordingSink secondSink{1};
};

TEST_F(P2POutputTest, ViewersGetTheCameraPeerToPeerAndTheLastOneLeavingStopsIt) {
  std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(dir);
  ASSERT_FALSE(clip.empty());
  clipfeeder::Feeder feeder(CameraServer::getInstance(), clip);
  feeder.start();
  HubContral* hub = HubContral::getInstance();
  auto camera = client(1, 2, &cameraSink);
  {
    std::lock_guard<std::mutex> guard(link.mutex);
    link.camera = camera.get();
  }
  auto first = client(0, 1, &firstSink);
  auto second = client(0, 3, &secondSink);
  ASSERT_NO_FATAL_FAILURE(connect(*first, *camera));
  ASSERT_NO_FATAL_FAILURE(connect(*second, *camera));

  first->sendRequest(camera->ownPeerId(), P2PStreamMessage::kLiveRequest, 0x1111);
  ASSERT_TRUE(eventually([&] { return decode(firstSink.messages()).media.keyRecords >= 2; }, 20000))
      << firstSink.messages().size() << " messages";
  EXPECT_TRUE(hub->isP2PPlaying());
  second->sendRequest(camera->ownPeerId(), P2PStreamMessage::kLiveRequest, 0x2222);
  ASSERT_TRUE(eventually([&] { return decode(secondSink.messages()).media.keyRecords >= 2; }, 20000))
      << secondSink.messages().size() << " messages, " << secondSink.bytes << " bytes; first "
      << firstSink.messages().size();

  Received a = decode(firstSink.messages());
  Received b = decode(secondSink.messages());
  // One output for all: the header goes out again for the newcomer, whose
  // session takes the stream only from a header on.
  EXPECT_GE(a.headers, 1);
  EXPECT_EQ(b.headers, 1);
  EXPECT_EQ(a.wrongKeyHeads, 0);
  EXPECT_EQ(b.wrongKeyHeads, 0);
  EXPECT_GT(clipfeeder::decodedFrames(dir, b.media.video), 5);
  EXPECT_GT(a.media.audioRecords, 0);
  EXPECT_GT(clipfeeder::decodedFrames(dir, a.media.video), 10);

  first->sendStop(camera->ownPeerId(), 0x1111);
  second->sendStop(camera->ownPeerId(), 0x2222);
  EXPECT_TRUE(eventually([&] { return !hub->isP2PPlaying(); }, 20000));
  feeder.stop();
}

}  // namespace
