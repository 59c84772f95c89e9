// The gateway link and its data channel against the stand-in gateway on
// loopback. Time is driven by hand: update() ticks stand in for the UI
// thread's 0.1 s job, so no test waits for the real 15 s or 20 s.
#include <atomic>
#include <chrono>
#include <future>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/FrameBodyHeader.h"
#include "core/link/GatewayFrame.h"
#include "core/link/LinuxNetConnect.h"
#include "core/link/LinuxNetMgr.h"
#include "core/link/ReceiveDropLog.h"
#include "core/link/SessionState.h"
#include "gateway/GatewayPeer.h"
#include "support/Eventually.h"
#include "support/FrameRecorder.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using gatewaypeer::ConnInfo;
using gatewaypeer::GatewayPeer;
using gatewaypeer::PeerFrame;
using testsupport::eventually;
using testsupport::FrameRecorder;

namespace {

constexpr int kLinkWaitMs = 5000;
const std::string kToken = "00112233445566778899aabbccddeeff";

// Called on network threads, read by the test: everything under its mutex.
class FakePlayView : public IPlayView {
 public:
  using Media = std::vector<std::pair<std::string, bool>>;
  int getPlayCameraId() const override { return 7; }
  void onStreamData(const std::string& data, bool unit) override {
    std::lock_guard<std::mutex> guard(mutex_);
    stream_.push_back({data, unit});
  }
  void onP2PStreamHeader(const std::string& header) override {
    std::lock_guard<std::mutex> guard(mutex_);
    headers_.push_back(header);
  }
  void onP2PStreamData(const std::string& data, bool unit) override {
    std::lock_guard<std::mutex> guard(mutex_);
    p2p_.push_back({data, unit});
  }
  Media stream() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stream_;
  }
  Media p2p() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return p2p_;
  }
  std::vector<std::string> headers() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return headers_;
  }

 private:
  mutable std::mutex mutex_;
  Media stream_, p2p_;
  std::vector<std::string> headers_;
};

std::string packet(uint8_t kind, uint32_t camera, const std::string& rest) {
  std::string out(1, static_cast<char>(kind));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(camera >> shift));
  return out + rest;
}

class GatewayLink : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionState::getInstance()->reset();
    bus->resetForTest();
    gatewaypeer::PeerOptions po;
    po.stateDir = state.path();
    po.heartbeatMs = 60000;
    peer = std::make_unique<GatewayPeer>(po);
    ASSERT_TRUE(peer->start());
    addrId = peer->assignAddrId();
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.serverHost = "127.0.0.1";
      s.serverPort = peer->port();
      s.defaultServerPort = peer->port();
      s.ownAddrId = addrId;
      s.serverPublicKey = peer->publicKeyPem();
      s.devicePublicKey = "-----DEVICE PUBLIC KEY-----";
    });
    options.reconnectPauseMs = 20;
    options.sendIdleSleepMs = 5;
    options.uploadAckPollMs = 20;
    options.dataChannel.idleSleepMs = 20;
    options.dataChannel.receiveTimeoutMs = 100;
    options.dataChannel.sendLoopMs = 5;
  }
  void TearDown() override {
    link.reset();
    peer.reset();
  }
  void startLink() {
    link = std::make_unique<LinuxNetMgr>(options);
    link->Start();
  }
  void signIn(int mode) {
    SessionState::getInstance()->update([&](SessionSnapshot& s) {
      s.token = kToken;
      s.aesKey = hexStringToBytes(kToken);
      s.sessionUserId = 42;
      s.userId = 42;
      s.mode = mode;
    });
  }
  // Answers relogins as the server would once the session binding works.
  void answerRelogins() {
    peer->setHandler(FRAME_CMD_USER_RELOGIN, [](GatewayPeer& p, const PeerFrame& f) {
      Json::Value req = stringToJson(f.payload);
      if (req["token"].asString() != kToken) return p.reply(f, "{\"status\":0,\"code\":102}");
      std::string socketId = p.bindSession(f.connId, req["userId"].asInt(), kToken);
      Json::Value rep;
      rep["status"] = 1;
      rep["socketId"] = socketId;
      rep["token"] = kToken;
      rep["userId"] = 42;
      rep["mode"] = req["mode"];
      p.reply(f, jsonToString(rep));
    });
  }
  std::vector<ConnInfo> gatewayConns() {
    std::vector<ConnInfo> out;
    for (const ConnInfo& c : peer->connections()) {
      if (!c.dataChannel) out.push_back(c);
    }
    return out;
  }
  int waitGatewayConn() {
    std::vector<ConnInfo> conns;
    EXPECT_TRUE(eventually([&] {
      conns = gatewayConns();
      return link->GetConnectState() == CONNECT_OK && conns.size() == 1;
    }));
    return conns.empty() ? -1 : conns[0].id;
  }
  // The UI thread's 0.1 s job for the given time.
  void tick(float seconds) {
    for (float t = 0; t < seconds - 0.001f; t += 0.1f) {
      link->update(0.1f);
      bus->updateData(0.1f);
    }
  }
  void tickUntil(const std::function<bool()>& condition) {
    ASSERT_TRUE(eventually([&] {
      bus->updateData(0.1f);
      return condition();
    }));
  }
  // A frame through the send queue, once the stand-in has it. The send
  // thread writes in order and the stand-in reads in order, so whatever the
  // link wrote before it (a heartbeat, a relogin, an upload) is there too.
  void sendMarker() {
    size_t from = peer->receivedCount();
    ASSERT_TRUE(link->sendFrame(3, 0, "{\"marker\":1}", 0xFD, -1));
    ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 3; }, kLinkWaitMs, nullptr, from));
  }
  // A frame written straight to the socket, past the send queue: unlike a
  // queued one it leaves the heartbeat interval running. Returns once the
  // stand-in has it, and with it whatever the link wrote before.
  void writeMarker() {
    std::string frame;
    ASSERT_TRUE(GatewayFrame::wrap(GatewayFrame::kModePlain,
                                   FrameBodyHeader::buildBody(0, addrId, -1, 3, 0, "{\"raw\":1}"), &frame));
    size_t from = peer->receivedCount();
    ASSERT_TRUE(link->SendRaw(frame.data(), frame.size()));
    ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 3; }, kLinkWaitMs, nullptr, from));
  }
  // The server pushes a frame on the connection and the screens get it.
  // The link's other threads run on meanwhile; what they must not do in
  // that time shows in the stand-in's record behind a later marker.
  void receivePush(int connId) {
    FrameRecorder rec;
    peer->pushFrame(connId, 64, 0, "{\"type\":\"camera add\"}", -1);
    tickUntil([&] { return !rec.frames.empty(); });
  }
  size_t framesSince(size_t from, uint8_t cmd, int connId = 0) {
    std::vector<PeerFrame> all = peer->received();
    size_t n = 0;
    for (size_t i = from; i < all.size(); ++i) n += all[i].cmd == cmd && (connId == 0 || all[i].connId == connId);
    return n;
  }

  abm::EventCustonListenerManager* bus = abm::EventCustonListenerManager::getInstance();
  testsupport::TempDir state;
  std::unique_ptr<GatewayPeer> peer;
  std::unique_ptr<LinuxNetMgr> link;
  LinuxNetMgr::Options options;
  int addrId = 0;
};

}  // namespace

