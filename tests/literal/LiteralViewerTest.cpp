// This PC as a camera, read by a viewer written from the service's
// description alone (tests/peers/literalviewer): through the stand-in
// gateway's data channels, on the LAN, and peer to peer with a viewer that
// never acknowledges. Every record it cuts must be one the description
// allows, and the pictures must decode. First the viewer itself is shown to
// refuse what the description forbids.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/FakeGatewayLink.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PStreamMessage.h"
#include "core/session/AccountData.h"
#include "devicehost/ClipFeeder.h"
#include "devicehost/HubContral.h"
#include "devicehost/serve/LocalServer.h"
#include "devicehost/stream/CameraServer.h"
#include "gateway/GatewayPeer.h"
#include "gateway/RawGatewayClient.h"
#include "gateway/RelayHandlers.h"
#include "gateway/SessionHandlers.h"
#include "literalviewer/LiteralMediaReader.h"
#include "literalviewer/LiteralP2PViewer.h"
#include "literalviewer/LiteralRoads.h"
#include "rendezvous/RendezvousServer.h"
#include "support/BoundDeviceLink.h"
#include "support/Eventually.h"
#include "support/RawSignIn.h"
#include "support/TempDir.h"

namespace {

using gatewaypeer::PeerFrame;
using gatewaypeer::RawGatewayClient;
using literalviewer::LiteralMediaReader;
using testsupport::eventually;

// Upper limit for each wait on another thread or socket, in milliseconds.
constexpr int kWaitMs = 30000;
// Shared by both ends: the session gets it as the device key and the literal readers decrypt with
// it, so the two must stay the same.
const std::string kMediaKey = "fedcba9876543210";

// One fault per line, for failure messages. The refusal test also searches this text; with no
// faults it is empty.
std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += "\n  " + f;
  return out;
}

// ---- the viewer refuses what the description forbids ---------------------

std::string record(uint8_t type, uint32_t time, const std::string& payload) {
  // Builds one media record: a type byte, the time and the payload size as 4 bytes each, high byte
  // first, then the payload. The 9 bytes in front make a 50-byte frame a 59-byte record.
  std::string r(1, static_cast<char>(type));
  for (uint32_t v : {time, static_cast<uint32_t>(payload.size())}) {
    for (int s = 24; s >= 0; s -= 8) r.push_back(static_cast<char>(v >> s));
  }
  return r + payload;
}

// The caller owns the IV, and so decides whether a message starts afresh or continues a chain.
std::string encrypt(const std::string& plain, unsigned char iv[16]) { return EncodeAESWithIV(kMediaKey, plain, iv); }

// A stream header of 593 bytes, filled with a letter except for bytes 23 to 26, which are set
// explicitly.
std::string header() {
  std::string h(589 + 4, 'h');
  h[23] = 0, h[24] = 2, h[25] = 0, h[26] = 2;
  return h;
}

// One message handed to the reader's onStreamData, still in the clear; the test encrypts it just
// before feeding it.
struct Fed {
  bool unit;
  std::string plain;  // a unit from a zero IV; chunks chained from the last unit
};

// The messages are fed in order to a reader of their own. With headerFirst false the stream header
// is never given.
struct RefusalCase {
  const char* what;
  bool headerFirst;
  std::vector<Fed> messages;
  const char* fault;  // part of the expected fault text; "" for none
};

