// The gateway link's neighbours, brought up by init: the P2P client that a
// connect or a login registers with the rendezvous server (stand-in on
// loopback), and the LAN endpoint that hands datagrams to the session
// store's device registry. Ports are ephemeral: tests run side by side.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/LinuxNetLinkPort.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/LinuxNetP2PSink.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"
#include "gateway/GatewayPeer.h"
#include "rendezvous/RendezvousServer.h"
#include "support/Eventually.h"
#include "support/FrameRecorder.h"
#include "support/TempDir.h"

using gatewaypeer::GatewayPeer;
using gatewaypeer::PeerFrame;
using testsupport::eventually;
using testsupport::FrameRecorder;

namespace {

const std::string kNeighbourToken = "00112233445566778899aabbccddeeff";

// Registration goes through the rendezvous stand-in's UDP round trips.
constexpr int kNeighbourWaitMs = 20000;

class LinkNeighboursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    abm::EventCustonListenerManager::getInstance()->resetForTest();
    AccountData::resetInstanceForTest();
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 60000;
    peer = std::make_unique<GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    RendezvousServer::Options ro;
    ro.bindAddress = "127.0.0.1";
    ro.port = 0;
    ro.lanDetect = false;  // a broadcast would leave loopback
    ASSERT_TRUE(rendezvous.start(ro));
    addrId = peer->assignAddrId();
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.defaultServerHost = "127.0.0.1";
      s.defaultServerIp = "127.0.0.1";
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->port();
      s.defaultServerPort = peer->port();
      s.ownAddrId = addrId;
      s.serverPublicKey = peer->publicKeyPem();
      s.devicePublicKey = "-----DEVICE PUBLIC KEY-----";
    });
    answerRelogins();
    options.reconnectPauseMs = 20;
    options.sendIdleSleepMs = 5;
    options.dataChannel.idleSleepMs = 20;
    options.dataChannel.receiveTimeoutMs = 100;
    options.dataChannel.sendLoopMs = 5;
    options.p2pServerPort = rendezvous.port();
    options.p2pBasePort = 0;
    options.lanPort = 0;
  }
  void TearDown() override {
    GatewayLinkPort::install(nullptr);
    port.reset();
    link.reset();
    rendezvous.stop();
    peer.reset();
  }
  void startLink() {
    link = std::make_unique<LinuxNetMgr>(options);
    port = std::make_unique<LinuxNetLinkPort>(link.get());
    GatewayLinkPort::install(port.get());
    link->init();
  }
  void signIn(int mode) {
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.token = kNeighbourToken;
      s.aesKey = hexStringToBytes(kNeighbourToken);
      s.sessionUserId = 42;
      s.userId = 42;
      s.mode = mode;
    });
  }
  void answerRelogins() {
    peer->setHandler(FRAME_CMD_USER_RELOGIN, [this](GatewayPeer& p, const PeerFrame& f) {
      ++relogins;
      Json::Value req = stringToJson(f.payload);
      std::string socketId = p.bindSession(f.connId, req["userId"].asInt(), kNeighbourToken);
      Json::Value rep;
      rep["status"] = 1;
      rep["socketId"] = socketId;
      rep["token"] = kNeighbourToken;
      rep["userId"] = 42;
      rep["mode"] = req["mode"];
      p.reply(f, jsonToString(rep));
    });
  }
  int gatewayConnection() {
    int id = 0;
    EXPECT_TRUE(eventually([&] {
      for (const auto& c : peer->connections()) {
        if (!c.dataChannel) id = c.id;
      }
      return id != 0;
    }, kNeighbourWaitMs));
    return id;
  }

  testsupport::TempDir state;
  std::unique_ptr<GatewayPeer> peer;
  RendezvousServer rendezvous;
  int addrId = 0;
  std::atomic<int> relogins{0};
  LinuxNetMgr::Options options;
  std::unique_ptr<LinuxNetMgr> link;
  std::unique_ptr<LinuxNetLinkPort> port;
};

TEST_F(LinkNeighboursTest, ALinkStartedWithoutInitHasNoNeighbours) {
  signIn(1);
  link = std::make_unique<LinuxNetMgr>(options);
  link->Start();
  ASSERT_TRUE(eventually([&] { return relogins.load() == 1 && link->isLoggedIn(); }, kNeighbourWaitMs));
  EXPECT_FALSE(link->hasP2PClient());
  EXPECT_EQ(link->lanBoundPort(), 0);
  EXPECT_FALSE(link->sendLanMessage(2, 3, 0xFD, "{}", "127.0.0.1"));
  EXPECT_FALSE(link->sendP2PFrame(1, std::string(20, 'x')));
}