TEST_F(GatewayLink, ConnectsAndSendsUnderItsRules) {
  startLink();
  waitGatewayConn();
  EXPECT_TRUE(link->sendFrame(3, 0, "{\"addrId\":0}", 0xFD, -1));
  PeerFrame got;
  ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 3; }, kLinkWaitMs, &got));
  EXPECT_EQ(got.seq, 0u);  // the process's first frame
  EXPECT_EQ(got.sender, addrId);
  EXPECT_EQ(got.target, -1);
  EXPECT_EQ(got.payload, "{\"addrId\":0}");
  EXPECT_FALSE(link->getLocalIp().empty());

  // RSA before the server key is known, AES without a session key: refused.
  SessionState::getInstance()->update([](SessionSnapshot& s) {
    s.serverPublicKey.clear();
    s.aesKey.clear();
  });
  EXPECT_FALSE(link->sendFrame(17, 0, "{}", 0xFF, -1));
  EXPECT_FALSE(link->sendFrame(49, 0, "{}", 0xFE, -1));
  // Data-channel commands without a data channel.
  EXPECT_FALSE(link->sendFrame(84, 0, "x", 0xFD, 9));
  EXPECT_FALSE(link->sendFrame(91, 0, "{}", 0xFF, -1));
  // Without an address id only command 2 goes out.
  SessionState::getInstance()->update([](SessionSnapshot& s) { s.ownAddrId = 0; });
  EXPECT_FALSE(link->sendFrame(8, 0, "{}", 0xFD, -1));
  EXPECT_TRUE(link->sendFrame(2, 0, "{}", 0xFD, -1));
  ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 2; }, kLinkWaitMs, &got));
  EXPECT_EQ(got.sender, 0);
  EXPECT_EQ(got.seq, 3u);  // the refused AES and RSA frames used up their numbers
}

TEST_F(GatewayLink, AesFramesBothWays) {
  signIn(1);
  peer->setHandler(49, [](GatewayPeer& p, const PeerFrame& f) { p.reply(f, "{\"status\":1}"); });
  startLink();
  int id = waitGatewayConn();
  peer->setSessionKey(id, hexStringToBytes(kToken));
  FrameRecorder rec;
  ASSERT_TRUE(link->sendFrame(49, 0, "{}", 0xFE, -1));
  PeerFrame got;
  ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 49; }, kLinkWaitMs, &got));
  EXPECT_EQ(got.mode, 0xFE);
  tickUntil([&] { return !rec.frames.empty(); });
  EXPECT_EQ(rec.frames[0].getMode(), 0xFE);
  EXPECT_EQ(rec.frames[0].getBody(), "{\"status\":1}");
  EXPECT_EQ(rec.frames[0].getType(), 1);
  EXPECT_EQ(peer->stats().rejected, 0u);
}

TEST_F(GatewayLink, HeartbeatAfterThreeIdleSeconds) {
  startLink();
  int id = waitGatewayConn();
  auto heartbeats = [&] {
    for (const ConnInfo& c : peer->connections()) {
      if (c.id == id) return c.heartbeatsIn;
    }
    return uint64_t(0);
  };
  // 2.9 s without sending: nothing is due yet, and frames coming in do not
  // count as sending. The send thread judges its idle time while the
  // server's frame comes in; a heartbeat it wrote would be ahead of the
  // marker.
  tick(2.9f);
  receivePush(id);
  writeMarker();
  EXPECT_EQ(heartbeats(), 0u);
  tick(0.2f);
  EXPECT_TRUE(eventually([&] { return heartbeats() == 1; }));
  // A sent frame restarts the interval: 4 s after the heartbeat but 2 s
  // after the frame, nothing is due.
  tick(2.0f);
  sendMarker();
  tick(2.0f);
  receivePush(id);
  writeMarker();
  EXPECT_EQ(heartbeats(), 1u);
  tick(1.2f);
  EXPECT_TRUE(eventually([&] { return heartbeats() == 2; }));
}

TEST_F(GatewayLink, ReconnectsAfterSilencePastTheTimeout) {
  peer->setSilent(true);
  startLink();
  waitGatewayConn();
  tick(15.9f);  // 15 whole seconds: not yet
  // The silence is judged inside update(), on this thread, and a reconnect
  // request marks the link closed before update() returns.
  EXPECT_EQ(link->GetConnectState(), CONNECT_OK);
  EXPECT_EQ(link->connectCount(), 1u);
  tick(0.2f);
  EXPECT_TRUE(eventually([&] { return link->connectCount() == 2 && peer->stats().accepted == 2; }));
  EXPECT_TRUE(eventually([&] { return gatewayConns().size() == 1; }));
}

