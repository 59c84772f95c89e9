/*
 * Checks how a PC camera's LAN stream is cut into a header and records, first on bytes fed
 * straight to LanStreamCutter, then through LinuxTcpClient on real TCP connections. The helpers
 * le16, record and answer build the bytes a server sends, and answer also writes the text that
 * joinedRecords must give for what arrived. A StreamServer child process serves those bytes, the
 * client hands what it receives to a RecordingStream, and the tests poll that sink until the two
 * texts agree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NetLab.h"
#include "P2PTestSupport.h"
#include "core/lan/LanStreamCutter.h"
#include "core/lan/LinuxTcpClient.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::eventually;

namespace {

std::string le16(size_t n) { return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)}; }
// Type byte, then the length in four bytes with the highest first, unlike the header's length,
// then the data: record(2, "unit") is 02 00 00 00 04 followed by the four letters.
std::string record(uint8_t type, const std::string& data) {
  std::string out(1, static_cast<char>(type));
  uint32_t n = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(n >> shift));
  return out + data;
}

std::vector<LanStreamCutter::Item> feed(LanStreamCutter& c, const std::string& bytes, bool* ok = nullptr) {
  std::vector<LanStreamCutter::Item> items;
  bool good = c.feed(bytes.data(), bytes.size(), &items);
  if (ok) *ok = good;
  return items;
}

// Its callbacks arrive on the client's thread while the test's thread reads, so the lists are
// guarded by the mutex and handed out as copies, and the two counters are atomic.
class RecordingStream : public LanStreamSink {
 public:
  bool playCameraId(int* id) override {
    *id = 77;
    return true;
  }
  void postHeaderFrame(const std::string& body) override {
    std::lock_guard<std::mutex> g(mutex_);
    headers_.push_back(body);
  }
  bool deliverRecord(const std::string& data, bool unit) override {
    std::lock_guard<std::mutex> g(mutex_);
    records_.push_back((unit ? "U:" : "C:") + data);
    bytes += data.size();
    return true;
  }
  void connectFailed() override { ++failures; }
  std::vector<std::string> headers() {
    std::lock_guard<std::mutex> g(mutex_);
    return headers_;
  }
  std::vector<std::string> records() {
    std::lock_guard<std::mutex> g(mutex_);
    return records_;
  }
  std::atomic<int> failures{0};
  std::atomic<size_t> bytes{0};

 private:
  std::mutex mutex_;
  std::vector<std::string> headers_, records_;
};

// The stream answer a PC camera gives: header, then units and chunks.
std::string answer(const std::string& header, int records, std::string* expected) {
  std::string out = le16(header.size()) + header;
  for (int i = 0; i < records; ++i) {
    // Each record has its own length, 1000, 1037, 1074 and so on, and the next letter, so a lost,
    // swapped or merged record changes the joined text.
    std::string data(1000 + i * 37, static_cast<char>('a' + i % 26));
    bool unit = i % 5 == 0;
    out += record(unit ? 2 : 3, data);
    expected->append(unit ? "U:" : "C:").append(data).append("|");
  }
  return out;
}

std::string joinedRecords(const std::vector<std::string>& records) {
  std::string out;
  for (const auto& r : records) out += r + "|";
  return out;
}

}  // namespace

TEST(LanStreamCutter, HeaderFirstThenTheRecordsThatCameWithIt) {
  LanStreamCutter c;
  std::string both = le16(3) + "hdr" + record(2, "unit") + record(3, "ch");
  auto items = feed(c, both);
  ASSERT_EQ(items.size(), 3u) << "records in the header's receive are not held back";
  EXPECT_TRUE(items[0].header);
  EXPECT_EQ(items[0].data, "hdr");
  EXPECT_FALSE(items[1].header);
  EXPECT_EQ(items[1].type, 2);
  EXPECT_EQ(items[1].data, "unit");
  EXPECT_EQ(items[2].data, "ch");
  EXPECT_EQ(c.buffered(), 0u);
  // The whole record is 9 bytes, 5 of them type and length; the first 3 end inside the length, so
  // nothing can be cut yet.
  items = feed(c, record(3, "next").substr(0, 3));
  EXPECT_TRUE(items.empty());
  items = feed(c, record(3, "next").substr(3));  // a record split over two segments
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].data, "next");

  LanStreamCutter empty;
  items = feed(empty, le16(0));
  ASSERT_EQ(items.size(), 1u) << "a header of length 0 is still a header";
  EXPECT_TRUE(items[0].data.empty());
}

TEST(LanStreamCutter, RefusesRecordsThatCanNeverBeBuffered) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The sizes passed to std::string matter where the bytes contain zeros: without one, 03 00 80 00
  // 01 would end after its first byte. That length is 0x800001, or 8388609, one more than 8 MiB.
  const Case cases[] = {
      {"length 0xFFFFFFFF", std::string("\x02\xFF\xFF\xFF\xFF", 5)},
      {"length just over the largest record", std::string("\x03\x00\x80\x00\x01", 5)},
      {"unknown record type", record(9, "x")},
  };
  for (const Case& c : cases) {
    LanStreamCutter cutter;
    // An empty header goes first, since the cutter takes the opening bytes for a header's length;
    // otherwise the case would not be read as a record.
    feed(cutter, le16(0));
    bool ok = true;
    feed(cutter, c.bytes, &ok);
    EXPECT_FALSE(ok) << c.what;
  }
}

namespace {

// The python stand-in of the camera's stream server, run where `prefix`
// says (a network namespace or here).
struct StreamServer {
  testsupport::TempDir dir;
  FILE* pipe = nullptr;
  int port = 0;
  // Returns once the server has printed its ready line, so no client is started before that. The
  // port comes from the line, which lets a test ask for port 0.
  bool start(const std::string& prefix, const std::string& bind, int wantPort, const std::string& bytes,
             const std::string& extra = "") {
    testsupport::writeFile(dir.file("answer.bin"), bytes);
    std::string cmd = prefix + " " + testsupport::python3() + " " + std::string(ORVENDALE_SOURCE_DIR) +
                      "/tests/peers/lanstream/get_video_server.py --bind " + bind + " --port " +
                      std::to_string(wantPort) + " --answer " + dir.file("answer.bin") + " " + extra;
    pipe = popen(cmd.c_str(), "r");
    if (!pipe) return false;
    char line[64] = "";
    if (!fgets(line, sizeof line, pipe)) return false;
    return sscanf(line, "ready %d", &port) == 1;
  }
  ~StreamServer() {
    // pclose waits for the server to exit, and dir is destroyed only after this body, so
    // answer.bin outlives the process it was written for.
    if (pipe) pclose(pipe);
  }
};

}  // namespace

TEST(LinuxTcpClient, PullsTheStreamAndPostsTheHeaderAsARelayedOne) {
  std::string expected;
  std::string bytes = answer(std::string(300, 'h'), 40, &expected);
  StreamServer server;
  ASSERT_TRUE(server.start("", "127.0.0.1", 0, bytes, "--chunk 777 --hold 0.5"));
  // Declared before the client, the sink is destroyed after it, so the client's thread cannot call
  // a sink that is gone.
  RecordingStream sink;
  LinuxTcpClient client(&sink);
  client.startVideo("127.0.0.1", server.port);
  ASSERT_TRUE(eventually([&] { return joinedRecords(sink.records()) == expected; }))
      << sink.records().size() << " records";
  ASSERT_EQ(sink.headers().size(), 1u);
  // The five bytes in front are 01 and the camera id 77 from playCameraId in four bytes, highest
  // first; the stream's own length prefix is not passed on.
  EXPECT_EQ(sink.headers()[0], std::string("\x01\x00\x00\x00\x4D", 5) + std::string(300, 'h'));
  EXPECT_TRUE(eventually([&] { return client.getState() == LinuxTcpClient::kClosed; }))
      << "the server's close ends the link";
}

TEST(LinuxTcpClient, AMalformedRecordClosesTheLink) {
  std::string bytes = le16(0) + record(2, "ok") + std::string("\x02\xFF\xFF\xFF\xFF", 5) + std::string(5000, 'g');
  StreamServer server;
  ASSERT_TRUE(server.start("", "127.0.0.1", 0, bytes, "--chunk 1 --hold 3"));
  RecordingStream sink;
  LinuxTcpClient client(&sink);
  client.startVideo("127.0.0.1", server.port);
  EXPECT_TRUE(eventually([&] { return client.getState() == LinuxTcpClient::kClosed && !sink.records().empty(); }));
  // Only "ok" comes through: the impossible length ends the stream, and the 5000 bytes after it
  // are not delivered.
  EXPECT_EQ(sink.records().size(), 1u);
}

TEST(LinuxTcpClient, AFailedConnectTellsTheViewOnce) {
  int port;
  {
    // A port that was free a moment ago: nothing listens there now.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    close(fd);
  }
  RecordingStream sink;
  auto client = std::make_unique<LinuxTcpClient>(&sink);
  // Every address of the name is tried (loopback over IPv6 and IPv4 where
  // both exist); the view hears of the failure once, after the last.
  client->startVideo("localhost", port);
  // Waits for one or more, not exactly one, so that a second report is left for the exact check
  // after the join.
  ASSERT_TRUE(eventually([&] { return sink.failures >= 1; }));
  EXPECT_EQ(client->getState(), LinuxTcpClient::kClosed);
  // Destroying the client joins its thread: whatever else the attempt had
  // to tell the view has been told by then.
  client.reset();
  EXPECT_EQ(sink.failures, 1);
}

TEST(LinuxTcpClient, PullsTheStreamFromAPcCameraAcrossTheLan) {
  std::string why;
  if (!NetLab::available(&why)) GTEST_SKIP() << why;
  NetLab lab;
  for (const char* h : {"switch", "viewer", "camera"}) ASSERT_TRUE(lab.addHost(h));
  ASSERT_TRUE(lab.bridge("switch", "br0", ""));
  ASSERT_TRUE(lab.link("viewer", "eth0", "10.9.1.1/24", "switch", "pv", ""));
  ASSERT_TRUE(lab.link("camera", "eth0", "10.9.1.2/24", "switch", "pc", ""));
  ASSERT_TRUE(lab.attach("switch", "pv", "br0") && lab.attach("switch", "pc", "br0"));
  std::string expected;
  std::string bytes = answer(std::string(120, 'h'), 200, &expected);
  StreamServer server;
  ASSERT_TRUE(server.start("ip netns exec " + lab.nsName("camera"), "10.9.1.2", LinuxTcpClient::kStreamPort, bytes,
                           "--chunk 1400 --hold 1"));
  RecordingStream sink;
  std::unique_ptr<LinuxTcpClient> client;
  // Made and started inside the viewer's namespace, so the connection has to cross the bridge to
  // reach 10.9.1.2.
  ASSERT_TRUE(lab.runIn("viewer", [&] {
    client = std::make_unique<LinuxTcpClient>(&sink);
    client->startVideo("10.9.1.2", LinuxTcpClient::kStreamPort);
  }));
  EXPECT_TRUE(eventually([&] { return joinedRecords(sink.records()) == expected; }));
  EXPECT_EQ(sink.headers().size(), 1u);

  // A name that resolves nowhere is tried once as a dotted address, fails,
  // and the view hears it once.
  RecordingStream unresolved;
  std::unique_ptr<LinuxTcpClient> second;
  ASSERT_TRUE(lab.runIn("viewer", [&] {
    second = std::make_unique<LinuxTcpClient>(&unresolved);
    second->startVideo("camera-pc.invalid", LinuxTcpClient::kStreamPort);
  }));
  EXPECT_TRUE(eventually([&] { return unresolved.failures == 1; }));
  client.reset();
  second.reset();
}
