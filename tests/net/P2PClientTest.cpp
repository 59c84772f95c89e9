#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "P2PFuzzClient.h"
#include "P2PTestSupport.h"
#include "UdpProbe.h"
#include "core/p2p/P2PClient.h"
#include "core/p2p/P2PReceiveSession.h"
#include "core/p2p/P2PStreamMessage.h"
#include "rendezvous/RendezvousServer.h"

using testsupport::eventually;

namespace {

const char* kHost = "127.0.0.1";

struct P2PLoopback : ::testing::Test {
  RendezvousServer server;
  RecordingSink cameraSink{2};
  RecordingSink viewerSink{1};

  void SetUp() override {
    RendezvousServer::Options o;
    o.bindAddress = kHost;
    o.port = 0;
    o.lanDetect = false;  // a broadcast would leave loopback
    ASSERT_TRUE(server.start(o));
  }
  std::unique_ptr<P2PClient> client(uint8_t index, uint32_t addrId, P2PClientSink* sink,
                                    const P2PClient::Timing* timing = nullptr) {
    auto c = std::make_unique<P2PClient>(kHost, server.port(), index, addrId, sink, 0, true, timing);
    EXPECT_TRUE(eventually([&] { return c->isRegistered(); })) << "registration " << addrId;
    return c;
  }
  // Viewer asks the server for the camera and waits for a direct path.
  void connect(P2PClient& viewer, P2PClient& camera) {
    ASSERT_TRUE(viewer.connectToPeer(camera.ownPeerId()));
    ASSERT_TRUE(eventually([&] { return viewer.getPeerState(camera.ownPeerId()) == 2; }))
        << "state " << viewer.getPeerState(camera.ownPeerId());
  }
  std::string stream(P2PClient& camera, size_t total) {
    std::string sent = streamLive(camera, viewerSink, total);
    EXPECT_GE(viewerSink.bytes, sent.size());
    return sent;
  }
  static std::string joined(const std::vector<std::string>& parts, size_t upTo) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out.substr(0, std::min(out.size(), upTo));
  }
};

}  // namespace

TEST_F(P2PLoopback, RegistersWithBothServerPortsAndLearnsItsId) {
  auto viewer = client(0, 0x0A0B0C0D, &viewerSink);
  EXPECT_EQ(viewer->ownPeerId(), server.peerIdOf(0x0A0B0C0D, 0));
  EXPECT_TRUE(viewer->isConeNat());
}

TEST(P2PClient, PacketsBeforeRegistrationCarryMinusOneAndOnlyTheServerMayAnswer) {
  UdpProbe fakeServer;
  UdpProbe stranger;
  P2PClient c(kHost, fakeServer.port(), 0, 42, nullptr, 0);
  std::vector<P2PPacket> got = fakeServer.receive(2000, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, P2PPacket::kRegister);
  EXPECT_EQ(got[0].sender, -1);
  EXPECT_EQ(got[0].readRegister().addrId, 42u);
  EXPECT_EQ(got[0].readRegister().localPort, c.localPort());

  // A stranger's answer reaches the socket ahead of the server's. The first
  // answer taken ends the registration and the client keeps that id, so
  // had the stranger's counted, the id and the first keep-alive would say 666.
  stranger.send(P2PPacket(2, 0, 666, P2PPacket::registerDonePayload(kHost, c.localPort(), true)), kHost,
                c.localPort());
  fakeServer.send(P2PPacket(2, 0, 555, P2PPacket::registerDonePayload(kHost, c.localPort(), true)), kHost,
                  c.localPort());
  ASSERT_TRUE(eventually([&] { return c.isRegistered(); }));
  EXPECT_EQ(c.ownPeerId(), 555) << "a register done from a stranger";
  std::vector<P2PPacket> after = fakeServer.receive(1000, 1);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0].type, P2PPacket::kKeepAlive);
  EXPECT_EQ(after[0].sender, 555);
}