// A server (or something in the middle) that speaks garbage or trickles a
// byte a second is as good as a mute one: the link leaves it after the
// same 16 s. Its heartbeats alone keep a real one. One push a second of
// hand-driven time, each received before the clock moves on.
TEST_F(GatewayLink, OnlyWhatTheLinkAcceptsKeepsItUp) {
  std::mt19937 random(28);
  struct Case {
    const char* name;
    std::function<std::string(int second)> push;
    bool keptUp;
  } cases[] = {
      {"random bytes", [&](int) {
         std::string chunk(512, '\0');
         for (char& c : chunk) c = static_cast<char>(random());
         return chunk;
       }, false},
      {"a byte a second", [](int) { return std::string("x"); }, false},
      {"a frame a byte a second", [](int second) { return hexStringToBytes("fffd00001000").substr(second % 6, 1); },
       false},
      {"heartbeats", [](int) { return hexStringToBytes("fe"); }, true},
  };
  for (const Case& c : cases) {
    peer->setSilent(true);
    startLink();
    int id = waitGatewayConn();
    auto push = [&](int second) {
      std::string bytes = c.push(second);
      uint64_t expected = link->bytesReceived() + bytes.size();
      peer->pushRaw(id, bytes);
      ASSERT_TRUE(eventually([&] { return link->bytesReceived() >= expected; })) << c.name;
    };
    for (int second = 0; second < 15; ++second) {
      ASSERT_NO_FATAL_FAILURE(push(second));
      tick(1.0f);
    }
    ASSERT_NO_FATAL_FAILURE(push(15));
    tick(0.9f);
    // Judged inside update(), on this thread.
    EXPECT_EQ(link->connectCount(), 1u) << c.name;
    tick(0.2f);
    if (c.keptUp) {
      EXPECT_EQ(link->GetConnectState(), CONNECT_OK) << c.name;
      EXPECT_EQ(link->connectCount(), 1u) << c.name;
    } else {
      EXPECT_TRUE(eventually([&] { return link->connectCount() == 2; })) << c.name;
    }
    link.reset();
    // The next case must not take this link's last connection, not yet
    // seen closed by the server, for its own.
    ASSERT_TRUE(eventually([&] { return gatewayConns().empty(); })) << c.name;
  }
}

TEST_F(GatewayLink, SocketTimeoutFromTheServerHasAFloor) {
  peer->setSilent(true);
  startLink();
  waitGatewayConn();
  link->setSocketTimeout(1);  // a server's 1000-1999 ms would give 1 s
  EXPECT_EQ(link->getSocketTimeout(), LinuxNetMgr::kMinSocketTimeout);
  tick(5.9f);
  EXPECT_EQ(link->GetConnectState(), CONNECT_OK);  // judged inside update(), as above
  EXPECT_EQ(link->connectCount(), 1u);
  tick(0.2f);
  EXPECT_TRUE(eventually([&] { return link->connectCount() == 2; }));
}

TEST_F(GatewayLink, ReconnectsAtOnceWhenTheServerCloses) {
  startLink();
  int id = waitGatewayConn();
  peer->dropConnection(id);
  std::vector<ConnInfo> conns;
  ASSERT_TRUE(eventually([&] {
    conns = gatewayConns();
    return link->connectCount() == 2 && conns.size() == 1;
  }));
  peer->dropConnection(conns[0].id, true);  // and after a reset
  EXPECT_TRUE(eventually([&] { return link->connectCount() == 3 && gatewayConns().size() == 1; }));
}

TEST_F(GatewayLink, FallsBackFromAnUnresolvableDefaultHost) {
  SessionState::getInstance()->update([](SessionSnapshot& s) {
    s.defaultServerHost = "gateway.orvendale-test.invalid";
    s.serverHost = s.defaultServerHost;
    s.defaultServerIp = "127.0.0.1";
  });
  signIn(1);
  answerRelogins();
  startLink();
  waitGatewayConn();
  EXPECT_EQ(SessionState::getInstance()->get().serverHost, "127.0.0.1");
  // The fallback path resumes the session like any other connect.
  EXPECT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == FRAME_CMD_USER_RELOGIN; }, kLinkWaitMs));
}

TEST_F(GatewayLink, ReloginOncePerConnectionThenDataChannel) {
  signIn(1);
  answerRelogins();
  FrameRecorder rec;
  // The screens store the socket id from the login reply (the session store's job).
  rec.onFrame = [](EventCustonServerFrame* f) {
    if (f->getCmd() != FRAME_CMD_USER_RELOGIN) return;
    std::string socketId = stringToJson(f->getBody())["socketId"].asString();
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  };
  startLink();
  int id = waitGatewayConn();
  PeerFrame first;
  ASSERT_TRUE(peer->waitForFrame([&](const PeerFrame& f) { return f.connId == id; }, kLinkWaitMs, &first));
  EXPECT_EQ(first.cmd, FRAME_CMD_USER_RELOGIN);
  EXPECT_EQ(first.mode, 0xFF);
  Json::Value req = stringToJson(first.payload);
  EXPECT_EQ(req["token"].asString(), kToken);
  EXPECT_EQ(req["userId"].asInt(), 42);
  EXPECT_EQ(req["mode"].asInt(), 1);
  EXPECT_EQ(req["publicKey"].asString(), "-----DEVICE PUBLIC KEY-----");
  EXPECT_TRUE(eventually([&] { return link->isLoggedIn(); }));

  // The data channel opens on the UI tick that delivers the reply, then logs in.
  tickUntil([&] { return link->isDataChannelReady(); });
  PeerFrame login;
  ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 91; }, kLinkWaitMs, &login));
  EXPECT_EQ(login.mode, 0xFF);
  EXPECT_EQ(login.seq, 1u);  // the channel's own counter
  EXPECT_EQ(stringToJson(login.payload)["socketType"].asInt(), 3);

  // Drop: one more relogin on the new connection, none twice.
  size_t before = peer->receivedCount();
  peer->dropConnection(id);
  std::vector<ConnInfo> conns;
  ASSERT_TRUE(eventually([&] {
    conns = gatewayConns();
    return link->connectCount() == 2 && conns.size() == 1;
  }));
  int second = conns[0].id;
  ASSERT_TRUE(peer->waitForFrame([&](const PeerFrame& f) { return f.connId == second; }, kLinkWaitMs, &first, before));
  EXPECT_EQ(first.cmd, FRAME_CMD_USER_RELOGIN);
  // The close took the session's socket id with it until the new reply.
  tickUntil([&] { return !SessionState::getInstance()->get().socketId.empty() && link->isDataChannelReady(); });
  // The reply has been handled on the receive thread and the UI thread: a
  // second relogin either of them queued would be ahead of the marker.
  sendMarker();
  EXPECT_EQ(framesSince(before, FRAME_CMD_USER_RELOGIN, second), 1u);
}