TEST_F(LinkNeighboursTest, P2PClientRegistersAfterEveryReloginAndFollowsTheMode) {
  signIn(1);
  startLink();
  ASSERT_TRUE(eventually([&] {
    // A slow run may already have reconnected once on its own: count from here.
    return rendezvous.peerIdOf(addrId, 0) != 0 && relogins.load() >= 1 && link->isLoggedIn();
  }, kNeighbourWaitMs));
  EXPECT_TRUE(link->hasP2PClient());

  // A dropped link signs the client off; the reconnect's relogin brings it back.
  int answered = rendezvous.registrationsAnswered();
  int signOffs = rendezvous.signOffsSeen();
  int reloginsBefore = relogins.load();
  peer->dropConnection(gatewayConnection());
  ASSERT_TRUE(eventually([&] { return relogins.load() > reloginsBefore; }, kNeighbourWaitMs));
  EXPECT_TRUE(eventually([&] { return rendezvous.signOffsSeen() > signOffs; }, kNeighbourWaitMs));
  EXPECT_TRUE(eventually([&] { return rendezvous.registrationsAnswered() > answered; }, kNeighbourWaitMs));

  // Camera mode moves the client to the second port and registers it there.
  AccountData::getInstance()->setMode(2);
  EXPECT_TRUE(eventually([&] { return rendezvous.peerIdOf(addrId, 1) != 0; }, kNeighbourWaitMs));

  // Signed out: the client signs off and stays so.
  signOffs = rendezvous.signOffsSeen();
  AccountData::getInstance()->setMode(0);
  EXPECT_TRUE(eventually([&] { return rendezvous.signOffsSeen() > signOffs; }, kNeighbourWaitMs));
}

TEST_F(LinkNeighboursTest, NoAddressIdNoP2PClient) {
  SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 0; });
  startLink();
  ASSERT_TRUE(eventually([&] { return link->GetConnectState() == CONNECT_OK; }, kNeighbourWaitMs));
  link->setP2PIndex(1);  // nothing to tell
  link->stopP2P();
  EXPECT_FALSE(link->hasP2PClient());
  EXPECT_EQ(rendezvous.registrationsAnswered(), 0);
}

// A LAN camera's announcement, sent by Python from another loopback
// address (the link's own address is ignored as this PC's echo).
TEST_F(LinkNeighboursTest, LanAnnouncementReachesTheDeviceRegistry) {
  startLink();
  ASSERT_TRUE(eventually([&] { return link->GetConnectState() == CONNECT_OK && link->lanBoundPort() != 0; }, kNeighbourWaitMs));
  ASSERT_EQ(link->getLocalIp(), "127.0.0.1");
  std::string script =
      "import json,socket,struct,sys\n"
      "body=json.dumps({'name':'quillmarsh_camera','serial_number':'77','publickey':'',"
      "'association':True}).encode()\n"
      "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
      "s.bind(('127.0.0.2',0))\n"
      "s.sendto(struct.pack('>BBBBI',0xFF,0xFD,2,3,len(body))+body,('127.0.0.1',int(sys.argv[1])))\n";
  std::string path = state.path() + "/announce.py";
  testsupport::writeFile(path, script);
  ASSERT_EQ(testsupport::runCommand(testsupport::python3() + " " + path + " " + std::to_string(link->lanBoundPort())),
            0);
  ASSERT_TRUE(
      eventually([] { return !AccountData::getInstance()->getLanDeviceBySerial("77").address.empty(); }, kNeighbourWaitMs));
  LanDeviceInfo camera = AccountData::getInstance()->getLanDeviceBySerial("77");
  EXPECT_EQ(camera.address, "127.0.0.2");
  EXPECT_EQ(camera.kind, kLanDevicePcCamera);
}

// What the P2P client hands the link: a file message becomes an 86 on the
// bus, from the peer to this PC; the mode comes from the session record.
TEST_F(LinkNeighboursTest, P2PSinkPostsFileMessagesAndReadsTheMode) {
  signIn(2);
  SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 555; });
  LinuxNetMgr bare(options);
  LinuxNetP2PSink sink(&bare);
  EXPECT_EQ(sink.accountMode(), 2);
  FrameRecorder recorder;
  sink.onFileMessage(1234, std::string("file\0data", 9));
  abm::EventCustonListenerManager::getInstance()->updateData(0.1f);
  ASSERT_EQ(recorder.frames.size(), 1u);
  const EventCustonServerFrame& f = recorder.frames[0];
  EXPECT_EQ(f.getCmd(), 86);
  EXPECT_EQ(f.getType(), 1);
  EXPECT_EQ(f.getMode(), 0xFD);
  EXPECT_EQ(f.getSeq(), 1);
  EXPECT_EQ(f.getSender(), 1234);
  EXPECT_EQ(f.getTarget(), 555);
  EXPECT_EQ(f.getBody(), std::string("file\0data", 9));
}

}  // namespace
