// The stand-in gateway's codec against the hand-written vectors, its
// refusals, and its transport hooks over loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/GatewayVectors.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/link/FrameBodyHeader.h"
#include "core/link/GatewayFrame.h"
#include "gateway/GatewayPeer.h"
#include "gateway/PeerCodec.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using gatewaypeer::ConnInfo;
using gatewaypeer::GatewayPeer;
using gatewaypeer::PeerCodec;
using gatewaypeer::PeerFrame;
using gatewaypeer::PeerOptions;
using gatewaypeer::PeerRsaKey;
using gatewaypeer::Rejection;

namespace {

struct Decoded {
  std::vector<PeerFrame> frames;
  std::vector<Rejection> rejections;
};

Decoded decode(PeerCodec& codec, const std::string& bytes, const std::string& key = "",
               const PeerRsaKey* rsa = nullptr) {
  Decoded d;
  codec.feed(bytes, key, rsa, [&](PeerFrame&& f) { d.frames.push_back(std::move(f)); },
             [&](Rejection r) { d.rejections.push_back(r); });
  return d;
}

std::string clientFrame(uint8_t mode, const std::string& payload, const std::string& aesKey,
                        const std::string& rsaPem, uint8_t cmd = 18) {
  std::string body = FrameBodyHeader::buildBody(5, 1001, -1, cmd, 0, payload), prot, frame;
  EXPECT_TRUE(GatewayFrame::protectBody(mode, body, aesKey, rsaPem, &prot));
  EXPECT_TRUE(GatewayFrame::wrap(mode, prot, &frame));
  return frame;
}

// A raw TCP client for poking the server byte by byte.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size()); }
  // Everything that arrives within ms; closed() tells whether the peer hung up.
  std::string readFor(int ms) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

class StandInGateway : public ::testing::Test {
 protected:
  void SetUp() override {
    options.stateDir = dir.path();
    options.heartbeatMs = 50;
    peer = std::make_unique<GatewayPeer>(options);
    ASSERT_TRUE(peer->start());
  }
  int onlyConnection() {
    EXPECT_TRUE(peer->waitForConnections([](auto& c) { return c.size() == 1; }, 2000));
    return peer->connections().at(0).id;
  }

  testsupport::TempDir dir;
  PeerOptions options;
  std::unique_ptr<GatewayPeer> peer;
};

}  // namespace

TEST(StandInCodec, DecodesTheHandWrittenVectors) {
  PeerCodec codec;
  Decoded d = decode(codec, hex("fe") + kWorkedExample + kFrame18 + kFrame19 + kFramePlain2);
  ASSERT_EQ(d.frames.size(), 4u);
  EXPECT_TRUE(d.rejections.empty());
  EXPECT_EQ(d.frames[0].cmd, 2);
  EXPECT_EQ(d.frames[0].target, -1);
  EXPECT_EQ(d.frames[0].payload, "{}");
  EXPECT_EQ(d.frames[1].payload, "");
  EXPECT_EQ(d.frames[2].sender, 7);
  EXPECT_EQ(d.frames[2].payload, "x");
  EXPECT_EQ(d.frames[3].seq, 4u);
  EXPECT_EQ(codec.heartbeats(), 1u);
}

TEST(StandInCodec, EncodesTheWorkedExample) {
  EXPECT_EQ(PeerCodec::encode(0, 0, -1, 2, 0, "{}", ""), kWorkedExample);
}

TEST(StandInCodec, RefusesWhatTheServerMust) {
  struct Case {
    const char* name;
    std::string bytes;
    Rejection why;
  };
  const std::vector<Case> cases = {
      {"bad check byte", badCheck(kWorkedExample), Rejection::BadCheck},
      {"oversized length", hex("fffd00400001") + std::string(32, '\0'), Rejection::Oversize},
      {"bad start byte", hex("41") + kWorkedExample, Rejection::BadStart},
      {"mode below FD", hex("fffc000000000000"), Rejection::BadMode},
      {"AES without a session key", clientFrame(0xFE, "{}", "0123456789abcdef", ""), Rejection::NoSessionKey},
      {"RSA body not whole blocks", kFrameRsa, Rejection::RsaFailed},
  };
  for (const Case& c : cases) {
    PeerCodec codec;
    Decoded d = decode(codec, c.bytes);
    EXPECT_TRUE(d.frames.empty()) << c.name;
    ASSERT_EQ(d.rejections.size(), 1u) << c.name;
    EXPECT_EQ(d.rejections[0], c.why) << c.name;
  }
  // After a framing error the next bytes start afresh.
  PeerCodec codec;
  decode(codec, badCheck(kWorkedExample));
  EXPECT_EQ(decode(codec, kFrame19).frames.size(), 1u);
  // Length 4,194,304 is still accepted.
  EXPECT_EQ(decode(codec, bigFrame(4194304)).frames.size(), 1u);
}

TEST(StandInCodec, OpensAesOnlyUnderTheSessionKey) {
  const std::string key = "0123456789abcdef";
  std::string frame = clientFrame(0xFE, "{\"a\":1}", key, "");
  PeerCodec good;
  Decoded d = decode(good, frame + kFrame19, key);
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].payload, "{\"a\":1}");
  PeerCodec wrong;
  d = decode(wrong, frame + kFrame19, "fedcba9876543210");
  EXPECT_EQ(d.frames.size(), 1u);  // the plain frame behind it still counts
  ASSERT_EQ(d.rejections.size(), 1u);
  EXPECT_EQ(d.rejections[0], Rejection::AesFailed);
}