TEST_F(GatewayLink, NoReloginWithoutAToken) {
  startLink();
  waitGatewayConn();
  ASSERT_TRUE(link->sendFrame(3, 0, "{}", 0xFD, -1));
  PeerFrame got;
  ASSERT_TRUE(peer->waitForFrame([](const PeerFrame&) { return true; }, kLinkWaitMs, &got));
  EXPECT_EQ(got.cmd, 3);
}

struct DataLoginCase {
  int mode;
  uint8_t cmd;
  int socketType;
};

TEST_F(GatewayLink, DataChannelLoginFormByMode) {
  for (const DataLoginCase& c : {DataLoginCase{1, 91, 3}, DataLoginCase{2, 90, 2}, DataLoginCase{3, 90, 2}}) {
    SCOPED_TRACE(c.mode);
    signIn(c.mode);
    startLink();
    int id = waitGatewayConn();
    std::string socketId = peer->bindSession(id, 42, kToken);
    size_t before = peer->receivedCount();
    link->openDataChannel();
    // Connected but no socket id yet: no login. The channel decides on its
    // login right after it connects, so the first login the stand-in sees
    // must be one that carries the socket id given only now.
    ASSERT_TRUE(eventually([&] { return link->isDataChannelConnected(); }));
    SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
    PeerFrame login;
    ASSERT_TRUE(peer->waitForFrame([&](const PeerFrame& f) { return f.cmd == c.cmd; }, kLinkWaitMs, &login, before));
    EXPECT_EQ(stringToJson(login.payload)["socketId"].asString(), socketId) << "a login without the socket id";
    EXPECT_EQ(stringToJson(login.payload)["socketType"].asInt(), c.socketType);
    EXPECT_TRUE(eventually([&] { return link->isDataChannelReady(); }));
    link.reset();
    SessionState::getInstance()->update([](SessionSnapshot& s) { s.socketId.clear(); });
  }
}

TEST_F(GatewayLink, DataChannelClosesAfterTwentySecondsOfSilenceAndReopens) {
  // A closed channel looks at its closed flag every millisecond: a retry of
  // its own would come at once.
  options.dataChannel.idleSleepMs = 1;
  peer->setSilent(true);
  signIn(1);
  startLink();
  int id = waitGatewayConn();
  std::string socketId = peer->bindSession(id, 42, kToken);
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  link->openDataChannel();
  ASSERT_TRUE(eventually([&] { return link->isDataChannelReady(); }));
  auto dataConns = [&] {
    size_t n = 0;
    for (const ConnInfo& c : peer->connections()) n += c.dataChannel;
    return n;
  };
  ASSERT_EQ(dataConns(), 1u);
  // The link itself would reconnect after 16 s: keep its receive idle fresh
  // by ticking only the channel. The channel judges its silence inside
  // update(), on this thread, and a close drops its login before update()
  // returns.
  LinuxNetConnect* channel = link->dataChannel();
  for (int i = 0; i < 205; ++i) channel->update(0.1f);
  EXPECT_TRUE(link->isDataChannelReady());  // 20 whole seconds: still open
  for (int i = 0; i < 10; ++i) channel->update(0.1f);
  EXPECT_FALSE(link->isDataChannelReady());
  EXPECT_TRUE(eventually([&] { return !link->isDataChannelConnected() && dataConns() == 0; }));
  // It stays closed until its owner opens it, while the link goes on: the
  // open is what brings the next connection, not a retry of its own.
  receivePush(id);
  uint64_t accepted = peer->stats().accepted;
  link->openDataChannel();
  EXPECT_TRUE(eventually([&] { return link->isDataChannelReady() && dataConns() == 1; }));
  EXPECT_EQ(peer->stats().accepted, accepted + 1);
}

// The data channel too is left after its silence when all the server sends
// is bytes it refuses.
TEST_F(GatewayLink, DataChannelIsLeftWhenTheServerSpeaksGarbage) {
  peer->setSilent(true);
  signIn(1);
  startLink();
  int id = waitGatewayConn();
  std::string socketId = peer->bindSession(id, 42, kToken);
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
  link->openDataChannel();
  ASSERT_TRUE(eventually([&] { return link->isDataChannelReady(); }));
  int dataId = 0;
  for (const ConnInfo& c : peer->connections()) {
    if (c.dataChannel) dataId = c.id;
  }
  ASSERT_NE(dataId, 0);
  LinuxNetConnect* channel = link->dataChannel();
  // Ticking only the channel, as above; a push of garbage every second.
  for (int second = 0; second < 20; ++second) {
    uint64_t expected = channel->bytesReceived() + 3;
    peer->pushRaw(dataId, "abc");
    ASSERT_TRUE(eventually([&] { return channel->bytesReceived() >= expected; }));
    for (int i = 0; i < 10; ++i) channel->update(0.1f);
  }
  EXPECT_TRUE(link->isDataChannelReady());  // 20 whole seconds: still open
  for (int i = 0; i < 15; ++i) channel->update(0.1f);
  EXPECT_FALSE(link->isDataChannelReady());
}

