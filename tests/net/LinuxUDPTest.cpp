/*
 * Checks LAN datagrams at three levels: how LanDatagram encodes and cuts them, how LinuxUDP
 * decrypts and delivers them, and how two endpoints reach each other across a bridge over IPv4 and
 * IPv6. A packet is cut into datagrams, payloads in mode 0xFF are decrypted with the key the sink
 * supplies, and the results reach the sink's onLanDatagram, where RecordingLan stores them for the
 * test to poll. The sink also decides the address family. The last two tests follow what is logged
 * as sending fails and recovers, first on a real network, then on SendFailureLog alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "NetLab.h"
#include "P2PTestSupport.h"
#include "core/lan/LanDatagram.h"
#include "core/lan/LinuxUDP.h"
#include "core/lan/SendFailureLog.h"
#include "support/ByteList.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using testsupport::eventually;

namespace {

using testsupport::bytes;

std::vector<LanDatagram> cut(const std::string& packet) {
  return LanDatagram::cut(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
}

// The fields follow onLanDatagram's parameters and are filled by position: command, type, mode.
// LanDatagram's own order starts with the mode.
struct Heard {
  uint8_t command, type, mode;
  std::string payload, address;
};

// The endpoint calls in from its own thread: heard_ is guarded and copied out, and ipv6 is atomic
// because a test flips it while endpoints run. key has no guard, so set it before start.
class RecordingLan : public LanDatagramSink {
 public:
  bool overIpv6() override { return ipv6; }
  std::string privateKeyPem() override { return key; }
  void onLanDatagram(uint8_t command, uint8_t type, uint8_t mode, const std::string& payload,
                     const std::string& address) override {
    std::lock_guard<std::mutex> g(mutex_);
    heard_.push_back({command, type, mode, payload, address});
  }
  std::vector<Heard> heard() {
    std::lock_guard<std::mutex> g(mutex_);
    return heard_;
  }
  std::atomic<bool> ipv6{false};
  std::string key;

 private:
  std::mutex mutex_;
  std::vector<Heard> heard_;
};

}  // namespace

TEST(LanDatagram, EncodesTheDocumentedLayout) {
  LanDatagram d{0xFD, 2, 3, "{}"};
  // FF marks the start, then come mode, command and type, then the payload length 2 in four bytes,
  // highest first: 8 bytes of head before the payload.
  EXPECT_EQ(d.encode(), bytes({0xFF, 0xFD, 2, 3, 0, 0, 0, 2, '{', '}'}));
}

TEST(LanDatagram, CutsEveryDatagramOfAPacketAndStopsAtBadLengths) {
  std::string a = LanDatagram{0xFD, 2, 3, "{\"a\":1}"}.encode();
  std::string b = LanDatagram{0xFF, 1, 2, "xy"}.encode();
  struct Case {
    const char* what;
    std::string packet;
    size_t count;
  };
  // 0xFFFFFFF8 plus the 8 bytes of head is exactly 2^32, which is 0 in 32 bits, so a sum of that
  // width would pass a check against the end. "garbage..." is 10 bytes, long enough for a
  // datagram, so it is the missing FF that stops the cut.
  const Case cases[] = {
      {"two datagrams in one packet", a + b, 2},
      {"an empty payload at the end is under 10 bytes", a + bytes({0xFF, 0xFD, 4, 2, 0, 0, 0, 0}), 1},
      {"length 0xFFFFFFF8 must not wrap past the end", a + bytes({0xFF, 0xFD, 2, 3, 0xFF, 0xFF, 0xFF, 0xF8, 'x', 'y'}), 1},
      {"a length one past the end", a + bytes({0xFF, 0xFD, 2, 3, 0, 0, 0, 3, 'x', 'y'}), 1},
      {"no start mark", bytes({0xFE}) + a, 0},
      {"a remainder not starting with 0xFF", a + "garbage...", 1},
  };
  for (const Case& c : cases) {
    std::vector<LanDatagram> got = cut(c.packet);
    ASSERT_EQ(got.size(), c.count) << c.what;
    if (c.count > 0) {
      // Each packet that yields anything begins with a, so this shows that a bad tail does not
      // cost the good datagram before it.
      EXPECT_EQ(got[0].payload, "{\"a\":1}") << c.what;
    }
  }
  std::vector<LanDatagram> two = cut(a + b);
  EXPECT_EQ(two[1].mode, 0xFF);
  EXPECT_EQ(two[1].command, 1);
  EXPECT_EQ(two[1].type, 2);
  EXPECT_EQ(two[1].payload, "xy");
}

// A python sender on loopback and openssl for the RSA payload (mode 0xFF).
TEST(LinuxUDP, DeliversPlainAndRsaDatagramsFromAPacket) {
  testsupport::TempDir dir;
  ASSERT_EQ(testsupport::runCommand("openssl genrsa -traditional -out " + dir.file("k.pem") + " 1024 2>/dev/null"), 0);
  RecordingLan sink;
  sink.key = testsupport::readFile(dir.file("k.pem"));
  std::string json = "{\"name\":\"quillmarsh_appletv\",\"serial_number\":\"S1\"}";
  // Without padding, RSA takes a block of exactly the modulus's size, here 1024 bits or 128 bytes,
  // so zeros fill the rest. The block starts with '{', 0x7B, and a 1024-bit modulus with at least
  // 0x80, so the block's value stays below the modulus.
  std::string block = json + std::string(128 - json.size(), '\0');
  testsupport::writeFile(dir.file("plain.bin"), block);
  ASSERT_EQ(testsupport::runCommand("openssl rsa -in " + dir.file("k.pem") + " -pubout -out " + dir.file("pub.pem") +
                                    " 2>/dev/null && openssl pkeyutl -encrypt -pubin -inkey " + dir.file("pub.pem") +
                                    " -pkeyopt rsa_padding_mode:none -in " + dir.file("plain.bin") + " -out " +
                                    dir.file("cipher.bin")),
            0);
  std::string cipher = testsupport::readFile(dir.file("cipher.bin"));
  ASSERT_EQ(cipher.size(), 128u);

  LinuxUDP lan(&sink, 0);
  ASSERT_TRUE(lan.start());
  // Port 0 lets the system choose, and the sender below needs the number; 0 here means the socket
  // is not bound yet.
  ASSERT_TRUE(eventually([&] { return lan.boundPort() != 0; }));
  std::string packet = LanDatagram{0xFD, 2, 3, "{\"x\":1}"}.encode() + LanDatagram{0xFF, 1, 2, cipher}.encode();
  testsupport::writeFile(dir.file("packet.bin"), packet);
  // One sendto carries both datagrams, so they arrive as a single UDP packet and the receiver has
  // to cut it.
  ASSERT_EQ(testsupport::runCommand(testsupport::python3() + " -c \"import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
                                    "s.sendto(open(sys.argv[1],'rb').read(),('127.0.0.1',int(sys.argv[2])))\" " +
                                    dir.file("packet.bin") + " " + std::to_string(lan.boundPort())),
            0);
  ASSERT_TRUE(eventually([&] { return sink.heard().size() == 2; }));
  std::vector<Heard> heard = sink.heard();
  EXPECT_EQ(heard[0].payload, "{\"x\":1}");
  EXPECT_EQ(heard[0].address, "127.0.0.1");
  EXPECT_EQ(heard[1].mode, 0xFF);
  EXPECT_EQ(heard[1].payload, block) << "decrypted with this device's key";
}

// The decoding step alone: RSA payloads that cannot be this key's blocks
// become "", the key is read only for RSA datagrams, plain ones pass.
TEST(LinuxUDP, DecodesRsaPayloadsWithTheSinksKeyAndDropsWhatDoesNotDecrypt) {
  testsupport::TempDir dir;
  ASSERT_EQ(testsupport::runCommand("openssl genrsa -traditional -out " + dir.file("k.pem") + " 1024 2>/dev/null"), 0);
  const std::string key = testsupport::readFile(dir.file("k.pem"));
  const std::string block = "{\"addr_id\":7}" + std::string(128 - 13, '\0');
  testsupport::writeFile(dir.file("plain.bin"), block);
  ASSERT_EQ(testsupport::runCommand("openssl rsa -in " + dir.file("k.pem") + " -pubout -out " + dir.file("pub.pem") +
                                    " 2>/dev/null && openssl pkeyutl -encrypt -pubin -inkey " + dir.file("pub.pem") +
                                    " -pkeyopt rsa_padding_mode:none -in " + dir.file("plain.bin") + " -out " +
                                    dir.file("cipher.bin")),
            0);
  const std::string cipher = testsupport::readFile(dir.file("cipher.bin"));
  ASSERT_EQ(cipher.size(), 128u);
  class CountingKeys : public LanDatagramSink {
   public:
    std::string privateKeyPem() override {
      ++asked;
      return key;
    }
    std::string key;
    int asked = 0;
  };
  // A datagram that fails to decrypt stays in the list with an empty payload, so the count still
  // matches the packet. 128 bytes of FF are 2^1024 - 1, above the modulus, and 100 bytes are not a
  // whole block. In the last case the key is asked for and turns out to be empty.
  struct Case {
    const char* name;
    std::string key;
    std::string packet;
    std::vector<std::string> payloads;
    int asked;
  } cases[] = {
      {"plain only", key, LanDatagram{0xFD, 2, 3, "{}"}.encode(), {"{}"}, 0},
      {"plain and RSA", key, LanDatagram{0xFD, 2, 3, "{}"}.encode() + LanDatagram{0xFF, 1, 2, cipher}.encode(),
       {"{}", block}, 1},
      {"RSA cut short", key, LanDatagram{0xFF, 1, 2, cipher.substr(0, 100)}.encode(), {""}, 1},
      {"RSA block above the modulus", key, LanDatagram{0xFF, 1, 2, std::string(128, '\xff')}.encode(), {""}, 1},
      {"no key yet", "", LanDatagram{0xFF, 1, 2, cipher}.encode(), {""}, 1},
  };
  for (const Case& c : cases) {
    CountingKeys keys;
    keys.key = c.key;
    std::vector<LanDatagram> got =
        LinuxUDP::decode(reinterpret_cast<const uint8_t*>(c.packet.data()), c.packet.size(), keys);
    ASSERT_EQ(got.size(), c.payloads.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].payload, c.payloads[i]) << c.name << " #" << i;
    EXPECT_EQ(keys.asked, c.asked) << c.name;
  }
}

namespace {

// Two PCs on one switch.
class LanAcrossABridge : public ::testing::Test {
 protected:
  // A skip here also skips the test's body, but TearDown still runs, with pointers that may be
  // empty; resetting an empty one does nothing.
  void SetUp() override {
    std::string why;
    if (!NetLab::available(&why)) GTEST_SKIP() << why;
    lab = std::make_unique<NetLab>();
    for (const char* h : {"switch", "a", "b"}) ASSERT_TRUE(lab->addHost(h));
    ASSERT_TRUE(lab->bridge("switch", "br0", ""));
    ASSERT_TRUE(lab->link("a", "eth0", "10.9.0.1/24", "switch", "pa", ""));
    ASSERT_TRUE(lab->link("b", "eth0", "10.9.0.2/24", "switch", "pb", ""));
    ASSERT_TRUE(lab->attach("switch", "pa", "br0") && lab->attach("switch", "pb", "br0"));
    // A home LAN has a router: the limited broadcast needs a route out.
    ASSERT_TRUE(lab->defaultRoute("a", "10.9.0.254") && lab->defaultRoute("b", "10.9.0.254"));
  }
  void TearDown() override {
    // The endpoints go before the lab, because their sockets belong to the namespaces it holds.
    endpointA.reset();
    endpointB.reset();
    lab.reset();
  }
  void startBoth() {
    // Each endpoint is made and started inside its host's namespace, so its sockets belong to that
    // host. Both are waited for, since a broadcast sent before the other side is open would be
    // lost.
    ASSERT_TRUE(lab->runIn("a", [&] { endpointA = std::make_unique<LinuxUDP>(&sinkA); endpointA->start(); }));
    ASSERT_TRUE(lab->runIn("b", [&] { endpointB = std::make_unique<LinuxUDP>(&sinkB); endpointB->start(); }));
    ASSERT_TRUE(eventually([&] { return endpointA->isOpen() && endpointB->isOpen(); }));
  }
  std::string linkLocal(const std::string& host) {
    std::string out;
    // From a line such as "2: eth0 inet6 fe80::1/64 scope link" the first sed step removes
    // everything up to "inet6 " and the second everything from the slash, leaving fe80::1.
    lab->exec(host, "ip -6 -o addr show dev eth0 scope link | sed -e \"s/.*inet6 //\" -e \"s,/.*,,\"", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  std::unique_ptr<NetLab> lab;
  RecordingLan sinkA, sinkB;
  std::unique_ptr<LinuxUDP> endpointA, endpointB;
};

}  // namespace

TEST_F(LanAcrossABridge, Ipv4BroadcastAndUnicastReachTheOtherHost) {
  startBoth();
  EXPECT_FALSE(endpointA->isIpv6Mode());
  ASSERT_TRUE(endpointA->broadcast(2, 3, 0xFD, "{\"name\":\"quillmarsh_camera\"}"));
  ASSERT_TRUE(eventually([&] { return !sinkB.heard().empty(); }));
  EXPECT_EQ(sinkB.heard()[0].address, "10.9.0.1");
  EXPECT_EQ(sinkB.heard()[0].payload, "{\"name\":\"quillmarsh_camera\"}");
  ASSERT_TRUE(endpointB->sendTo(1, 2, 0xFD, "{}", "10.9.0.1"));
  // A hears its own broadcasts too (the registry drops its own address).
  EXPECT_TRUE(eventually([&] {
    // Looks for sender and payload together, since A's own broadcast may be in the list as well,
    // before or after B's datagram.
    for (const Heard& h : sinkA.heard()) {
      if (h.address == "10.9.0.2" && h.payload == "{}") return true;
    }
    return false;
  }));
}

TEST_F(LanAcrossABridge, Ipv6ModeUsesTheLinkLocalGroupAfterAFamilySwitch) {
  startBoth();
  // The flags are set before the sockets close, because the endpoints reopen by themselves and
  // take the family from their sinks; closing first could bring them back over IPv4.
  sinkA.ipv6 = true;
  sinkB.ipv6 = true;
  // The gateway link came back over IPv6: both reopen in that family.
  endpointA->closeSockets();
  endpointB->closeSockets();
  ASSERT_TRUE(eventually([&] { return endpointA->isIpv6Mode() && endpointB->isIpv6Mode() && endpointA->isOpen() && endpointB->isOpen(); }));
  ASSERT_TRUE(endpointA->broadcast(2, 3, 0xFD, "{\"v\":6}"));
  ASSERT_TRUE(eventually([&] { return !sinkB.heard().empty(); }));
  EXPECT_EQ(sinkB.heard()[0].address, linkLocal("a"));
  // A unicast send goes to the group too; the address given is not used.
  ASSERT_TRUE(endpointA->sendTo(1, 2, 0xFD, "{\"u\":1}", "10.9.0.99"));
  EXPECT_TRUE(eventually([&] { return sinkB.heard().size() >= 2; }));
}

// Camera mode broadcasts its presence once a second. Each change of the
// network is said once: sending fails (and why), it works again, it fails
// another way; not every try that fails as the one before did.
TEST(LinuxUDP, ASendThatKeepsFailingIsLoggedOncePerChangeOfState) {
  std::string why;
  if (!NetLab::available(&why)) GTEST_SKIP() << why;
  NetLab lab;
  ASSERT_TRUE(lab.addHost("cam") && lab.addHost("lan"));
  // The namespace is the camera's own: the real port is free there.
  RecordingLan sink4, sink6;
  sink6.ipv6 = true;
  LinuxUDP lan4(&sink4, LinuxUDP::kPort), lan6(&sink6, LinuxUDP::kPort);
  ASSERT_TRUE(lab.runIn("cam", [&] { lan4.start(); lan6.start(); }));
  ASSERT_TRUE(eventually([&] { return lan4.isOpen() && lan6.isOpen() && lan6.isIpv6Mode(); }));

  testsupport::LogCapture log;
  // Counts over the whole log so far, so the figures in steps are running totals. The pattern is a
  // regular expression, hence the escaped dots.
  auto lines = [&](const std::string& pattern) {
    size_t n = 0;
    for (const std::string& line : log.lines()) n += std::regex_search(line, std::regex("LinuxUDP: .*" + pattern));
    return n;
  };
  // Over IPv6, with no interface to send the group on: said once too.
  for (int second = 0; second < 5; ++second) EXPECT_FALSE(lan6.broadcast(2, 3, 0xFD, "{}"));
  EXPECT_EQ(lines("send error to ff02::1"), 1u);

  // Each step builds on the network the one before it left. The last one removes the firewall and
  // the route before the next try, so the failure goes from errno 1 straight to 101: unreachable
  // rises to 2 while again stays at 1, as no send went out in between.
  const struct {
    const char* change;
    std::function<bool()> make;  // none: as the camera starts, with no network at all
    bool sent;
    size_t unreachable, refused, again;  // lines so far: errno 101, errno 1, "works again"
  } steps[] = {
      {"no network", nullptr, false, 1, 0, 0},
      {"a LAN with its router",
       [&] { return lab.link("cam", "eth0", "10.9.7.1/24", "lan", "eth0", "10.9.7.2/24") &&
                    lab.defaultRoute("cam", "10.9.7.254"); },
       true, 1, 0, 1},
      {"a firewall refuses what leaves",
       [&] { return lab.exec("cam", "nft add table ip f && nft \"add chain ip f out { type filter hook output "
                                   "priority 0 ; policy drop ; }\"") == 0; },
       false, 1, 1, 1},
      {"the firewall gone, then the route",
       [&] { return lab.exec("cam", "nft delete table ip f && ip route del default") == 0; }, false, 2, 1, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    if (step.make) {
      ASSERT_TRUE(step.make());
    }
    for (int second = 0; second < 5; ++second) EXPECT_EQ(lan4.broadcast(2, 3, 0xFD, "{}"), step.sent);
    EXPECT_EQ(lines("send error to 255\\.255\\.255\\.255: errno 101\\b"), step.unreachable);
    // Without the word boundary, "errno 1" would also match the lines with errno 101.
    EXPECT_EQ(lines("send error to 255\\.255\\.255\\.255: errno 1\\b"), step.refused);
    EXPECT_EQ(lines("255\\.255\\.255\\.255 works again"), step.again);
  }
  lan4.stop();
  lan6.stop();
}

// The rule alone, for machines where no network can be taken away.
TEST(SendFailureLog, SaysEachChangeOfASendRoadOnce) {
  using Line = SendFailureLog::Line;
  constexpr Line kNone = Line::kNone, kFailed = Line::kFailed, kAgain = Line::kWorksAgain;
  const struct {
    const char* name;
    std::vector<int> tries;  // errno of each try, 0: it went out
    std::vector<Line> lines;
  } cases[] = {
      {"sending works: nothing to say", {0, 0}, {kNone, kNone}},
      {"no network: said at the first try only", {101, 101, 101}, {kFailed, kNone, kNone}},
      {"another reason is said", {101, 101, 1, 1}, {kFailed, kNone, kFailed, kNone}},
      {"working again is said once", {101, 0, 0}, {kFailed, kAgain, kNone}},
      {"failing again after that is said", {101, 0, 101}, {kFailed, kAgain, kFailed}},
  };
  for (const auto& c : cases) {
    // A new log counts as working, so a first 0 says nothing. Only the last outcome is compared:
    // for 101, 101, 1, 1 the third try differs from the second and is said, and for 101, 0, 101
    // the success in between makes the same errno news again.
    SendFailureLog road;
    std::vector<Line> lines;
    for (int error : c.tries) lines.push_back(road.note(error));
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}
