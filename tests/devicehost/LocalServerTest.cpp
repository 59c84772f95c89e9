// The LAN stream server on a real socket: curl as the MJPEG client (credentials,
// error pages, encrypted parts), a raw "GET_VIDEO" client whose decrypted
// stream ffprobe decodes, and clients that misbehave.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/value.h>

#include <dirent.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "core/base/AccountMode.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/JsonText.h"
#include "core/base/MD5.h"
#include "core/lan/CameraChannelPacket.h"
#include "core/lan/LinuxTcpClient.h"
#include "core/lan/LocalStreamMessage.h"
#include "core/media/StreamHeader.h"
#include "core/session/AccountData.h"
#include "devicehost/DeviceHostFixture.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/serve/LocalRequest.h"
#include "devicehost/serve/LocalServer.h"
#include "devicehost/serve/ReaderPace.h"
#include "devicehost/ClipFeeder.h"
#include "support/LoopbackConnect.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/PortReportingProcess.h"
#include "support/TempDir.h"

namespace {

using testsupport::runCommand;
using testsupport::TempDir;

const std::string kLocalUser = "tamberlyn";
const std::string kLocalPassword = "pa55&word";

TEST(LocalRequest, ParsesTheRequestLineWithinItsLimits) {
  struct Row {
    const char* text;
    LocalRequest::Kind kind;
    const char* method;
    const char* path;
    const char* user;
    const char* password;
  };
  using K = LocalRequest::Kind;
  const Row rows[] = {
      {"GET_VIDEO", K::kStream, "", "", "", ""},
      // Anything around it makes an HTTP line whose method is too long.
      {"GET_VIDEO\n", K::kInvalid, "", "", "", ""},
      {"GET /video.mjpeg?u=cam&p=abc HTTP/1.1\r\nHost: x\r\n\r\n", K::kHttp, "GET", "/video.mjpeg", "cam", "abc"},
      {"GET /video.mjpeg?p=abc&u=cam HTTP/1.1\r\n", K::kHttp, "GET", "/video.mjpeg", "abc", "cam"},
      {"GET /video.mjpeg HTTP/1.1\r\n", K::kHttp, "GET", "/video.mjpeg", "", ""},
      {"GET /index.html", K::kHttp, "GET", "/index.html", "", ""},
      {"PUT / HTTP/1.1\r\n", K::kHttp, "PUT", "/", "", ""},
      {"DELETE / HTTP/1.1\r\n", K::kInvalid, "", "", "", ""},
      {"", K::kInvalid, "", "", "", ""},
  };
  for (const Row& r : rows) {
    LocalRequest q = LocalRequest::parse(r.text);
    EXPECT_EQ(q.kind, r.kind) << r.text;
    EXPECT_EQ(q.method, r.method) << r.text;
    EXPECT_EQ(q.path, r.path) << r.text;
    EXPECT_EQ(q.user, r.user) << r.text;
    EXPECT_EQ(q.password, r.password) << r.text;
  }
}

TEST(LocalRequest, OverLongPartsMakeTheRequestUnusable) {
  struct Row {
    std::string text;
    bool usable;
  };
  const Row rows[] = {
      {"GET /" + std::string(48, 'a') + " HTTP/1.1", true},
      {"GET /" + std::string(49, 'a') + " HTTP/1.1", false},
      {"GET /v?u=" + std::string(49, 'u') + "&p=x HTTP/1.1", true},
      {"GET /v?u=" + std::string(50, 'u') + "&p=x HTTP/1.1", false},
      {"GET /v?u=a&p=" + std::string(199, 'p') + " HTTP/1.1", true},
      {"GET /v?u=a&p=" + std::string(200, 'p') + " HTTP/1.1", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(LocalRequest::parse(r.text).kind == LocalRequest::Kind::kHttp, r.usable) << r.text.size();
  }
}

TEST(LocalRequest, PostReadsItsContentLength) {
  EXPECT_EQ(LocalRequest::parse("POST /up HTTP/1.1\r\nContent-Length: 42\r\n\r\n").contentLength, 42);
  EXPECT_EQ(LocalRequest::parse("POST /up HTTP/1.1\r\n\r\n").contentLength, -1);
}

// What a viewer's host shows the camera at one look: the window it
// announces, whether bytes wait for it, and whether it acknowledged more
// since the look before.
struct HostLook {
  uint64_t window;
  bool waiting;
  bool takes;
};

// The judgement against the shapes a host's kernel gives, a look every
// quarter second of the test's clock. Hosts that read keep their place
// whatever their window does (it grows, is lowered for good, sits at 65535
// without scaling) and through an outage or a moment held up; a host whose
// buffer fills and stays full is ended, once or however often it renews,
// and a window of 0 with nothing waiting for it (a still scene) is no sign
// of anything.
TEST(ReaderPace, EndsHostsThatKeepTheirWindowShutAndKeepsEveryReader) {
  constexpr uint64_t kWide = 64 * 1024;
  const auto reads = [](double) { return HostLook{kWide, true, true}; };
  const auto full = [](double) { return HostLook{0, true, false}; };
  struct Case {
    const char* name;
    // The look at second t of the current connection.
    std::function<HostLook(double t)> look;
    int renewEvery;  // seconds; 0: one connection
    int endsAt;      // the first second judged far behind; -1: never
  } cases[] = {
      {"a reader", reads, 0, -1},
      {"a reader whose window grows for 30 s", [](double t) { return HostLook{static_cast<uint64_t>(14'600 + t * 8'000), true, true}; }, 0, -1},
      {"a reader whose window is lowered for good", [](double t) { return HostLook{t < 10 ? 229'904u : 7'168u, true, true}; }, 0, -1},
      {"a reader without window scaling", [](double) { return HostLook{65'535, true, true}; }, 0, -1},
      {"a reader whose link is out for 8 s", [](double t) { return HostLook{kWide, true, t < 5 || t >= 13}; }, 0, -1},
      {"a reader held up 3 s, its buffer full", [](double t) { return t >= 10 && t < 13 ? HostLook{0, true, false} : HostLook{kWide, true, true}; }, 0, -1},
      {"a busy reader, its buffer full half a second in every five",
       [](double t) { return std::fmod(t, 5.0) < 4.5 ? HostLook{kWide, true, true} : HostLook{0, true, false}; }, 0, -1},
      {"a viewer that asks again every 8 s", reads, 8, -1},
      {"a still scene behind a shut window", [](double) { return HostLook{0, false, false}; }, 0, -1},
      {"a host whose buffer is full from second 3", [](double t) { return t < 3 ? HostLook{kWide, true, true} : HostLook{0, true, false}; }, 0, 9},
      {"the same, renewing every 8 s", [](double t) { return t < 3 ? HostLook{kWide, true, true} : HostLook{0, true, false}; }, 8, 13},
      {"a host full at once, renewing every 2 s", full, 2, 8},
      {"a host full at once, renewing every 4 s", full, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderPace pace;
    uint64_t acked = 0;
    double connectedAt = 0;
    pace.begin(0, {acked, c.look(0).window, 0});
    int endsAt = -1;
    for (int q = 1; q <= 40 * 4 && endsAt < 0; ++q) {
      const int64_t ms = q * 250;
      if (c.renewEvery > 0 && q % (c.renewEvery * 4) == 0) {
        pace.end(ms - 10);
        connectedAt = q / 4.0;
        pace.begin(ms, {acked, c.look(0).window, 0});
        continue;
      }
      const HostLook look = c.look(q / 4.0 - connectedAt);
      if (look.takes) acked += 1448;
      if (pace.farBehind(ms, {acked, look.window, look.waiting ? 4096u : 0u})) endsAt = (q + 3) / 4;
    }
    EXPECT_EQ(endsAt, c.endsAt) << pace.lastFigures();
  }
}

// A host once ended is refused while its shut time lies within the window,
// and served again once the window has passed over it.
TEST(ReaderPace, AnEndedHostIsServedAgainOnceTheWindowHasPassed) {
  ReaderPace pace;
  pace.begin(0, {0, 0, 0});
  int64_t ms = 0;
  bool ended = false;
  while (!ended && ms < 30'000) {
    ms += 250;
    ended = pace.farBehind(ms, {0, 0, 4096});
  }
  ASSERT_TRUE(ended);
  pace.end(ms);
  EXPECT_TRUE(pace.judge(ms + 1'000)) << "asking again at once";
  EXPECT_TRUE(pace.judge(ms + ReaderPace::kWindowMs - ReaderPace::kShutMs - 1'000));
  EXPECT_FALSE(pace.judge(ms + ReaderPace::kWindowMs)) << pace.lastFigures();
}

TEST(LocalServerPages, ErrorPagesEscapeWhatTheClientSent) {
  std::string page401 = LocalServer::errorPage(401, "");
  size_t body = page401.find("\r\n\r\n") + 4;
  EXPECT_EQ(page401.size() - body, 234u);
  EXPECT_NE(page401.find("content-length:234\r\n"), std::string::npos);
  std::string page404 = LocalServer::errorPage(404, "/<script>alert(1)</script>");
  EXPECT_EQ(page404.find("<script>"), std::string::npos);
  EXPECT_NE(page404.find("/&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page404.rfind("HTTP/1.1 404 OK\r\n", 0), 0u);
  EXPECT_NE(LocalServer::errorPage(501, "PUT").find("PUT: Httpd does not implement this method"),
            std::string::npos);
}

class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AccountData::resetInstanceForTest();
    AccountData* session = AccountData::getInstance();
    session->setMode(kModeCamera);
    session->setDeviceKey(kMediaKey);
    Json::Value camera;
    camera["id"] = 41;
    camera["username"] = kLocalUser;
    camera["password"] = kLocalPassword;
    session->setLocalCameraInfo(jsonToString(camera));
    server = std::make_unique<LocalServer>(&buffers, 0);
    ASSERT_TRUE(server->start());
    port = server->boundPort();
  }
  void TearDown() override {
    server->stop();
    AccountData::getInstance()->setMode(kModeSignedOut);
  }
  std::string url(const std::string& pathAndQuery) {
    return "http://127.0.0.1:" + std::to_string(port) + pathAndQuery;
  }
  // curl's status code for a request (with -X method).
  // source: the loopback address curl connects from (another LAN host).
  // maxSeconds ends a stream that never ends by itself; a request that
  // waits for a server time-out (3 s) needs room on a loaded machine.
  int status(const std::string& pathAndQuery, const std::string& method = "GET", std::string* page = nullptr,
             const std::string& source = "", int maxSeconds = 20) {
    std::string out;
    const std::string from = source.empty() ? "" : " --interface " + source;
    runCommand("curl -s --max-time " + std::to_string(maxSeconds) + from + " -X " + method + " -o '" +
                   dir.file("page") + "' -w '%{http_code}' '" + url(pathAndQuery) + "'",
               &out);
    if (page) runCommand("cat '" + dir.file("page") + "'", page);
    return atoi(out.c_str());
  }
  void setPicture() {
    std::string rgba(32 * 24 * 4, '\0');
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<char>(i * 7);
    AccountData::getInstance()->setSnapshotData(reinterpret_cast<const unsigned char*>(rgba.data()), rgba.size(),
                                                32, 24);
    picture = rgba;
  }

  // The camera captures a 160x120 clip in a loop into the live buffers;
  // null when ffmpeg could not make the clip.
  std::unique_ptr<clipfeeder::Feeder> startCamera() {
    std::vector<clipfeeder::Unit> clip = clipfeeder::makeClip(dir);
    if (clip.empty()) return nullptr;
    CameraServer::Hooks hooks;
    hooks.captureSize = [](uint16_t* w, uint16_t* h) {
      *w = 160;
      *h = 120;
    };
    buffers.setHooks(hooks);
    auto feeder = std::make_unique<clipfeeder::Feeder>(&buffers, std::move(clip));
    feeder->start();
    return feeder;
  }

  // From here on the server's clock moves only when the test moves it.
  void useSteppedClock() {
    server->stop();
    server = std::make_unique<LocalServer>(&buffers, 0, [this] { return clock.load(); });
    ASSERT_TRUE(server->start());
    port = server->boundPort();
  }

  TempDir dir;
  CameraServer buffers;
  std::atomic<int64_t> clock{1'000'000};
  std::unique_ptr<LocalServer> server;
  int port = 0;
  std::string picture;
};

TEST_F(LocalServerTest, CurlWithTheRightCredentialsGetsEncryptedPicturesEvery500Ms) {
  setPicture();
  std::string md5 = MD5::md5Hex(kLocalPassword);
  std::string headers;
  runCommand("curl -s --max-time 3 -D - -o '" + dir.file("stream") + "' '" +
                 url("/video.mjpeg?u=" + kLocalUser + "&p=" + md5) + "'",
             &headers);
  EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << headers;
  EXPECT_NE(headers.find("multipart/x-mixed-replace;boundary=myboundary"), std::string::npos);
  std::string stream;
  runCommand("cat '" + dir.file("stream") + "'", &stream);
  std::string partHead = LocalServer::mjpegPartHeader(32, 24, picture.size(), picture.size());
  size_t first = stream.find(partHead);
  ASSERT_NE(first, std::string::npos);
  // Three seconds hold a part at the start and one every 500 ms after it.
  int parts = 0;
  for (size_t at = first; at != std::string::npos; at = stream.find(partHead, at + 1)) ++parts;
  EXPECT_GE(parts, 2);
  unsigned char iv[16] = {};
  std::string cipher = stream.substr(first + partHead.size(), picture.size());
  EXPECT_EQ(DecodeAESWithIV(kMediaKey, cipher, iv), picture);
}

TEST_F(LocalServerTest, WrongCredentialsUnknownPathsAndMethodsGetTheirPages) {
  setPicture();
  std::string md5 = MD5::md5Hex(kLocalPassword);
  std::string upper = md5;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  struct Row {
    std::string path;
    std::string method;
    int code;
  };
  const Row rows[] = {
      {"/video.mjpeg?u=" + kLocalUser + "&p=" + upper, "GET", 401},
      {"/video.mjpeg?u=" + md5 + "&p=" + kLocalUser, "GET", 401},
      {"/video.mjpeg?u=" + kLocalUser + "&p=" + MD5::md5Hex("guess"), "GET", 401},
      {"/video.mjpeg", "GET", 401},
      {"/index.html", "GET", 404},
      {"/", "PUT", 501},
  };
  for (const Row& r : rows) {
    std::string page;
    EXPECT_EQ(status(r.path, r.method, &page), r.code) << r.path;
    if (r.code == 404) {
      EXPECT_NE(page.find("/index.html"), std::string::npos);
    }
    if (r.code == 501) {
      EXPECT_NE(page.find("PUT"), std::string::npos);
    }
  }
}

// Failures lock out the address they come from, not the LAN: another
// host (curl from a second loopback address) still gets the stream.
TEST_F(LocalServerTest, RepeatedFailuresLockTheStreamOutForThatAddress) {
  setPicture();
  const std::string right = "/video.mjpeg?u=" + kLocalUser + "&p=" + MD5::md5Hex(kLocalPassword);
  for (int i = 0; i < LocalServer::kMaxFailures; ++i) {
    EXPECT_EQ(status("/video.mjpeg?u=" + kLocalUser + "&p=wrong", "GET", nullptr, "127.0.0.2"), 401);
  }
  EXPECT_EQ(status(right, "GET", nullptr, "127.0.0.2"), 401);
  // The stream's status comes before curl's time limit cuts the stream.
  EXPECT_EQ(status(right, "GET", nullptr, "127.0.0.3", 5), 200);
  EXPECT_EQ(status(right, "GET", nullptr, "", 5), 200);
}

TEST_F(LocalServerTest, AClientThatNeverReadsStallsNeitherTheServerNorItsStop) {
  // A big picture fills the socket buffers of a client that never reads.
  std::string rgba(640 * 480 * 4, 'x');
  AccountData::getInstance()->setSnapshotData(reinterpret_cast<const unsigned char*>(rgba.data()), rgba.size(),
                                              640, 480);
  int sleeper = connectTo(port);
  ASSERT_GE(sleeper, 0);
  int small = 1024;
  setsockopt(sleeper, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::string request = "GET /video.mjpeg?u=" + kLocalUser + "&p=" + MD5::md5Hex(kLocalPassword) + " HTTP/1.1\r\n\r\n";
  ASSERT_EQ(send(sleeper, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  // Others are still served meanwhile.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(status("/index.html"), 404);
  server->stop();
  close(sleeper);
}

TEST_F(LocalServerTest, ConnectionsThatSendNothingDoNotBlockTheWorkers) {
  std::vector<int> idle;
  for (int i = 0; i < LocalServer::kWorkers; ++i) idle.push_back(connectTo(port));
  // Silent connections wait for their request at the door, not in a worker.
  EXPECT_EQ(status("/index.html"), 404);
  for (int s : idle) close(s);
}

// A raw "GET_VIDEO" client: the 2-byte length, the header, then items.
// source: the loopback address it connects from (another LAN host).
struct StreamClient {
  explicit StreamClient(int port, const char* source = nullptr)
      : socket(testsupport::connectLoopback(port, source)) {
    if (socket >= 0) send(socket, "GET_VIDEO", 9, 0);
    // Only a failing read waits this long.
    timeval tv{20, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~StreamClient() {
    if (socket >= 0) close(socket);
  }
  // Reads until `keyFrames` key records arrived or the connection ends.
  void readUntil(int keyFrames) {
    MediaChunkReassembler reader(kMediaKey);
    char buffer[16384];
    while (collected.keyRecords < keyFrames) {
      ssize_t n = recv(socket, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      bytes.append(buffer, static_cast<size_t>(n));
      size_t used = 0;
      if (header.empty()) {
        if (LocalStreamMessage::parseHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &used,
                                            &header) != LocalStreamMessage::Parse::kItem) {
          continue;
        }
        first = bytes.substr(0, 2);
        bytes.erase(0, used);
      }
      for (;;) {
        uint8_t kind = 0;
        std::string cipher;
        auto parsed = LocalStreamMessage::parseItem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                    &used, &kind, &cipher);
        if (parsed == LocalStreamMessage::Parse::kNeedMore) break;
        if (parsed == LocalStreamMessage::Parse::kError) return;
        kinds.insert(kind);
        reader.push(kind, reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size());
        bytes.erase(0, used);
      }
      clipfeeder::drain(reader, &collected);
    }
  }
  bool closedByServer() {
    char c;
    return recv(socket, &c, 1, 0) == 0;
  }
  // Reads and drops what still comes until the server closes (true) or the
  // time is up.
  bool closedWithin(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[16384];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{socket, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = recv(socket, buffer, sizeof buffer, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
    return false;
  }

  int socket;
  std::string bytes;
  std::string first;
  std::string header;
  std::set<uint8_t> kinds;
  clipfeeder::Collected collected;
};

TEST_F(LocalServerTest, GetVideoStreamsTheEncryptedCameraToEveryViewerAndItDecodes) {
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  // Two hosts: a host holds one session.
  StreamClient a(port, "127.0.0.2"), b(port, "127.0.0.3");
  a.readUntil(3);
  b.readUntil(3);
  feeder->stop();
  for (StreamClient* c : {&a, &b}) {
    ASSERT_EQ(c->first.size(), 2u);
    // The length in host (little-endian) order, then the unpadded header.
    EXPECT_EQ(static_cast<uint8_t>(c->first[0]) | (static_cast<uint8_t>(c->first[1]) << 8), c->header.size());
    t_VideoHeader h;
    std::string vx, ax;
    ASSERT_TRUE(StreamHeader::parse(reinterpret_cast<const uint8_t*>(c->header.data()), c->header.size(), &h, &vx, &ax));
    EXPECT_EQ(h.width, 160);
    EXPECT_EQ(c->kinds, (std::set<uint8_t>{2, 3}));
    EXPECT_GE(c->collected.keyRecords, 3);
    EXPECT_GT(c->collected.audioRecords, 0);
    EXPECT_GT(clipfeeder::decodedFrames(dir, c->collected.video), 10);
  }
}

// What our own LAN stream client hands its live view.
class ViewSink : public LanStreamSink {
 public:
  bool playCameraId(int* cameraId) override {
    *cameraId = 41;
    return true;
  }
  void postHeaderFrame(const std::string& body) override {
    std::lock_guard<std::mutex> guard(mutex);
    headers.push_back(body);
  }
  bool deliverRecord(const std::string& data, bool unit) override {
    std::lock_guard<std::mutex> guard(mutex);
    reader.push(unit ? 2 : 3, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    clipfeeder::drain(reader, &collected);
    return true;
  }
  int keyRecords() {
    std::lock_guard<std::mutex> guard(mutex);
    return collected.keyRecords;
  }
  void connectFailed() override { ended = true; }
  void streamEnded() override { ended = true; }
  std::atomic<bool> ended{false};
  std::mutex mutex;
  std::vector<std::string> headers;
  MediaChunkReassembler reader{kMediaKey};
  clipfeeder::Collected collected;
};

TEST_F(LocalServerTest, OurLanStreamClientPlaysTheCamera) {
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  ViewSink view;
  {
    LinuxTcpClient client(&view);
    ASSERT_TRUE(client.startVideo("127.0.0.1", port));
    ASSERT_TRUE(testsupport::eventually([&] { return view.keyRecords() >= 3; }));
    client.Close();
  }
  feeder->stop();
  std::lock_guard<std::mutex> guard(view.mutex);
  ASSERT_EQ(view.headers.size(), 1u);
  CameraChannelPacket::Parsed header;
  ASSERT_TRUE(CameraChannelPacket::parse(view.headers[0], &header));
  EXPECT_EQ(header.cameraId, 41u);
  EXPECT_GT(clipfeeder::decodedFrames(dir, view.collected.video), 10);
}

TEST_F(LocalServerTest, AFourthStreamRequestIsClosedLeavingASlotForP2P) {
  // A running camera holds the three sessions open: each is known to run once
  // its client has a key record, however slowly the machine starts them.
  // One session per host: the three come from three addresses.
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  const char* hosts[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  std::vector<std::unique_ptr<StreamClient>> clients;
  for (int i = 0; i < LocalServer::kMaxStreamSessions; ++i) {
    clients.push_back(std::make_unique<StreamClient>(port, hosts[i]));
    clients.back()->readUntil(1);
    ASSERT_GE(clients.back()->collected.keyRecords, 1) << "session " << i;
  }
  StreamClient extra(port, "127.0.0.5");
  EXPECT_TRUE(extra.closedByServer());
  // The slot left over is the P2P output's.
  int slot = -1;
  int id = buffers.addClient(&slot);
  EXPECT_GT(id, 0);
  EXPECT_EQ(slot, CameraServer::kSlots - 1);
  buffers.removeClient(slot, id);
  feeder->stop();
}

// A host on the LAN that asks for the stream and never reads a byte: its
// receive buffer is so small that the first bytes fill it.
struct NonReader {
  NonReader(int port, const char* source) : socket(testsupport::connectLoopback(port, source, 2048)) {
    if (socket >= 0) send(socket, "GET_VIDEO", 9, 0);
  }
  ~NonReader() {
    if (socket >= 0) close(socket);
  }
  // Bytes that reached it and lie unread.
  int unread() const {
    int n = 0;
    return ioctl(socket, FIONREAD, &n) == 0 ? n : 0;
  }
  // Reads what lay unread: true when the server ended the connection.
  bool closedByServer() {
    timeval tv{20, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[16384];
    for (;;) {
      ssize_t n = recv(socket, buffer, sizeof buffer, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }
  int socket;
};

// Three hosts ask for the stream and never read. A small, low-rate picture
// fills none of the server's buffers for minutes, and the request carries no
// credential, so they held every place on the LAN for as long as the camera
// ran. Once each has taken nothing for kStalledReaderMs of the server's clock
// while bytes waited for it, its session ends and a viewer that reads is served.
TEST_F(LocalServerTest, HostsThatNeverReadGiveTheirStreamPlacesBack) {
  useSteppedClock();
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  std::vector<std::unique_ptr<NonReader>> strangers;
  for (const char* host : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    strangers.push_back(std::make_unique<NonReader>(port, host));
    ASSERT_GE(strangers.back()->socket, 0) << host;
  }
  // A session has begun once its first bytes lie unread at its host.
  ASSERT_TRUE(testsupport::eventually([&] {
    return std::all_of(strangers.begin(), strangers.end(), [](const auto& s) { return s->unread() > 0; });
  }));
  ASSERT_EQ(server->streamSessionCount(), LocalServer::kMaxStreamSessions);
  StreamClient turnedAway(port, "127.0.0.5");
  EXPECT_TRUE(turnedAway.closedByServer()) << "the three hold every place";

  // A second of the server's time per look.
  ASSERT_TRUE(testsupport::eventually([&] {
    clock += 1000;
    return server->streamSessionCount() == 0;
  }));
  for (auto& s : strangers) EXPECT_TRUE(s->closedByServer());
  StreamClient viewer(port, "127.0.0.5");
  viewer.readUntil(2);
  EXPECT_GE(viewer.collected.keyRecords, 2);
  feeder->stop();
}

// A viewer that reads everything on a thread of its own, counting the bytes.
struct ReadingViewer {
  ReadingViewer(int port, const char* source) : socket(testsupport::connectLoopback(port, source)) {
    if (socket < 0) return;
    send(socket, "GET_VIDEO", 9, 0);
    reader = std::thread([this] {
      char buffer[16384];
      while (!leaving) {
        // A viewer held up a moment (a busy machine) reads nothing meanwhile.
        if (paused) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes += static_cast<size_t>(n);
      }
      ended = true;
    });
  }
  ~ReadingViewer() {
    if (socket < 0) return;
    leaving = true;
    shutdown(socket, SHUT_RDWR);
    reader.join();
    close(socket);
  }
  int socket;
  std::thread reader;
  std::atomic<size_t> bytes{0};
  std::atomic<bool> ended{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> leaving{false};
};

// Viewers that keep reading keep their places however long they watch: a
// minute of the server's clock, moved a second at a time while each takes
// more, cuts none of them, and a fourth request is still refused (the slot
// left is the P2P output's).
TEST_F(LocalServerTest, ViewersThatKeepReadingKeepTheirPlacesAsTimePasses) {
  useSteppedClock();
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  std::vector<std::unique_ptr<ReadingViewer>> viewers;
  for (const char* host : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    viewers.push_back(std::make_unique<ReadingViewer>(port, host));
    ASSERT_GE(viewers.back()->socket, 0) << host;
  }
  for (int second = 0; second <= 60; ++second) {
    std::vector<size_t> before;
    for (auto& v : viewers) before.push_back(v->bytes);
    ASSERT_TRUE(testsupport::eventually([&] {
      for (size_t i = 0; i < viewers.size(); ++i) {
        if (viewers[i]->ended || viewers[i]->bytes <= before[i]) return false;
      }
      return true;
    })) << "a viewer got nothing more at second " << second;
    clock += 1000;
  }
  StreamClient fourth(port, "127.0.0.5");
  EXPECT_TRUE(fourth.closedByServer());
  EXPECT_EQ(server->streamSessionCount(), LocalServer::kMaxStreamSessions);
  for (auto& v : viewers) EXPECT_FALSE(v->ended);
  feeder->stop();
}

// A host holds one stream session: its newer request takes the session
// over (a viewer that comes back before its old connection is noticed
// gone), so a stranger cannot hold the others' sessions from one address.
TEST_F(LocalServerTest, ANewerStreamRequestFromTheSameHostTakesItsSessionOver) {
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  StreamClient other(port, "127.0.0.3");
  other.readUntil(1);
  StreamClient first(port, "127.0.0.2");
  first.readUntil(1);
  ASSERT_GE(first.collected.keyRecords, 1);
  StreamClient second(port, "127.0.0.2");
  second.readUntil(2);
  EXPECT_GE(second.collected.keyRecords, 2);
  // The first is cut: what it still reads ends with the server's close.
  EXPECT_TRUE(first.closedWithin(20000));
  // The other host's session runs on.
  other.readUntil(other.collected.keyRecords + 2);
  EXPECT_GE(other.collected.keyRecords, 3);
  feeder->stop();
}

// A LAN host that asks for the stream and reads it a byte per second of
// the server's clock, or not at all, its receive buffer free to take the
// stream in for it meanwhile.
struct Stranger {
  // segment: the largest segment it takes (0: loopback's own, 64 KiB; 1448
  // on an Ethernet or Wi-Fi LAN, where its window grows over many segments).
  Stranger(int port, const char* source, int receiveBuffer, int segment = 0) : socket(-1) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return;
    sockaddr_in local{}, server{};
    local.sin_family = server.sin_family = AF_INET;
    inet_pton(AF_INET, source, &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    server.sin_port = htons(static_cast<uint16_t>(port));
    if ((receiveBuffer > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) ||
        (segment > 0 && setsockopt(s, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment) != 0) ||
        bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      close(s);
      return;
    }
    socket = s;
    send(socket, "GET_VIDEO", 9, 0);
  }
  ~Stranger() {
    if (socket >= 0) close(socket);
  }
  void readAByte() {
    char c;
    recv(socket, &c, 1, MSG_DONTWAIT);
  }
  // The server ended it, with bytes still unread here.
  bool closedByServer() const {
    pollfd p{socket, POLLRDHUP, 0};
    return socket < 0 || (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0);
  }
  int socket;
};

// Three strangers hold the three stream places; each asks again as soon as
// it is cut, and the renewing kind every 8 s as well (a new request from
// the same address takes its session over). A viewer on a fourth host asks
// each time it is turned away. The strangers' buffers are small enough to
// fill within a renewal, and their places are judged by how long their
// windows stood shut, over a window carried across their renewals: the
// viewer gets a place while they keep trying, and keeps it through a
// moment of 3 s in which it reads nothing. The server's clock moves a
// second for every sixteen packets of the camera's clip (about half a
// second), so that its small picture comes at about the rate of the
// synthetic test picture (40 kbit/s).
TEST_F(LocalServerTest, AViewerIsServedWhileStrangersThatTakeLittleOrRenewKeepTrying) {
  struct Case {
    const char* name;
    int receiveBuffer;  // the strangers' (0: the system's)
    bool readsAByte;    // a byte per second, or nothing
    int renewEvery;     // seconds; 0: only once cut
    int segment;        // the strangers' largest segment (0: loopback's)
  } cases[] = {
      {"readers of a byte a second", 4096, true, 0, 0},
      {"non-readers renewing every 8 s", 4096, false, 8, 0},
      {"non-readers renewing every 8 s, LAN-sized segments", 4096, false, 8, 1448},
      {"non-readers renewing every 4 s, LAN-sized segments", 4096, false, 4, 1448},
  };
  constexpr int kSeconds = 45;
  constexpr size_t kServedBytes = 4096;  // the header and a key frame at least
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  const char* hosts[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useSteppedClock();  // a server that has seen none of these hosts
    std::vector<std::unique_ptr<Stranger>> strangers;
    for (const char* host : hosts) {
      strangers.push_back(std::make_unique<Stranger>(port, host, c.receiveBuffer, c.segment));
    }
    ASSERT_TRUE(testsupport::eventually([&] { return server->streamSessionCount() == LocalServer::kMaxStreamSessions; }));
    std::unique_ptr<ReadingViewer> viewer;
    int requests = 0, servedAt = -1, strangerRequests = 3;
    size_t bytesAtLag = 0;
    for (int second = 0; second < kSeconds; ++second) {
      for (size_t i = 0; i < strangers.size(); ++i) {
        if (c.readsAByte) strangers[i]->readAByte();
        const bool renew = c.renewEvery > 0 && second > 0 && second % c.renewEvery == 0;
        if (renew || strangers[i]->closedByServer()) {
          auto again = std::make_unique<Stranger>(port, hosts[i], c.receiveBuffer, c.segment);
          strangers[i] = std::move(again);
          ++strangerRequests;
        }
      }
      if (servedAt < 0 && (!viewer || viewer->ended)) {
        viewer.reset();
        viewer = std::make_unique<ReadingViewer>(port, "127.0.0.5");
        ++requests;
      }
      if (servedAt < 0 && viewer->bytes >= kServedBytes) servedAt = second;
      if (servedAt >= 0 && second == servedAt + 3) {
        viewer->paused = true;
        bytesAtLag = viewer->bytes;
      }
      if (servedAt >= 0 && second == servedAt + 6) viewer->paused = false;
      const int pushed = feeder->pushed();
      ASSERT_TRUE(testsupport::eventually([&] { return feeder->pushed() >= pushed + 16; }));
      clock += 1000;
    }
    printf("[ figures  ] %s: the viewer served at second %d of %d, after %d requests; the strangers asked %d times\n",
           c.name, servedAt, kSeconds, requests, strangerRequests);
    EXPECT_GT(requests, 1) << "the strangers held every place when the viewer first asked";
    ASSERT_GE(servedAt, 0) << "the viewer was never served";
    // The strangers give their places up within a window of their first
    // request; the viewer asks again every second.
    EXPECT_LE(servedAt, ReaderPace::kWindowMs / 1000 + 5);
    EXPECT_LE(servedAt + 6, kSeconds - 5) << "too late to see it keep its place";
    const size_t before = viewer->bytes;
    EXPECT_TRUE(testsupport::eventually([&] { return viewer->bytes > before; }));
    EXPECT_GT(viewer->bytes, bytesAtLag);
    EXPECT_FALSE(viewer->ended) << "the viewer lost its place";
    viewer.reset();
    strangers.clear();
    ASSERT_TRUE(testsupport::eventually([&] { return server->streamSessionCount() == 0; }));
  }
  feeder->stop();
}

size_t openDescriptors() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Hosts on the LAN that connect and say nothing, in a process of their own,
// each connection opened again as soon as the server closes it.
class SilentCrowd {
 public:
  bool start(int port, int count, const std::string& sources) {
    return process_.start(std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/lanstream/silent_crowd.py",
                          {"--port", std::to_string(port), "--count", std::to_string(count), "--sources", sources,
                           "--seconds", "120"});
  }
  void stop() { process_.stop(); }

 private:
  testsupport::PortReportingProcess process_;
};

int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// 400 silent connections from 127.0.0.1 and 200 from eight more hosts, all
// renewed as the server closes them: our own viewer (from 127.0.0.1 like the
// 400) and an MJPEG client from another host are both served, and the
// server holds only a bounded number of descriptors meanwhile.
TEST_F(LocalServerTest, ViewersAreServedWhileCrowdsOfSilentConnectionsComeAndGo) {
  setPicture();
  std::unique_ptr<clipfeeder::Feeder> feeder = startCamera();
  ASSERT_TRUE(feeder);
  const size_t baseline = openDescriptors();
  SilentCrowd local, lan;
  ASSERT_TRUE(local.start(port, 400, "127.0.0.1"));
  ASSERT_TRUE(lan.start(port, 200, "127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5,127.0.0.6,127.0.0.7,127.0.0.8,127.0.0.9"));

  const auto began = std::chrono::steady_clock::now();
  std::atomic<int64_t> mjpegMs{-1};
  std::string mjpeg;
  std::thread browser([&] {
    // head ends the endless stream once the page's start is there.
    runCommand("curl -s -N -i --max-time 60 --interface 127.0.0.10 '" +
                   url("/video.mjpeg?u=" + kLocalUser + "&p=" + MD5::md5Hex(kLocalPassword)) + "' | head -c 400",
               &mjpeg);
    mjpegMs = elapsedMs(began);
  });
  // Until its request is read the door cannot tell our viewer from the
  // silent crowd of its own host: on a starved machine the viewer may be
  // accepted, and pushed out by the crowd, before its request comes. Then it
  // asks again, as the player's LAN road does.
  std::unique_ptr<ViewSink> view;
  std::unique_ptr<LinuxTcpClient> client;
  int attempts = 0;
  const auto ask = [&] {
    client.reset();
    view = std::make_unique<ViewSink>();
    client = std::make_unique<LinuxTcpClient>(view.get());
    ++attempts;
    return client->startVideo("127.0.0.1", port);
  };
  ASSERT_TRUE(ask());
  size_t most = 0;
  // Without the server's limits the viewer waited behind the crowd for
  // minutes; how soon it is served is a figure of the machine, printed below.
  const bool viewed = testsupport::eventually([&] {
    most = std::max(most, openDescriptors());
    if (view->ended && view->keyRecords() == 0) ask();
    return view->keyRecords() >= 1;
  });
  const int64_t viewerMs = elapsedMs(began);
  browser.join();
  client.reset();
  local.stop();
  lan.stop();
  feeder->stop();

  EXPECT_TRUE(viewed);
  EXPECT_EQ(mjpeg.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << mjpeg;
  EXPECT_NE(mjpeg.find("--myboundary"), std::string::npos);
  // What waits is bounded; 600 connections came and went meanwhile.
  EXPECT_LT(most, baseline + 64) << "baseline " << baseline;
  std::printf("viewer served after %lld ms and %d requests, MJPEG client after %lld ms, at most %zu descriptors "
              "(%zu before)\n",
              static_cast<long long>(viewerMs), attempts, static_cast<long long>(mjpegMs.load()), most, baseline);
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Out of descriptors, the accept thread pauses instead of retrying a
// listener that stays readable in a tight loop, and the server answers again
// once descriptors are back.
TEST_F(LocalServerTest, OutOfDescriptorsTheServerPausesInsteadOfSpinningAndRecovers) {
  testsupport::LogCapture log;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const size_t baseline = openDescriptors();
  SilentCrowd crowd;
  ASSERT_TRUE(crowd.start(port, 100, "127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5,127.0.0.6,127.0.0.7,127.0.0.8"));
  rlimit low = saved;
  low.rlim_cur = baseline + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool exhausted = testsupport::eventually([&] { return !log.matching({"local server: accept failed"}).empty(); });
  double cpu = 0;
  if (exhausted) {
    // A thread retrying at once would take most of a core over this time.
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu = processCpuSeconds() - before;
  }
  crowd.stop();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(exhausted);
  EXPECT_LT(cpu, 1.0);
  EXPECT_TRUE(testsupport::eventually([&] { return status("/index.html", "GET", nullptr, "127.0.0.2", 10) == 404; }));
}

}  // namespace