TEST_F(GatewayLink, RefusedViewerLoginClosesAndTellsTheScreens) {
  signIn(1);
  startLink();
  int id = waitGatewayConn();
  peer->bindSession(id, 42, kToken);
  SessionState::getInstance()->update([](SessionSnapshot& s) { s.socketId = "not-the-right-one"; });
  FrameRecorder rec;
  link->openDataChannel();
  tickUntil([&] { return !rec.frames.empty(); });
  EXPECT_EQ(rec.frames[0].getCmd(), FRAME_CMD_CAMERA_CHANNEL_SIGNAL);
  EXPECT_EQ(rec.frames[0].getType(), 1);
  EXPECT_EQ(rec.frames[0].getMode(), 0xFD);
  EXPECT_NE(rec.frames[0].getBody().find("\"status\":0"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return !link->isDataChannelConnected(); }));
}

TEST_F(GatewayLink, RelayedMediaReachesTheRightScreen) {
  signIn(1);
  startLink();
  int id = waitGatewayConn();
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = peer->bindSession(id, 42, kToken); });
  auto view = std::make_shared<FakePlayView>();
  link->setPlayView(view);
  FrameRecorder rec;
  link->openDataChannel();
  ASSERT_TRUE(eventually([&] { return link->isDataChannelReady(); }));
  int data = -1;
  for (const ConnInfo& c : peer->connections()) {
    if (c.dataChannel) data = c.id;
  }
  const std::string unit(32, 'u'), chunk(48, 'c');
  peer->pushFrame(data, 84, 0, packet(1, 7, std::string(708, 'h')), 1001);
  peer->pushFrame(data, 84, 0, packet(2, 7, std::string("\0\0\x03\xe8", 4) + unit), 1001);
  peer->pushFrame(data, 84, 0, packet(2, 7, "tt"), 1001);  // 7 bytes: no unit inside
  peer->pushFrame(data, 84, 0, packet(3, 7, chunk), 1001);
  peer->pushFrame(data, 84, 0, packet(3, 8, chunk), 1001);  // another camera
  peer->pushFrame(data, 84, 0, packet(9, 7, chunk), 1001);  // unknown kind
  peer->pushFrame(data, 84, 0, std::string("\x03\0\0\0", 4), 1001);  // too short
  peer->pushFrame(data, 93, 1, "{\"fileName\":\"a\"}", -1);
  ASSERT_TRUE(eventually([&] { return view->stream().size() == 2; }));
  EXPECT_EQ(view->stream()[0], std::make_pair(unit, true));
  EXPECT_EQ(view->stream()[1], std::make_pair(chunk, false));
  tickUntil([&] { return rec.frames.size() == 2; });
  EXPECT_EQ(rec.frames[0].getCmd(), 84);
  EXPECT_EQ(rec.frames[0].getBody().size(), 713u);
  EXPECT_EQ(rec.frames[1].getCmd(), 93);
  link->setPlayView(nullptr);
}

TEST_F(GatewayLink, P2PMediaDispatch) {
  options.startThreads = false;
  startLink();
  auto view = std::make_shared<FakePlayView>();
  EXPECT_EQ(link->dispatchP2PMedia(packet(2, 7, "1234x")), 0);  // no screen yet
  link->setPlayView(view);
  EXPECT_EQ(link->dispatchP2PMedia(packet(2, 7, "1234")), 0);  // exactly 9 bytes
  EXPECT_EQ(link->dispatchP2PMedia(packet(1, 7, "0708header")), 1);
  EXPECT_EQ(link->dispatchP2PMedia(packet(2, 7, "0000unit")), 1);
  EXPECT_EQ(link->dispatchP2PMedia(packet(3, 7, "0000chunk")), 1);
  EXPECT_EQ(link->dispatchP2PMedia(packet(3, 8, "0000other")), 1);
  ASSERT_EQ(view->headers().size(), 1u);
  EXPECT_EQ(view->headers()[0], "header");
  FakePlayView::Media p2p = view->p2p();
  ASSERT_EQ(p2p.size(), 2u);
  EXPECT_EQ(p2p[0], std::make_pair(std::string("unit"), true));
  EXPECT_EQ(p2p[1], std::make_pair(std::string("chunk"), false));
  link->setPlayView(nullptr);
  EXPECT_FALSE(link->sendP2PFrame(1, "x"));
  std::string sent;
  uint32_t sentKind = 0;
  link->setP2PSender([&](uint32_t kind, const std::string& m) {
    sentKind = kind;
    sent = m;
    return true;
  });
  EXPECT_TRUE(link->sendP2PFrame(2, "abc"));
  EXPECT_EQ(sentKind, 2u) << "a file message goes to the sessions of its own kind";
  EXPECT_EQ(sent, std::string("\x01\0\0\0\x03" "abc", 8));
  EXPECT_TRUE(link->sendP2PFrame(1, "live"));
  EXPECT_EQ(sentKind, 1u);
  EXPECT_EQ(sent, "live");
}

namespace {

// A view whose first media call waits at a gate the test opens; tells when
// it is inside the call and when it is gone.
class GatedPlayView : public IPlayView {
 public:
  explicit GatedPlayView(std::atomic<bool>* destroyed) : destroyed_(destroyed) {}
  ~GatedPlayView() override { *destroyed_ = true; }
  int getPlayCameraId() const override { return 7; }
  void onStreamData(const std::string&, bool) override {}
  void onP2PStreamHeader(const std::string&) override {}
  void onP2PStreamData(const std::string& data, bool) override {
    std::unique_lock<std::mutex> lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    // Touches the view after the wait: freed meanwhile, ASan says so.
    received_.push_back(data);
  }
  bool waitInside() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kLinkWaitMs), [this] { return inside_; });
  }
  void open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<bool>* destroyed_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool open_ = false;
  std::vector<std::string> received_;
};

}  // namespace