// A registration answer that arrives after a sign-off must not count: the
// server has forgotten the client, and a client that believed it was still
// registered would never register again.
TEST(P2PClient, ARegistrationAnswerAfterASignOffIsIgnored) {
  UdpProbe fakeServer;
  P2PClient c(kHost, fakeServer.port(), 0, 42, nullptr, 0);
  ASSERT_EQ(fakeServer.receive(2000, 1).size(), 1u);  // the registration
  c.stop();
  std::vector<P2PPacket> signOff = fakeServer.receive(2000, 1);
  ASSERT_EQ(signOff.size(), 1u);
  EXPECT_EQ(signOff[0].type, P2PPacket::kSignOff);

  fakeServer.send(P2PPacket(2, 0, 555, P2PPacket::registerDonePayload(kHost, c.localPort(), true)), kHost,
                  c.localPort());
  // Handled in order behind the late answer: the server asks for a new
  // registration. A client that took the answer would have sent its
  // keep-alive first.
  fakeServer.send(P2PPacket(17, 0, 0, ""), kHost, c.localPort());
  std::vector<P2PPacket> seen;
  ASSERT_TRUE(eventually([&] {
    for (const P2PPacket& p : fakeServer.receive(50)) seen.push_back(p);
    for (const P2PPacket& p : seen) {
      if (p.type == P2PPacket::kRegister) return true;
    }
    return false;
  }, 20000));
  for (const P2PPacket& p : seen) EXPECT_NE(p.type, P2PPacket::kKeepAlive);
  EXPECT_FALSE(c.isRegistered());
}

TEST_F(P2PLoopback, NoConeNatMeansNoPunch) {
  server.stop();
  RendezvousServer symmetric;
  RendezvousServer::Options o;
  o.bindAddress = kHost;
  o.port = 0;
  o.cone = RendezvousServer::ConeMode::kSymmetric;
  ASSERT_TRUE(symmetric.start(o));
  P2PClient viewer(kHost, symmetric.port(), 0, 1, &viewerSink, 0);
  ASSERT_TRUE(eventually([&] { return viewer.isRegistered(); }));
  EXPECT_FALSE(viewer.isConeNat());
  EXPECT_FALSE(viewer.connectToPeer(1234));
  EXPECT_EQ(viewer.getPeerState(1234), -1);
}

TEST_F(P2PLoopback, UnknownCameraIsReportedUnavailable) {
  auto viewer = client(0, 1, &viewerSink);
  ASSERT_TRUE(viewer->connectToPeer(4242));
  // Generous: the answer crosses the loaded rendezvous thread.
  EXPECT_TRUE(eventually([&] { return viewer->getPeerState(4242) == -1; }, 20000));
}

TEST_F(P2PLoopback, LiveStreamIsDeliveredWholeAndInOrderBeyondOneWindow) {
  auto camera = client(1, 2, &cameraSink);
  auto viewer = client(0, 1, &viewerSink);
  connect(*viewer, *camera);
  viewer->sendRequest(camera->ownPeerId(), 1, 0x1234);
  ASSERT_TRUE(eventually([&] { return cameraSink.plays == 1; }));
  std::string sent = stream(*camera, 4 * 1380000);
  EXPECT_TRUE(joined(viewerSink.messages(), sent.size()) == sent) << "delivered bytes differ";

  viewer->sendStop(camera->ownPeerId(), 0x1234);
  EXPECT_TRUE(eventually([&] { return camera->sendSessionCount() == 0; }));
  EXPECT_TRUE(eventually([&] { return cameraSink.stops == 1; })) << "the last viewer left";
}