TEST(StandInCodec, OpensRsaOnlyUnderItsOwnKey) {
  testsupport::TempDir a, b;
  auto key = PeerRsaKey::loadOrCreate(a.file("k.pem"));
  auto other = PeerRsaKey::loadOrCreate(b.file("k.pem"));
  ASSERT_TRUE(key && other);
  const std::string payload(300, 'p');  // three RSA blocks with zero fill
  std::string frame = clientFrame(0xFF, payload, "", key->publicKeyPem());
  PeerCodec codec;
  Decoded d = decode(codec, frame, "", key.get());
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].payload, payload);
  EXPECT_EQ(d.frames[0].cmd, 18);
  PeerCodec wrong;
  d = decode(wrong, frame, "", other.get());
  EXPECT_TRUE(d.frames.empty());
  ASSERT_EQ(d.rejections.size(), 1u);
  EXPECT_EQ(d.rejections[0], Rejection::RsaFailed);
}

TEST(StandInCodec, KeyAndAddrIdsSurviveARestart) {
  testsupport::TempDir state;
  PeerOptions o;
  o.stateDir = state.path();
  std::string pem;
  int id;
  {
    GatewayPeer first(o);
    pem = first.publicKeyPem();
    id = first.assignAddrId();
  }
  GatewayPeer second(o);
  EXPECT_EQ(second.publicKeyPem(), pem);
  EXPECT_TRUE(second.isKnownAddrId(id));
  EXPECT_NE(second.assignAddrId(), id);
  EXPECT_NE(pem.find("BEGIN PUBLIC KEY"), std::string::npos);
}

TEST_F(StandInGateway, HeartbeatsAndSilence) {
  RawClient client(peer->port());
  ASSERT_TRUE(client.connected());
  onlyConnection();
  std::string got = client.readFor(300);
  EXPECT_GE(got.size(), 2u);
  EXPECT_EQ(got.find_first_not_of('\xfe'), std::string::npos);
  peer->setSilent(true);
  client.readFor(60);  // a heartbeat already on its way
  EXPECT_TRUE(client.readFor(300).empty());
}

TEST_F(StandInGateway, RecordsFramesRepliesAndCountsRefusals) {
  peer->setSilent(true);
  peer->setHandler(2, [](GatewayPeer& p, const PeerFrame& f) { p.reply(f, "{\"status\":1}"); });
  RawClient client(peer->port());
  ASSERT_TRUE(client.connected());
  client.send(badCheck(kFrame19));
  // A refusal drops the bytes read with it: let it land before the good frame.
  ASSERT_TRUE(testsupport::eventually([&] { return peer->stats().rejected != 0; }));
  client.send(hex("fe") + kWorkedExample);
  PeerFrame seen;
  ASSERT_TRUE(peer->waitForFrame([](const PeerFrame& f) { return f.cmd == 2; }, 2000, &seen));
  EXPECT_EQ(peer->stats().rejectedBy["bad check byte"], 1u);
  std::string answer = client.readFor(200);
  PeerCodec codec;
  Decoded d = decode(codec, answer);
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].cmd, 2);
  EXPECT_EQ(d.frames[0].type, 1);
  EXPECT_EQ(d.frames[0].sender, -1);
  EXPECT_EQ(d.frames[0].seq, 0u);  // the request's sequence, echoed
  EXPECT_EQ(d.frames[0].payload, "{\"status\":1}");
}

TEST_F(StandInGateway, PushDelayAndDrop) {
  peer->setSilent(true);
  RawClient client(peer->port());
  int id = onlyConnection();
  peer->setReplyDelayMs(200);
  peer->pushFrame(id, 64, 0, "{\"type\":\"camera add\"}");
  EXPECT_TRUE(client.readFor(100).empty());
  std::string later = client.readFor(400);
  PeerCodec codec;
  ASSERT_EQ(decode(codec, later).frames.size(), 1u);
  peer->dropConnection(id);
  client.readFor(300);
  EXPECT_TRUE(client.closed());
  EXPECT_TRUE(peer->waitForConnections([](auto& c) { return c.empty(); }, 2000));
}

TEST_F(StandInGateway, DataChannelLoginJoinsABoundSession) {
  peer->setSilent(true);
  RawClient gatewayLink(peer->port());
  int gid = onlyConnection();
  const std::string token = "00112233445566778899aabbccddeeff";
  std::string socketId = peer->bindSession(gid, 42, token);
  ASSERT_FALSE(socketId.empty());
  RawClient data(peer->port());
  ASSERT_TRUE(peer->waitForConnections([](auto& c) { return c.size() == 2; }, 2000));
  std::string bad = "{\"socketId\":\"" + socketId + "\",\"socketType\":3,\"token\":\"00\",\"userId\":42}";
  std::string good = "{\"socketId\":\"" + socketId + "\",\"socketType\":3,\"token\":\"" + token + "\",\"userId\":42}";
  data.send(clientFrame(0xFF, bad, "", peer->publicKeyPem(), 91));
  PeerCodec codec;
  Decoded d = decode(codec, data.readFor(300));
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_NE(d.frames[0].payload.find("\"status\":0"), std::string::npos);
  data.send(clientFrame(0xFF, good, "", peer->publicKeyPem(), 91));
  // The accepted answer comes under the session key.
  d = decode(codec, data.readFor(300), hexStringToBytes(token));
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.frames[0].mode, 0xFE);
  EXPECT_EQ(d.frames[0].payload, "{\"status\":1}");
  bool loggedIn = false;
  for (const ConnInfo& c : peer->connections()) loggedIn |= c.dataChannel && c.dataLoggedIn && c.userId == 42;
  EXPECT_TRUE(loggedIn);
}