TEST_F(GatewayLink, AViewBusyDecodingHoldsUpNeitherSetPlayViewNorOtherDeliveries) {
  options.startThreads = false;
  startLink();
  std::atomic<bool> destroyed{false};
  auto slow = std::make_shared<GatedPlayView>(&destroyed);
  link->setPlayView(slow);
  std::thread delivery([&] { link->dispatchP2PMedia(packet(2, 7, "0000unit")); });
  ASSERT_TRUE(slow->waitInside());

  auto next = std::make_shared<FakePlayView>();
  auto replaced = std::async(std::launch::async, [&] { link->setPlayView(next); });
  bool returned = replaced.wait_for(std::chrono::milliseconds(kLinkWaitMs)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "setPlayView waited for the busy view";
  // Another network thread's media reaches the new view meanwhile.
  if (returned) {
    EXPECT_EQ(link->dispatchP2PMedia(packet(3, 7, "0000chunk")), 1);
    ASSERT_EQ(next->p2p().size(), 1u);
  }
  slow->open();
  delivery.join();
  replaced.wait();
  link->setPlayView(nullptr);
}

TEST_F(GatewayLink, ClearingTheViewDuringADeliveryKeepsItUntilTheCallReturns) {
  options.startThreads = false;
  startLink();
  std::atomic<bool> destroyed{false};
  std::weak_ptr<GatedPlayView> watch;
  {
    auto view = std::make_shared<GatedPlayView>(&destroyed);
    watch = view;
    link->setPlayView(view);
  }
  std::thread delivery([&] { link->dispatchP2PMedia(packet(2, 7, "0000unit")); });
  ASSERT_TRUE(watch.lock()->waitInside());

  link->setPlayView(nullptr);
  // The delivery under way holds the only reference left.
  EXPECT_FALSE(destroyed);
  // No delivery begins on the cleared view.
  EXPECT_EQ(link->dispatchP2PMedia(packet(3, 7, "0000chunk")), 0);
  watch.lock()->open();
  delivery.join();
  // The delivery's reference was the last: the view went with it.
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(watch.expired());
}

TEST_F(GatewayLink, RefusedFramesAndBodiesUnderTheWrongKeyAreLogged) {
  signIn(1);
  // The link's receive thread reads the clock until TearDown: it owns it.
  auto nowMs = std::make_shared<std::atomic<int64_t>>(0);
  options.dropLogClock = [nowMs] {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(nowMs->load()));
  };
  startLink();
  int id = waitGatewayConn();
  testsupport::LogCapture log;

  std::string bad;
  ASSERT_TRUE(GatewayFrame::wrap(GatewayFrame::kModePlain, "0123456789abcdef{}", &bad));
  bad.back() = static_cast<char>(bad.back() ^ 0x5A);
  peer->pushRaw(id, bad);
  ASSERT_TRUE(eventually([&] { return !log.matching({"gateway: frame refused: bad check byte"}).empty(); }));

  // The server's answers under a key this side does not hold.
  const std::string wrongKey = hexStringToBytes("ffeeddccbbaa99887766554433221100");
  peer->setSessionKey(id, wrongKey);
  const int flood = 20;
  for (int i = 0; i < flood; ++i) peer->pushFrame(id, 49, 1, "{\"status\":1,\"secret\":\"s3cr3t\"}");
  // A frame under the right key behind them proves they were all read.
  FrameRecorder rec;
  peer->setSessionKey(id, hexStringToBytes(kToken));
  peer->pushFrame(id, 49, 1, "{\"status\":1}");
  tickUntil([&] { return !rec.frames.empty(); });
  std::vector<std::string> lines = log.matching({"gateway: body failed to decrypt (mode 0xfe,"});
  EXPECT_EQ(lines.size(), static_cast<size_t>(ReceiveDropLog::kLoggedInFull));

  // One period on, the next refusal tells how many were held back.
  *nowMs += std::chrono::duration_cast<std::chrono::milliseconds>(ReceiveDropLog::kSummaryPeriod).count();
  peer->setSessionKey(id, wrongKey);
  peer->pushFrame(id, 49, 1, "{\"status\":1}");
  std::string held = std::to_string(flood - ReceiveDropLog::kLoggedInFull) + " more refused (body failed to decrypt)";
  EXPECT_TRUE(eventually([&] { return log.matching({"gateway: ", held}).size() == 1; }));
  // Neither the key nor what the bodies carried.
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
  }
}

TEST_F(GatewayLink, PasswordsAndPanelCodesStayOutOfTheLog) {
  signIn(1);
  startLink();
  int id = waitGatewayConn();
  peer->setSessionKey(id, hexStringToBytes(kToken));
  testsupport::LogCapture log;
  struct Case {
    uint8_t cmd;
    const char* body;
    const char* secret;
  } cases[] = {
      {125, "{\"password\":\"hunter2-secret\"}", "hunter2-secret"},
      {50, "{\"pin\":\"9731\"}", "9731"},
      {51, "{\"pin\":\"9732\"}", "9732"},
      {52, "{\"pin\":\"9733\"}", "9733"},
  };
  for (const Case& c : cases) {
    size_t from = peer->receivedCount();
    // The request queue sends through the logged path.
    ASSERT_TRUE(link->sendFrameLogged(c.cmd, 0, c.body, nullptr, 0xFE, -1));
    uint8_t cmd = c.cmd;
    ASSERT_TRUE(peer->waitForFrame([cmd](const PeerFrame& f) { return f.cmd == cmd; }, kLinkWaitMs, nullptr, from));
  }
  EXPECT_EQ(log.matching({"sendFrame("}).size(), 4u);
  for (const std::string& line : log.lines()) {
    for (const Case& c : cases) EXPECT_EQ(line.find(c.secret), std::string::npos) << line;
  }
}