TEST_F(P2PLoopback, StrayLateAndSpoofedPacketsLeaveTheLiveSessionAlone) {
  auto camera = client(1, 2, &cameraSink);
  auto viewer = client(0, 1, &viewerSink);
  connect(*viewer, *camera);
  viewer->sendRequest(camera->ownPeerId(), 1, 1);
  viewer->sendRequest(camera->ownPeerId(), 1, 2);  // cookie 1 is now an old transfer
  ASSERT_TRUE(eventually([&] { return camera->findSendSession(P2PClient::sessionName(viewer->ownPeerId(), 2)) != nullptr; }));

  UdpProbe attacker;
  int32_t cam = camera->ownPeerId();
  int32_t view = viewer->ownPeerId();
  std::string junk(1380, 'j');
  // A piece of the old cookie, one of the live cookie from a foreign
  // address, a piece over 1380 bytes, an acknowledgement beyond what was
  // written, a stop for the live transfer, and server-only packets, all from
  // a host that is neither the camera nor the server.
  attacker.send(P2PPacket(145, cam, view, P2PPacket::dataPayload(1, 0, junk.data(), 1380)), kHost, viewer->localPort());
  attacker.send(P2PPacket(145, cam, view, P2PPacket::dataPayload(2, 0, junk.data(), 1380)), kHost, viewer->localPort());
  std::string big(1500, 'b');
  attacker.send(P2PPacket(145, cam, view, P2PPacket::dataPayload(2, 0, big.data(), big.size())), kHost, viewer->localPort());
  attacker.send(P2PPacket(146, view, cam, P2PPacket::ackPayload(2, 1380 * 900, 0)), kHost, camera->localPort());
  attacker.send(P2PPacket(147, view, cam, P2PPacket::cookiePayload(2)), kHost, camera->localPort());
  attacker.send(P2PPacket(149, view, cam, P2PPacket::cookiePayload(2)), kHost, camera->localPort());
  attacker.send(P2PPacket(2, 0, 9999, P2PPacket::registerDonePayload(kHost, 1, false)), kHost, viewer->localPort());
  attacker.send(P2PPacket(7, 0, 0, P2PPacket::addressPayload(kHost, attacker.port(), cam)), kHost, viewer->localPort());
  attacker.send(P2PPacket(16, 0, 0, P2PPacket::peerIdPayload(cam)), kHost, viewer->localPort());
  attacker.send(P2PPacket(144, 31337, cam, P2PPacket::requestPayload(1, 5)), kHost, camera->localPort());
  // The server's register-again reaches each client behind all of that
  // (nothing from the camera may come between: any packet of its own would
  // make the viewer forget a refusal it had wrongly taken). Once a client
  // has registered again, it has handled everything above.
  for (P2PClient* c : {viewer.get(), camera.get()}) {
    int answered = server.registrationsAnswered();
    ASSERT_TRUE(server.sendRegisterAgain(c->ownPeerId()));
    ASSERT_TRUE(eventually([&] { return server.registrationsAnswered() > answered && c->isRegistered(); }));
  }

  EXPECT_EQ(viewer->ownPeerId(), view);
  EXPECT_TRUE(viewer->isConeNat());
  EXPECT_EQ(viewer->getPeerState(cam), 2);
  EXPECT_TRUE(viewer->hasOpenReceiveSession());
  EXPECT_TRUE(camera->findSendSession(P2PClient::sessionName(view, 2)) != nullptr);
  // A request is taken from any peer (it may overtake the server's punch
  // request): a transfer of its own, beside the live one.
  EXPECT_TRUE(camera->findSendSession(P2PClient::sessionName(31337, 5)) != nullptr);
  std::string sent = stream(*camera, 200000);
  EXPECT_TRUE(joined(viewerSink.messages(), sent.size()) == sent);
}

TEST_F(P2PLoopback, RegistersAgainAfterSignOffRebindAndKeepsTheBindingAlive) {
  P2PClient::Timing fast;
  fast.keepAliveMs = 100;
  auto c = client(0, 9, &viewerSink, &fast);
  int before = server.keepAlivesSeen();
  EXPECT_TRUE(eventually([&] { return server.keepAlivesSeen() >= before + 3; }));

  c->stop();  // a gateway link close signs off
  EXPECT_FALSE(c->isRegistered());
  c->requestRegister();  // its relogin
  EXPECT_TRUE(eventually([&] { return c->isRegistered(); }));

  uint16_t oldPort = c->localPort();
  c->setIndex(1);  // camera mode: a new socket, registered from it
  EXPECT_TRUE(eventually([&] { return c->isRegistered() && c->localPort() != 0; }));
  EXPECT_NE(c->localPort(), oldPort);
  c->setIndex(1);
  EXPECT_TRUE(c->isRegistered()) << "the same index changes nothing";
}

// A relogin's register request from the link's receive thread may land in
// the middle of an index change on the UI thread. Sent from the old socket,
// its answer would be taken there, and the new socket, believing the client
// registered, would never register: the camera unreachable on its port.
TEST_F(P2PLoopback, AnIndexChangeRacingARegisterRequestEndsRegisteredFromTheNewSocket) {
  const uint32_t addrId = 11;
  auto c = client(0, addrId, &viewerSink);
  for (int round = 1; round <= 40; ++round) {
    const uint8_t next = static_cast<uint8_t>(round % 2);
    std::atomic<bool> changed{false};
    std::thread relogins([&] {
      while (!changed) c->requestRegister();
    });
    c->setIndex(next);
    changed = true;
    relogins.join();
    ASSERT_TRUE(eventually([&] {
      uint16_t port = c->localPort();
      return c->isRegistered() && port != 0 && server.lastRegisteredPortOf(addrId, next) == port;
    })) << "round " << round << ": registered " << c->isRegistered() << " from " << c->localPort()
        << ", the server last heard of " << server.lastRegisteredPortOf(addrId, next);
  }
}