TEST(LiteralViewer, RefusesWhatTheDescriptionForbids) {
  const std::string frame(50, 'f');
  const std::string key = record(0x82, 1500, frame);
  const std::string audio = record(0x81, 1510, std::string(88, 'a'));  // 97 bytes
  const std::string video = record(0x80, 1520, std::string(1000, 'v'));
  // 1118 bytes of records + 2 zeros: the segment's last chunk.
  const std::string segment = audio + video + std::string(2, '\0');
  // The numbers sit on either side of the 1000 ms rule: openers at 1500 and 2600 are 1100 ms apart
  // and pass, 1600 comes 100 ms after 1500 and is refused, and a first opener at 55 is too early.
  // The cut lengths work the same way: 96 bytes leave the 97-byte audio record one short when the
  // next unit arrives, and 40 bytes are too few for the 59-byte key record.
  const RefusalCase cases[] = {
      {"as written", true, {{true, key}, {false, segment}, {true, record(0x82, 2600, frame)}}, ""},
      {"media before the header", false, {{true, key}}, "before the stream header"},
      {"a record of size 0", true, {{true, key}, {false, audio + record(0x80, 1511, "") + std::string(6, 'x')}},
       "size 0"},
      {"filler inside a segment", true,
       {{true, key}, {false, audio + std::string(11, '\0')}, {false, video + std::string(2, '\0')}},
       "filler inside"},
      {"records lost at a segment's end", true,
       {{true, key}, {false, audio.substr(0, 96)}, {true, record(0x82, 2600, frame)}}, "no filler"},
      {"a first opener before 1000 ms", true, {{true, record(0x82, 55, frame)}}, "segment opener at 55"},
      {"openers 100 ms apart", true, {{true, key}, {true, record(0x82, 1600, frame)}}, "segment opener at 1600"},
      {"a key frame past 1000 ms inside the chain", true,
       {{true, key}, {false, audio + record(0x82, 2600, std::string(3, 'k'))}}, "did not open"},
      {"a key unit shorter than its record", true, {{true, key.substr(0, 40)}}, "cannot hold"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new reader for each case, since faults and the time of the last opener would otherwise
    // carry over.
    LiteralMediaReader reader(kMediaKey, LiteralMediaReader::Openers::kSpacedBy1000Ms);
    if (c.headerFirst) reader.onStreamHeader(header());
    unsigned char iv[16] = {};
    for (const Fed& m : c.messages) {
      if (m.unit) {
        // A unit is encrypted from zeros of its own, and the chain's IV is then cleared, so the
        // first chunk after a unit starts from zeros as well.
        unsigned char zero[16] = {};
        reader.onStreamData(encrypt(m.plain, zero), true);
        std::fill(std::begin(iv), std::end(iv), 0);
      } else {
        reader.onStreamData(encrypt(m.plain, iv), false);
      }
    }
    if (*c.fault == '\0') {
      EXPECT_TRUE(reader.faults().empty()) << joined(reader.faults());
      // The absence of faults is not enough, since a reader that skipped data would also be
      // silent. The four records are the key frame, the audio, the video and the second key frame.
      EXPECT_EQ(reader.records().size(), 4u);
    } else {
      // Looks for the expected text anywhere among the faults, so a broken stream may raise others
      // beside it.
      EXPECT_NE(joined(reader.faults()).find(c.fault), std::string::npos) << joined(reader.faults());
    }
  }
}

// ---- this PC as a camera -------------------------------------------------

struct CameraFixture : ::testing::Test {
  // Prepares the clip that the roads below feed as camera pictures, and a session that has the
  // media key and picture size but no camera id yet.
  void SetUp() override {
    clip = clipfeeder::makeClip(dir);
    ASSERT_FALSE(clip.empty());
    setSession(0);
  }
  // After anything that starts a fresh session (the device's link does).
  static void setSession(int cameraId) {
    // Writes into the shared AccountData, so it has to be called again whenever the session is
    // replaced. Id 0 leaves the local camera information as it is; another id is stored as a small
    // JSON object.
    AccountData* session = AccountData::getInstance();
    session->setDeviceKey(kMediaKey);
    session->setVideoWidth(160);
    session->setVideoHeight(120);
    if (cameraId == 0) return;
    Json::Value camera;
    camera["id"] = cameraId;
    session->setLocalCameraInfo(jsonToString(camera));
  }
  // The controller and the camera buffers are singletons that outlive a test. The controller goes
  // first, so that it is no longer there when the buffers are reset.
  void TearDown() override {
    HubContral::destroyInstance();
    CameraServer::getInstance()->resetBuffers();
  }
  // Checks a finished run: no faults, at least one stream header, and more than 10 frames decoded
  // from the collected video. The faults are passed separately because the peer-to-peer viewer
  // hands out its own list.
  void expectPlayable(const LiteralMediaReader& reader, const std::vector<std::string>& faults) {
    EXPECT_TRUE(faults.empty()) << joined(faults);
    EXPECT_GE(reader.headers(), 1);
    EXPECT_GT(clipfeeder::decodedFrames(dir, reader.video()), 10);
  }
  testsupport::TempDir dir;
  std::vector<clipfeeder::Unit> clip;
};

// The relay through the stand-in gateway, which drops media a data channel
// sends before its login; a stop and a start again keep the openers apart.
struct RelayRoad : CameraFixture {
  static constexpr int kCameraId = 11;  // a camera of the fixture account
  static constexpr const char* kViewerToken = "00112233445566778899aabbccddeeff";

  // The gateway must be running before its relay handlers are installed, and camera 11 must be
  // mapped to the device's address before the device connects. Connecting starts a fresh session,
  // so the key, size and camera id are set once more at the end.
  void SetUp() override {
    CameraFixture::SetUp();
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    bound = std::make_unique<testsupport::BoundDeviceLink>();
    ASSERT_TRUE(bound->startGateway());
    peer = &bound->peer();
    relay = std::make_unique<gatewaypeer::RelayHandlers>(*peer,
                                                          gatewaypeer::SessionHandlers::defaultAccount()["cameras"]);
    relay->install();
    viewerAddr = peer->assignAddrId();
    relay->setCameraDevice(kCameraId, bound->deviceAddr());
    bound->connect();
    setSession(kCameraId);
  }
  // The controller stops first, then both viewer connections close, and the gateway they were
  // connected to goes last.
  void TearDown() override {
    HubContral::destroyInstance();
    viewer.close();
    viewerData.close();
    bound.reset();
    CameraFixture::TearDown();
  }
  // signInRaw returns an error text, empty on success. A failed ASSERT leaves just this helper, so
  // the caller wraps it in ASSERT_NO_FATAL_FAILURE to stop the test too.
  void viewerSignedIn() {
    ASSERT_EQ(testsupport::signInRaw(*peer, viewer, viewerData,
                                     {viewerAddr, 44, kViewerToken, FRAME_CMD_DATA_LOGIN_VIEWER, 1}, kWaitMs),
              "");
  }
  // Sends a channel request for the camera on the viewer's main connection, not its data channel.
  // The test below uses command 1 to start and 3 to stop.
  bool signal(int command) {
    Json::Value body;
    body["cameraId"] = kCameraId;
    body["command"] = command;
    return viewer.send(viewerAddr, -1, FRAME_CMD_CAMERA_CHANNEL_SIGNAL, 0, jsonToString(body), true);
  }
  // Feeds what reached the viewer's data channel since the last call.
  void readNew(LiteralMediaReader& reader) {
    // frames() hands back the whole list received so far, and `fed` remembers how far it has been
    // read. Frames of other commands are passed over but still counted.
    std::vector<PeerFrame> frames = viewerData.frames();
    for (; fed < frames.size(); ++fed) {
      if (frames[fed].cmd == FRAME_CMD_CAMERA_CHANNEL_PACKET) {
        literalviewer::readRelayBody(reader, frames[fed].payload, kCameraId);
      }
    }
  }

  std::unique_ptr<testsupport::BoundDeviceLink> bound;
  gatewaypeer::GatewayPeer* peer = nullptr;
  std::unique_ptr<gatewaypeer::RelayHandlers> relay;
  RawGatewayClient viewer;
  RawGatewayClient viewerData;
  int viewerAddr = 0;
  // Index of the first frame not yet looked at; kept across calls to readNew.
  size_t fed = 0;
};

TEST_F(RelayRoad, ALiteralViewerPlaysThisCameraAcrossAStopAndAStart) {
  CameraServer* buffers = CameraServer::getInstance();
  buffers->createRelaySlot();
  clipfeeder::Feeder feeder(buffers, clip);
  feeder.start();
  ASSERT_TRUE(bound->bindSession(kWaitMs));
  ASSERT_NO_FATAL_FAILURE(viewerSignedIn());
  // Creates the controller before the viewer's request is sent, so that it is there to receive it.
  HubContral::getInstance();
  LiteralMediaReader reader(kMediaKey, LiteralMediaReader::Openers::kSpacedBy1000Ms);
  auto bus = abm::EventCustonListenerManager::getInstance();
  ASSERT_TRUE(signal(1));
  // The bus passes events on when it is updated, so the waiting loop has to drive it; sleeping
  // alone would leave the request undelivered.
  ASSERT_TRUE(eventually([&] {
    bus->updateData(0.1f);  // the request reaches the controller
    readNew(reader);
    return reader.keyUnits() >= 3;
  }, kWaitMs)) << joined(reader.faults());
  ASSERT_TRUE(signal(3));
  // The start follows the stop at once, and the same reader goes on reading, so its opener spacing
  // is checked across the restart as well.
  ASSERT_TRUE(signal(1));
  // Key units of the first run may still be on their way when this is taken. The wait below
  // therefore also asks for a second stream header, which the restart has to bring.
  const int before = reader.keyUnits();
  ASSERT_TRUE(eventually([&] {
    bus->updateData(0.1f);
    readNew(reader);
    return reader.headers() >= 2 && reader.keyUnits() >= before + 2;
  }, kWaitMs)) << "headers " << reader.headers() << joined(reader.faults());
  feeder.stop();
  expectPlayable(reader, reader.faults());
  // The gateway drops such media without the viewer noticing, so its own counter is checked.
  EXPECT_EQ(peer->stats().mediaBeforeLogin, 0u) << "media sent before a data channel's login";
}

struct LanRoad : CameraFixture {};

TEST_F(LanRoad, ALiteralViewerPlaysThisCameraOnTheLan) {
  // Buffers of the test's own, not the shared instance the other roads use. The capture size comes
  // from a hook and matches the 160 by 120 set in the session.
  CameraServer buffers;
  CameraServer::Hooks hooks;
  hooks.captureSize = [](uint16_t* w, uint16_t* h) {
    *w = 160;
    *h = 120;
  };
  buffers.setHooks(hooks);
  // Port 0 lets the system choose a free port, so the viewer asks boundPort() once the server has
  // started.
  LocalServer server(&buffers, 0);
  ASSERT_TRUE(server.start());
  clipfeeder::Feeder feeder(&buffers, clip);
  feeder.start();
  // On the LAN a segment may open at any key frame, so the reader is told not to demand 1000 ms
  // between openers.
  LiteralMediaReader reader(kMediaKey, LiteralMediaReader::Openers::kEveryKeyFrame);
  literalviewer::LiteralLanViewer lan(reader);
  ASSERT_TRUE(lan.open(static_cast<uint16_t>(server.boundPort())));
  EXPECT_TRUE(lan.readUntil(5, kWaitMs)) << lan.error() << joined(reader.faults());
  feeder.stop();
  server.stop();
  expectPlayable(reader, reader.faults());
  // One unbroken connection brings its header once; a second would mean the stream had started
  // over.
  EXPECT_EQ(reader.headers(), 1);
}

// The P2P output through this program's peer client, to a literal viewer.
class CameraSink : public P2PClientSink {
 public:
  int accountMode() override { return 2; }
  // Play requests from the peer client are passed to the controller through withInstance.
  void startP2PPlay() override { HubContral::withInstance([](HubContral& h) { h.startP2PPlay(); }); }
  void stopP2PPlay() override { HubContral::withInstance([](HubContral& h) { h.stopP2PPlay(); }); }
};

class P2PLink : public FakeGatewayLink {
 public:
  // Takes what would go out through the gateway link and sends it over the camera's peer session
  // instead. Without a camera it reports failure. The lock is held during the send, so the pointer
  // cannot be cleared, and the client then destroyed, in the middle of one.
  bool sendP2PFrame(int kind, const std::string& message) override {
    std::lock_guard<std::mutex> guard(mutex);
    return camera && camera->sendToSession(static_cast<uint32_t>(kind), message);
  }
  std::mutex mutex;
  // Borrowed from the fixture's camera_ and guarded by the mutex; it must be cleared before that
  // client is destroyed.
  P2PClient* camera = nullptr;
};

struct P2PRoad : CameraFixture {
  static constexpr int kCameraId = 41;
  // Each side has to be registered with the rendezvous server before they can meet: the viewer
  // connects by the camera's peer id. The link gets its camera before the viewer connects, so the
  // first frames have somewhere to go. Port 0 again means a free port, read back with
  // server.port().
  void SetUp() override {
    CameraFixture::SetUp();
    setSession(kCameraId);
    RendezvousServer::Options o;
    o.bindAddress = "127.0.0.1";
    o.port = 0;
    o.lanDetect = false;
    ASSERT_TRUE(server.start(o));
    feeder = std::make_unique<clipfeeder::Feeder>(CameraServer::getInstance(), clip);
    feeder->start();
    HubContral::getInstance();
    camera_ = std::make_unique<P2PClient>("127.0.0.1", server.port(), 1, 2, &cameraSink, 0, true);
    ASSERT_TRUE(eventually([&] { return camera_->isRegistered(); }, kWaitMs));
    {
      std::lock_guard<std::mutex> guard(link.mutex);
      link.camera = camera_.get();
    }
    viewer = std::make_unique<literalviewer::LiteralP2PViewer>("127.0.0.1", server.port(), 1, kCameraId, kMediaKey);
    ASSERT_TRUE(viewer->start());
    ASSERT_TRUE(eventually([&] { return viewer->registered(); }, kWaitMs));
    viewer->connect(camera_->ownPeerId(), 0x5151);
    ASSERT_TRUE(eventually([&] { return viewer->requestSent(); }, kWaitMs));
  }
  // Takes the chain down from the viewer's end: viewer, picture source, controller, then the
  // link's pointer, and the peer client once nothing refers to it through the link.
  void TearDown() override {
    viewer.reset();
    feeder->stop();
    HubContral::destroyInstance();
    {
      std::lock_guard<std::mutex> guard(link.mutex);
      link.camera = nullptr;
    }
    camera_.reset();
    CameraFixture::TearDown();
  }
  int keyUnits() {
    // The reader belongs to the viewer and is still being filled, so the count is taken through
    // withReader and not from a kept reference.
    return viewer->withReader([](LiteralMediaReader& r) { return r.keyUnits(); });
  }

  RendezvousServer server;
  P2PLink link;
  // Declared before camera_, which holds a pointer to it, and so destroyed after it.
  CameraSink cameraSink;
  std::unique_ptr<clipfeeder::Feeder> feeder;
  std::unique_ptr<P2PClient> camera_;
  std::unique_ptr<literalviewer::LiteralP2PViewer> viewer;
};

TEST_F(P2PRoad, ALiteralViewerPlaysThisCameraPeerToPeer) {
  ASSERT_TRUE(eventually([&] { return keyUnits() >= 3; }, kWaitMs)) << joined(viewer->faults());
  // Copied before withReader is entered, so the lambda works on the reader alone. Its return value
  // is not used.
  const std::vector<std::string> faults = viewer->faults();
  viewer->withReader([&](LiteralMediaReader& r) {
    expectPlayable(r, faults);
    return 0;
  });
}

// The description's own receiver never acknowledges: the camera keeps its
// transfer (the window full once 999 pieces are out) for as long as the
// viewer is there, and takes up again at its first acknowledgement, three
// minutes on. Runs beside the rest of the suite (it mostly waits).
TEST_F(P2PRoad, AViewerThatNeverAcknowledgesKeepsItsStreamForThreeMinutes) {
  constexpr auto kHold = std::chrono::seconds(180);
  // Taken before the wait for the first key units, so that wait counts towards the three minutes.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return keyUnits() >= 2; }, kWaitMs)) << joined(viewer->faults());
  while (std::chrono::steady_clock::now() - start < kHold) {
    // Checked once a second and not just at the end, so a failure tells when the transfer was
    // given up.
    ASSERT_EQ(camera_->sendSessionCount(), 1u) << "the transfer ended after "
        << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count() << " s";
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  const uint64_t sent = viewer->highestOffset();
  // The window's upper limit: 999 pieces of 1380 bytes are 1378620 bytes.
  EXPECT_LE(sent, 999u * 1380u) << "no more than the window without an acknowledgement";
  viewer->acknowledge();
  // Any offset beyond the one noted above proves that the acknowledgement moved the window on and
  // the held transfer resumed.
  EXPECT_TRUE(eventually([&] { return viewer->highestOffset() > sent; }, kWaitMs))
      << "nothing followed the acknowledgement; " << sent << " bytes had been sent";
  EXPECT_TRUE(viewer->faults().empty()) << joined(viewer->faults());
}

}  // namespace