TEST_F(GatewayLink, ForcedLogoutOnlyFromTheServer) {
  signIn(1);
  startLink();
  int id = waitGatewayConn();
  FrameRecorder rec;
  std::vector<std::string> tokenSeen;
  rec.onFrame = [&](EventCustonServerFrame*) { tokenSeen.push_back(SessionState::getInstance()->get().token); };
  peer->pushFrame(id, 0, 0, "{\"code\":3}", 1234);  // another device cannot end the session
  peer->pushFrame(id, 0, 0, "not json", -1);        // not JSON: dropped
  peer->pushFrame(id, 17, 1, "{\"status\":1}", 1234);
  peer->pushFrame(id, 64, 0, "{\"type\":\"camera add\"}", -1);
  tickUntil([&] { return rec.frames.size() == 1; });
  EXPECT_EQ(rec.frames[0].getCmd(), 64);
  EXPECT_FALSE(link->isLoggedIn());
  EXPECT_EQ(SessionState::getInstance()->get().token, kToken);
  peer->pushFrame(id, 0, 0, "{\"code\":3}", -1);
  tickUntil([&] { return rec.frames.size() == 2; });
  // The session is already cleared when the screens see the frame.
  EXPECT_EQ(tokenSeen.back(), "");
  EXPECT_EQ(SessionState::getInstance()->get().mode, 0);
}

// The worker's step may call the link from its own threads (an upload of
// the FTP server): the link keeps it until its worker is joined, and a step
// replaced while the link runs is let go.
TEST_F(GatewayLink, WorkerStepRunsOnTheWorkerUntilTheLinkGoes) {
  options.workerPeriodMs = 10;
  startLink();
  struct Probe {
    std::atomic<int> runs{0};
    std::atomic<bool>* gone = nullptr;
    ~Probe() { *gone = true; }
  };
  std::atomic<bool> firstGone{false};
  std::atomic<bool> secondGone{false};
  auto first = std::make_shared<Probe>();
  first->gone = &firstGone;
  link->setWorkerStep([first] { ++first->runs; });
  std::weak_ptr<Probe> firstWatch = first;
  first.reset();
  ASSERT_TRUE(eventually([&] { return firstWatch.lock() && firstWatch.lock()->runs >= 2; }));
  auto second = std::make_shared<Probe>();
  second->gone = &secondGone;
  std::weak_ptr<Probe> secondWatch = second;
  link->setWorkerStep([second] { ++second->runs; });
  second.reset();
  EXPECT_TRUE(eventually([&] { return firstGone.load(); }));
  ASSERT_TRUE(eventually([&] { return secondWatch.lock() && secondWatch.lock()->runs >= 1; }));
  EXPECT_FALSE(secondGone);
  link.reset();
  EXPECT_TRUE(secondGone);
}

TEST_F(GatewayLink, UploadsAFileInBlocksAfterTheAck) {
  startLink();
  waitGatewayConn();
  testsupport::TempDir files;
  std::string content;
  for (int i = 0; i < 2049; ++i) content.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(testsupport::writeFile(files.file("clip.jpg"), content));
  ASSERT_TRUE(link->uploadFile(files.file("clip.jpg"), 5, 1000, 2000));
  ASSERT_TRUE(eventually([&] {
    int n = 0;
    for (const PeerFrame& f : peer->received()) n += f.cmd == 67;
    return n == 4;
  }));
  std::vector<PeerFrame> uploads;
  for (const PeerFrame& f : peer->received()) {
    if (f.cmd == 67) uploads.push_back(f);
  }
  Json::Value header = stringToJson(uploads[0].payload.substr(4));
  EXPECT_EQ(uploads[0].payload.substr(0, 4), std::string("\0\x01\0\0", 4));
  EXPECT_EQ(header["totle"].asInt(), 3);
  EXPECT_EQ(header["cameraId"].asInt(), 5);
  EXPECT_EQ(header["md5"].asString(), "");
  std::string rebuilt;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(uploads[i].payload[3]), i);
    rebuilt += uploads[i].payload.substr(4);
  }
  EXPECT_EQ(uploads[3].payload.size(), 5u);
  EXPECT_EQ(rebuilt, content);
  // An unreadable file sends nothing at all.
  size_t before = peer->receivedCount();
  EXPECT_FALSE(link->uploadFile(files.file("missing.jpg"), 5, 1000, 2000));
  sendMarker();
  EXPECT_EQ(framesSince(before, 67), 0u);
}