TEST_F(P2PLoopback, RegisterAgainIsHonouredOnlyWhenNotPending) {
  auto c = client(0, 10, &viewerSink);
  int answered = server.registrationsAnswered();
  ASSERT_TRUE(server.sendRegisterAgain(c->ownPeerId()));
  EXPECT_TRUE(eventually([&] { return server.registrationsAnswered() > answered; }));
  EXPECT_TRUE(eventually([&] { return c->isRegistered(); }));
}

TEST_F(P2PLoopback, AtMostFourTransfersRunAtOnce) {
  auto camera = client(1, 2, &cameraSink);
  auto viewer = client(0, 1, &viewerSink);
  connect(*viewer, *camera);
  for (uint32_t cookie = 1; cookie <= 4; ++cookie) viewer->sendRequest(camera->ownPeerId(), 2, cookie);
  ASSERT_TRUE(eventually([&] { return camera->sendSessionCount() == 4; }, 20000));
  viewer->sendRequest(camera->ownPeerId(), 2, 5);
  // The stop travels behind the fifth request on the same path: once it has
  // ended transfer 1, the fifth has been seen and ignored.
  viewer->sendStop(camera->ownPeerId(), 1);
  ASSERT_TRUE(eventually([&] { return camera->sendSessionCount() == 3; }, 20000));
  EXPECT_TRUE(camera->findSendSession(P2PClient::sessionName(viewer->ownPeerId(), 5)) == nullptr);
  for (uint32_t cookie = 2; cookie <= 4; ++cookie) {
    EXPECT_TRUE(camera->findSendSession(P2PClient::sessionName(viewer->ownPeerId(), cookie)) != nullptr) << cookie;
  }
}

// A camera takes a viewer's request that overtook the server's punch
// request (the viewer does not send it again) and sends to its source. The
// transfer has no time-out: a viewer that never answers keeps it through an
// hour of the client's timers, until the server reports that viewer gone.
TEST(P2PClient, ARequestBeforeThePunchIsTakenAndOnlyTheServerEndsASilentTransfer) {
  UdpProbe fakeServer;
  UdpProbe viewer;
  RecordingSink cameraSink{2};
  std::atomic<int64_t> clock{1'000'000};
  P2PClient::Timing steps;
  steps.clockMs = [&clock] { return clock.load(); };
  P2PClient camera(kHost, fakeServer.port(), 1, 42, &cameraSink, 0, true, &steps);
  ASSERT_FALSE(fakeServer.receive(2000, 1).empty());  // its registration
  fakeServer.send(P2PPacket(2, 0, 555, P2PPacket::registerDonePayload(kHost, camera.localPort(), true)), kHost,
                  camera.localPort());
  ASSERT_TRUE(eventually([&] { return camera.isRegistered(); }));
  std::vector<P2PPacket> first = fakeServer.receive(2000, 1);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first[0].type, P2PPacket::kKeepAlive) << "sent with the registration's answer";

  constexpr int32_t kViewer = 31;
  viewer.send(P2PPacket(P2PPacket::kRequest, kViewer, -1, P2PPacket::requestPayload(1, 9)), kHost, camera.localPort());
  ASSERT_TRUE(eventually([&] { return camera.sendSessionCount() == 1 && cameraSink.plays.load() == 1; }));
  EXPECT_EQ(camera.getPeerState(kViewer), 1) << "the request's source is the viewer's address";
  ASSERT_TRUE(camera.sendToSession(1, P2PStreamMessage::live(1, 5, std::string(1371, 'h'))));
  std::vector<P2PPacket> data = viewer.receive(2000, 1);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].type, P2PPacket::kData);

  // An hour passes with nothing heard from the viewer, far beyond the 30 s
  // after which silent transfers once expired. The keep-alive, due only once
  // the clock has moved, shows that a tick saw the new time; the second one
  // that the whole of that tick has run.
  for (int round = 0; round < 2; ++round) {
    clock += round == 0 ? 3600 * 1000 : P2PClient::kKeepAliveMs;
    std::vector<P2PPacket> tick = fakeServer.receive(5000, 1);
    ASSERT_EQ(tick.size(), 1u) << "round " << round;
    ASSERT_EQ(tick[0].type, P2PPacket::kKeepAlive);
  }
  EXPECT_EQ(camera.sendSessionCount(), 1u);
  ASSERT_TRUE(camera.sendToSession(1, P2PStreamMessage::live(3, 5, std::string(1371, 'c'))));
  EXPECT_EQ(viewer.receive(2000, 1).size(), 1u);

  // A report of the viewer from anyone but the server changes nothing.
  viewer.send(P2PPacket(P2PPacket::kPeerUnavailable, 0, 0, P2PPacket::peerIdPayload(kViewer)), kHost,
              camera.localPort());
  fakeServer.send(P2PPacket(P2PPacket::kPeerUnavailable, 0, 0, P2PPacket::peerIdPayload(kViewer + 1)), kHost,
                  camera.localPort());
  // Handled behind them (loopback keeps the order): an acknowledgement that
  // asks for the first piece again, which only a live transfer resends.
  viewer.send(P2PPacket(P2PPacket::kAck, kViewer, -1, P2PPacket::ackPayload(9, 0, 1)), kHost, camera.localPort());
  std::vector<P2PPacket> resent = viewer.receive(2000, 1);
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(resent[0].readOffset(), 0u);
  EXPECT_EQ(camera.sendSessionCount(), 1u);
  fakeServer.send(P2PPacket(P2PPacket::kPeerUnavailable, 0, 0, P2PPacket::peerIdPayload(kViewer)), kHost,
                  camera.localPort());
  EXPECT_TRUE(eventually([&] { return camera.sendSessionCount() == 0; }));
  EXPECT_EQ(camera.getPeerState(kViewer), -1);
}

