// Hole punching and transfers between emulated hosts: each client behind its
// own NAT router, the rendezvous stand-in on a public host.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "NetLab.h"
#include "P2PTestSupport.h"
#include "PathOrderWatch.h"
#include "core/p2p/P2PClient.h"
#include "rendezvous/RendezvousServer.h"

using testsupport::eventually;

namespace {

const char* kServerIp = "198.18.0.254";

// A test lays out the network, starts the server in it, then the clients, and only then connects
// and requests a stream. Each step relies on the one before: clients register as soon as they are
// constructed, so the server must already be listening.
class P2PAcrossNats : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs, with lab left null.
  void SetUp() override {
    std::string why;
    if (!NetLab::available(&why)) GTEST_SKIP() << why;
    lab = std::make_unique<NetLab>();
  }
  // The order matters: both clients go while the server and the network still exist, the server
  // stops inside its own host, and the lab goes last. lab is null when SetUp skipped.
  void TearDown() override {
    viewer.reset();
    camera.reset();
    if (lab) lab->runIn("pub", [&] { server.stop(); });
    lab.reset();
  }

  // pub: the Internet (a bridge) with the server; natv/natc: the routers of
  // the viewer's and the camera's homes.
  void buildInternet(bool viewerCone, bool cameraCone) {
    for (const char* h : {"pub", "natv", "natc", "viewer", "camera"}) ASSERT_TRUE(lab->addHost(h)) << h;
    ASSERT_TRUE(lab->bridge("pub", "wan", std::string(kServerIp) + "/24"));
    // The router's end gets the address; the far end, pv, gets none because it becomes a port of
    // the wan bridge, which holds the server's address. The link must exist before attach can name
    // it.
    ASSERT_TRUE(lab->link("natv", "wan0", "198.18.0.1/24", "pub", "pv", ""));
    ASSERT_TRUE(lab->link("natc", "wan0", "198.18.0.2/24", "pub", "pc", ""));
    ASSERT_TRUE(lab->attach("pub", "pv", "wan") && lab->attach("pub", "pc", "wan"));
    ASSERT_TRUE(lab->link("viewer", "eth0", "10.0.1.2/24", "natv", "lan0", "10.0.1.1/24"));
    ASSERT_TRUE(lab->link("camera", "eth0", "10.0.2.2/24", "natc", "lan0", "10.0.2.1/24"));
    ASSERT_TRUE(lab->defaultRoute("viewer", "10.0.1.1") && lab->defaultRoute("camera", "10.0.2.1"));
    // The port range covers both modes of client: 41527 for the viewer and 41528 for the camera.
    ASSERT_TRUE(lab->nat("natv", "wan0", viewerCone, "10.0.1.2", "41527-41528"));
    ASSERT_TRUE(lab->nat("natc", "wan0", cameraCone, "10.0.2.2", "41527-41528"));
    startServer(true);
  }
  void startServer(bool lanDetect) {
    bool started = false;
    RendezvousServer::Options o;
    o.lanDetect = lanDetect;
    // Two results are checked: runIn tells whether the code ran in the host, started whether the
    // server came up there.
    ASSERT_TRUE(lab->runIn("pub", [&] { started = server.start(o); }));
    ASSERT_TRUE(started) << "rendezvous stand-in on 9000/9001";
  }
  // Each client is built inside its host because a socket stays in the network namespace it was
  // created in; later calls can then come from the test's own thread. The third argument picks the
  // mode, 1 for the camera and 0 for the viewer.
  void startClients() {
    ASSERT_TRUE(lab->runIn("camera", [&] {
      camera = std::make_unique<P2PClient>(kServerIp, 9000, 1, 2, &cameraSink);
    }));
    ASSERT_TRUE(lab->runIn("viewer", [&] {
      viewer = std::make_unique<P2PClient>(kServerIp, 9000, 0, 1, &viewerSink);
    }));
    ASSERT_TRUE(eventually([&] { return camera->isRegistered() && viewer->isRegistered(); }));
  }
  // A true result from connectToPeer only means the attempt began; state 2 is what shows the peer
  // was reached, so it is polled for.
  void punch() {
    ASSERT_TRUE(viewer->connectToPeer(camera->ownPeerId()));
    ASSERT_TRUE(eventually([&] { return viewer->getPeerState(camera->ownPeerId()) == 2; }))
        << "state " << viewer->getPeerState(camera->ownPeerId());
  }
  // Returns the camera's sending side of the stream, found under a name made from the viewer's id
  // and the cookie. The result is null if no session turned up in time, since EXPECT does not end
  // the function.
  std::shared_ptr<P2PSendSession> requestLive(uint32_t cookie) {
    viewer->sendRequest(camera->ownPeerId(), 1, cookie);
    std::string name = P2PClient::sessionName(viewer->ownPeerId(), cookie);
    EXPECT_TRUE(eventually([&] { return camera->findSendSession(name) != nullptr; }));
    return camera->findSendSession(name);
  }

  std::unique_ptr<NetLab> lab;
  RendezvousServer server;
  // The sinks are declared before the clients that hold pointers to them, so they are destroyed
  // after them.
  RecordingSink cameraSink{2};
  RecordingSink viewerSink{1};
  std::unique_ptr<P2PClient> camera;
  std::unique_ptr<P2PClient> viewer;
};

}  // namespace