// The service's answer to an upload's announcement ends the wait for it as
// soon as it arrives: with readings ten minutes apart, uploads answered
// "yes" send their blocks one after another and one answered "no" gives up,
// none waiting for a reading. Only an upload left unanswered reads its
// readings out, and then sends no block.
TEST_F(GatewayLink, AnUploadGoesOnAsSoonAsTheServiceAnswers) {
  constexpr int kTenMinutesMs = 10 * 60 * 1000;
  struct Case {
    const char* name;
    int status;  // the service's answer; -1: none
    int polls, pollMs;
    int uploads;
    FileUploadReply reply;
    size_t framesEach;  // the announcement and the blocks
  } cases[] = {
      {"taken", 1, 15, kTenMinutesMs, 5, FileUploadReply::kTaken, 4},
      {"refused", 0, 15, kTenMinutesMs, 1, FileUploadReply::kRefused, 1},
      {"unanswered", -1, 3, 20, 1, FileUploadReply::kTryLater, 1},
  };
  testsupport::TempDir files;
  std::string content;
  for (int i = 0; i < 2049; ++i) content.push_back(static_cast<char>(i * 7));
  ASSERT_TRUE(testsupport::writeFile(files.file("clip.fm"), content));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = c.status;
    peer->setHandler(67, [status](GatewayPeer& p, const PeerFrame& f) {
      if (status < 0 || f.payload.size() < 4 || f.payload[2] != 0 || f.payload[3] != 0) return;
      Json::Value answer;
      answer["sequence"] = 0;
      answer["fileId"] = (static_cast<uint8_t>(f.payload[0]) << 8) | static_cast<uint8_t>(f.payload[1]);
      answer["status"] = status;
      p.reply(f, jsonToString(answer));
    });
    link.reset();
    options.uploadAckPolls = c.polls;
    options.uploadAckPollMs = c.pollMs;
    startLink();
    waitGatewayConn();
    const size_t before = peer->receivedCount();
    for (int i = 0; i < c.uploads; ++i) {
      auto upload = std::async(std::launch::async, [&] { return link->offerFile(files.file("clip.fm"), 5, 1000, 2000); });
      const bool ended = upload.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
      // Waiting out a reading: the stop ends the wait, and the test.
      if (!ended) link->Stop();
      ASSERT_TRUE(ended) << "upload " << i << " waited for its next reading";
      EXPECT_EQ(upload.get(), c.reply);
    }
    sendMarker();
    EXPECT_EQ(framesSince(before, 67), c.framesEach * static_cast<size_t>(c.uploads));
  }
}

// The link's stop ends an upload's wait for the service at once, however
// far off its next reading is: nothing was taken, it may be tried later.
TEST_F(GatewayLink, StoppingTheLinkEndsAnUploadsWaitForTheService) {
  options.uploadAckPollMs = 10 * 60 * 1000;
  peer->setHandler(67, [](GatewayPeer&, const PeerFrame&) {});
  startLink();
  waitGatewayConn();
  testsupport::TempDir files;
  ASSERT_TRUE(testsupport::writeFile(files.file("clip.fm"), std::string(3000, 'c')));
  const size_t before = peer->receivedCount();
  auto upload = std::async(std::launch::async, [&] { return link->offerFile(files.file("clip.fm"), 5, 1000, 2000); });
  ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 67; }, kLinkWaitMs, nullptr, before));
  link->Stop();
  ASSERT_EQ(upload.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(upload.get(), FileUploadReply::kTryLater);
  EXPECT_EQ(framesSince(before, 67), 1u);
}

// The server drops the link 100 times at random points of a busy exchange:
// every frame that arrives arrives once, whole, and in order.
TEST_F(GatewayLink, FaultSoakHundredDrops) {
  startLink();
  waitGatewayConn();
  std::vector<int> seen;
  bool torn = false;
  FrameRecorder rec;
  rec.onFrame = [&](EventCustonServerFrame* f) {
    Json::Value v = stringToJson(f->getBody());
    if (!v.isObject() || !v["n"].isInt() || v["pad"].asString().size() != 200) {
      torn = true;
      return;
    }
    seen.push_back(v["n"].asInt());
  };
  std::atomic<bool> sending{true};
  std::thread clientSender([&] {
    while (sending) {
      link->sendFrame(3, 0, "{\"x\":1}", 0xFD, -1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::mt19937 rng(4242);
  int n = 0;
  const std::string pad(200, 'p');
  for (int drop = 0; drop < 100; ++drop) {
    std::vector<ConnInfo> conns;
    ASSERT_TRUE(eventually([&] {
      conns = gatewayConns();
      return link->GetConnectState() == CONNECT_OK && conns.size() == 1;
    }));
    int id = conns[0].id;
    int burst = static_cast<int>(rng() % 20);
    for (int i = 0; i < burst; ++i) {
      peer->pushFrame(id, 64, 0, "{\"n\":" + std::to_string(n++) + ",\"pad\":\"" + pad + "\"}", -1);
    }
    if (rng() % 2) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    peer->dropConnection(id, rng() % 3 == 0);
    ASSERT_TRUE(eventually([&] {
      auto conns = gatewayConns();
      return conns.empty() || conns[0].id != id;
    }));
    bus->updateData(0.1f);
  }
  sending = false;
  clientSender.join();
  // The last drop may not have reached the client yet: wait for the reconnect
  // that follows it, not only for a state that can still be the old link's.
  ASSERT_TRUE(eventually([&] {
    return link->GetConnectState() == CONNECT_OK && link->connectCount() >= 101u && gatewayConns().size() == 1;
  }));
  bus->updateData(0.1f);
  EXPECT_FALSE(torn);
  EXPECT_GT(seen.size(), 100u);
  for (size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1], seen[i]) << "frame delivered twice or out of order";
  EXPECT_EQ(peer->stats().rejected, 0u);  // nothing the client wrote was torn either
}

TEST(GatewayLinkIpv6, ConnectsOverIpv6Loopback) {
  testsupport::TempDir state;
  gatewaypeer::PeerOptions po;
  po.stateDir = state.path();
  po.bindAddress = "::1";
  po.heartbeatMs = 60000;
  GatewayPeer peer(po);
  if (!peer.start()) GTEST_SKIP() << "no IPv6 loopback here";
  SessionState::getInstance()->reset();
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.serverHost = "::1";
    s.serverPort = peer.port();
    s.ownAddrId = peer.assignAddrId();
  });
  LinuxNetMgr::Options options;
  options.reconnectPauseMs = 20;
  options.sendIdleSleepMs = 5;
  LinuxNetMgr link(options);
  link.Start();
  ASSERT_TRUE(eventually([&] { return link.GetConnectState() == CONNECT_OK; }));
  EXPECT_TRUE(link.isOverIpv6());
  EXPECT_EQ(link.getLocalIp(), "::1");
  ASSERT_TRUE(link.sendFrame(3, 0, "{}", 0xFD, -1));
  EXPECT_TRUE(peer.waitForFrame([](const PeerFrame& f) { return f.cmd == 3; }, kLinkWaitMs));
}