namespace {

// A camera's peer client without its receive thread: requests and
// acknowledgements come from the test, and its clock moves only when the
// test moves it. Viewer n sends from 127.0.0.2, port 5000 + n.
struct SilentViewers : ::testing::Test {
  static constexpr int64_t kSecond = 1000;
  std::atomic<int64_t> clock{1'000'000};
  RecordingSink sink{2};
  std::unique_ptr<P2PClient> camera;

  void SetUp() override {
    P2PClient::Timing steps;
    steps.clockMs = [this] { return clock.load(); };
    camera = std::make_unique<P2PClient>(kHost, 9000, 1, 42, &sink, 0, false, &steps);
    ASSERT_TRUE(camera->openSocket());
  }
  void from(int32_t viewer, const P2PPacket& p) { camera->onPacket(p.encode(), "127.0.0.2", 5000 + viewer); }
  void request(int32_t viewer) {
    from(viewer, P2PPacket(P2PPacket::kRequest, viewer, -1, P2PPacket::requestPayload(1, 100 + viewer)));
  }
  void acknowledge(int32_t viewer, uint32_t offset) {
    from(viewer, P2PPacket(P2PPacket::kAck, viewer, -1, P2PPacket::ackPayload(100 + viewer, offset, 0)));
  }
  bool has(int32_t viewer) {
    return camera->findSendSession(P2PClient::sessionName(viewer, 100 + viewer)) != nullptr;
  }
  bool full(int32_t viewer) {
    auto session = camera->findSendSession(P2PClient::sessionName(viewer, 100 + viewer));
    return session && session->isFull();
  }
  // A stream header and more than a window of pieces: every live transfer
  // that started with it sends 999 pieces and waits for an acknowledgement.
  void fillWindows() {
    camera->sendToSession(1, P2PStreamMessage::live(1, 5, std::string(1371, 'h')));
    for (int i = 0; i < 1000; ++i) camera->sendToSession(1, P2PStreamMessage::live(3, 5, std::string(1371, 'd')));
  }
};

}  // namespace