TEST_F(P2PAcrossNats, ConeNatsPunchAndTheStreamFlowsDirectly) {
  buildInternet(true, true);
  startClients();
  EXPECT_EQ(camera->localPort(), 41528) << "camera mode binds 41527 + 1";
  EXPECT_EQ(viewer->localPort(), 41527);
  EXPECT_TRUE(viewer->isConeNat());
  punch();
  EXPECT_EQ(viewer->getPeer(camera->ownPeerId()).address, "198.18.0.2");
  auto session = requestLive(0xC0FFEE);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->address(), "198.18.0.1") << "the viewer's public address, not the server";
  std::string sent = streamLive(*camera, viewerSink, 3 * 1000 * 1000);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of stream.
  EXPECT_TRUE(joinedMessages(viewerSink.messages()) == sent);
}

TEST_F(P2PAcrossNats, SymmetricNatMakesTheViewerUseTheRelay) {
  buildInternet(false, true);
  startClients();
  EXPECT_FALSE(viewer->isConeNat());
  // The refusal comes straight from the call, so nothing is polled, and one symmetric side is
  // enough: the camera's router is still a cone here.
  EXPECT_FALSE(viewer->connectToPeer(camera->ownPeerId()));
  EXPECT_EQ(viewer->getPeerState(camera->ownPeerId()), -1);
}

// 50 MB of live-like messages across both NATs with loss and reordering on
// the way: all of it arrives once, in order, repaired by the viewer's
// acknowledgements.
TEST_F(P2PAcrossNats, LossyReorderingPathStillDeliversEverythingInOrder) {
  buildInternet(true, true);
  startClients();
  punch();
  // The request goes out once (the screen falls back to the relay when it
  // is lost); loss and reordering start with the stream.
  auto session = requestLive(7);
  ASSERT_TRUE(session);
  std::string why;
  if (!lab->reorderOn("natv", "lan0", 5, &why)) GTEST_SKIP() << why;
  // A packet crossing both routers gets through with 0.97 x 0.97, about 94%.
  ASSERT_TRUE(lab->forwardLoss("natv", 3) && lab->forwardLoss("natc", 3));
  PathOrderWatch watch;
  // Watches at the viewer's own interface, behind the router that reorders, and has to be running
  // before the first piece is sent.
  ASSERT_TRUE(watch.start(*lab, "viewer", "eth0", 41527, &why)) << why;

  const size_t total = 50u * 1000 * 1000;
  std::string sent = streamLive(*camera, viewerSink, total, 20000, 120000);
  watch.stop();
  // Guards the comparisons below, which a stream cut short at the sender would also pass.
  ASSERT_GE(sent.size(), total);
  EXPECT_EQ(viewerSink.bytes.load(), sent.size()) << "delivered once";
  EXPECT_TRUE(joinedMessages(viewerSink.messages()) == sent) << "in order, unchanged";
  EXPECT_GT(session->resentPieces(), 0u) << "lost pieces were resent";
  EXPECT_TRUE(watch.numbered()) << "the router did not number its packets";
  // How many held-back packets are overtaken depends on how fast the
  // camera sends (a slow, instrumented build sends more sparsely); a few
  // dozen show the path did reorder.
  EXPECT_GT(watch.overtaken(), 20u)
      << "of " << watch.packets() << " packets, reordered on the way";
  std::cout << "[ lossy path ] 3% loss per router, 5% held back towards the viewer: "
            << watch.overtaken() << " of " << watch.packets() << " packets arrived overtaken, "
            << lab->heldBackPackets("natv", "lan0") << " held back, " << session->resentPieces()
            << " pieces resent" << std::endl;
}

TEST_F(P2PAcrossNats, SharedLanFindsTheCameraByBroadcast) {
  // One home: both PCs on one switch behind one router.
  for (const char* h : {"pub", "nat", "viewer", "camera"}) ASSERT_TRUE(lab->addHost(h)) << h;
  // With a single router no bridge is needed on the public side: the server's address sits
  // directly on pub's end of the link.
  ASSERT_TRUE(lab->link("nat", "wan0", "198.18.0.1/24", "pub", "wan", std::string(kServerIp) + "/24"));
  ASSERT_TRUE(lab->bridge("nat", "br0", "10.0.3.1/24"));
  ASSERT_TRUE(lab->link("viewer", "eth0", "10.0.3.2/24", "nat", "v0", ""));
  ASSERT_TRUE(lab->link("camera", "eth0", "10.0.3.3/24", "nat", "c0", ""));
  // Joining both ports to br0 puts the two PCs in one broadcast domain, which a broadcast search
  // depends on.
  ASSERT_TRUE(lab->attach("nat", "v0", "br0") && lab->attach("nat", "c0", "br0"));
  ASSERT_TRUE(lab->defaultRoute("viewer", "10.0.3.1") && lab->defaultRoute("camera", "10.0.3.1"));
  ASSERT_TRUE(lab->nat("nat", "wan0", true));
  startServer(true);
  startClients();
  ASSERT_TRUE(viewer->connectToPeer(camera->ownPeerId()));
  EXPECT_TRUE(eventually([&] { return viewer->getPeer(camera->ownPeerId()).address == "10.0.3.3"; }))
      << "recorded: " << viewer->getPeer(camera->ownPeerId()).address;
  // The port the camera itself bound, with no router in between to change it.
  EXPECT_EQ(viewer->getPeer(camera->ownPeerId()).port, 41528);
  requestLive(9);
  std::string sent = streamLive(*camera, viewerSink, 500000);
  EXPECT_TRUE(joinedMessages(viewerSink.messages()) == sent);
}