// Four viewers vanish without a stop (no server tells a camera): once their
// windows have been full and unacknowledged for over a minute, each new
// viewer takes the place of the one silent longest, and only then. An
// acknowledgement, also one that confirms little, shows a viewer is there;
// an open window sends, so it is never taken.
TEST_F(SilentViewers, ANewViewerTakesThePlaceOfTheTransferFullAndUnacknowledgedLongest) {
  for (int32_t v = 1; v <= 4; ++v) request(v);
  fillWindows();
  for (int32_t v = 1; v <= 4; ++v) ASSERT_TRUE(full(v)) << v;
  const int64_t filled = clock;
  clock = filled + 10 * kSecond;
  acknowledge(2, 1380);
  ASSERT_TRUE(full(2)) << "ten pieces must be free before the window opens";
  clock = filled + 20 * kSecond;
  acknowledge(3, 13800);
  ASSERT_FALSE(full(3));
  clock = filled + 30 * kSecond;
  acknowledge(4, 1380);

  struct Step {
    int64_t at;
    int32_t newcomer;
    int32_t ended;  // 0: the request is ignored
  };
  const Step steps[] = {
      {59 * kSecond, 5, 0},                    // viewer 1 silent 59 s: not yet
      {P2PClient::kSilentFullWindowMs, 5, 0},  // exactly the limit: not yet
      {75 * kSecond, 5, 1},                    // 1 silent 75 s, 2 silent 65 s: the longest goes
      {75 * kSecond, 6, 2},                    // then 2
      {75 * kSecond, 7, 0},                    // 4 silent 45 s, 3 open, 5 and 6 new
      {91 * kSecond, 7, 4},                    // 4 silent 61 s
  };
  std::set<int32_t> running = {1, 2, 3, 4};
  for (const Step& step : steps) {
    clock = filled + step.at;
    request(step.newcomer);
    if (step.ended != 0) {
      running.erase(step.ended);
      running.insert(step.newcomer);
    }
    EXPECT_EQ(camera->sendSessionCount(), 4u) << step.at;
    for (int32_t v = 1; v <= 7; ++v) {
      EXPECT_EQ(has(v), running.count(v) != 0) << "viewer " << v << " at " << step.at << " ms";
    }
  }
}

// A receiver may never acknowledge (the wire does not oblige it to): its
// transfer, window full from the start, stays for as long as no request
// needs its place.
TEST_F(SilentViewers, AViewerThatNeverAcknowledgesKeepsItsStreamWhileAPlaceIsFree) {
  request(1);
  fillWindows();
  ASSERT_TRUE(full(1));
  for (int32_t v = 2; v <= 4; ++v) {
    clock += 24 * 3600 * kSecond;
    request(v);
    EXPECT_TRUE(has(v)) << v;
    EXPECT_TRUE(has(1)) << "a free place was taken, not viewer 1's, by viewer " << v;
  }
  request(5);
  EXPECT_TRUE(has(5));
  EXPECT_FALSE(has(1));
  EXPECT_EQ(camera->sendSessionCount(), 4u);
}

TEST_F(P2PLoopback, FileTransferCompletesWithItsShortTail) {
  auto camera = client(1, 2, &cameraSink);
  auto viewer = client(0, 1, &viewerSink);
  connect(*viewer, *camera);
  viewer->sendRequest(camera->ownPeerId(), 5, 77);
  ASSERT_TRUE(eventually([&] { return camera->sendSessionCount() == 1; }));
  std::string data(100000, 'f');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(camera->sendToSession(5, P2PStreamMessage::file(data)));
  camera->finishSendSessions(5);
  ASSERT_TRUE(eventually([&] { return viewerSink.bytes >= data.size(); }));
  EXPECT_TRUE(viewerSink.messages().at(0) == data);
  EXPECT_TRUE(eventually([&] { return !viewer->hasOpenReceiveSession(); })) << "the short piece ends it";
}

// The packet fuzz target's client takes a camera's data into reassembly:
// pieces out of order become whole live and file messages again.
TEST(P2PFuzzClient, DataFromTheCameraIsReassembledIntoMessages) {
  const std::string cipher(1392, '\x5a');
  const uint32_t piece = P2PReceiveSession::kPieceSize;
  for (uint32_t kind : {1u, 2u}) {
    p2pfuzz::Sink sink;
    std::unique_ptr<P2PClient> client = p2pfuzz::makeClient(&sink);
    client->sendRequest(p2pfuzz::kPeer, kind, 7);
    ASSERT_TRUE(client->hasOpenReceiveSession()) << kind;
    std::string stream = kind == 1 ? P2PStreamMessage::chunk(5, cipher) + P2PStreamMessage::chunk(5, cipher)
                                   : P2PStreamMessage::file(cipher) + P2PStreamMessage::file(cipher);
    ASSERT_GT(stream.size(), 2 * piece);
    for (uint32_t offset : {piece, 2 * piece, 0u}) {
      std::string bytes = stream.substr(offset, piece);
      client->onPacket(P2PPacket(P2PPacket::kData, p2pfuzz::kPeer, p2pfuzz::kSelf,
                                 P2PPacket::dataPayload(7, offset, bytes.data(), bytes.size()))
                           .encode(),
                       p2pfuzz::kCamera, p2pfuzz::kCameraPort);
    }
    EXPECT_EQ(sink.messages, 2u) << kind;
  }
}
