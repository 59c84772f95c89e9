// The camera's LAN stream over real links: for each case a camera host and a
// viewer host in network namespaces of their own, joined by a veth pair at
// Ethernet's MTU of 1500, the link set as the case says (window scaling off,
// shaped with tc, cut for a while with nftables). Viewers that read what
// reaches them keep the stream for twice the judging window; hosts that
// read nothing, once or renewing, are ended. The cases run side by side.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetLab.h"
#include "core/base/AccountMode.h"
#include "core/base/JsonText.h"
#include "core/lan/LinuxTcpClient.h"
#include "core/session/AccountData.h"
#include "devicehost/ClipFeeder.h"
#include "devicehost/serve/LocalServer.h"
#include "devicehost/serve/ReaderPace.h"
#include "devicehost/stream/CameraServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

constexpr int kWatchSeconds = 2 * static_cast<int>(ReaderPace::kWindowMs / 1000);
// A host that reads nothing is ended within this, renewing or not.
constexpr int kStrangerEndedBy = 35;
constexpr int kLookMs = 250;

// Counts what the program's own client delivers.
class CountingSink : public LanStreamSink {
 public:
  bool playCameraId(int* id) override {
    *id = 41;
    return true;
  }
  bool deliverRecord(const std::string& data, bool) override {
    bytes += data.size();
    return true;
  }
  std::atomic<size_t> bytes{0};
};

enum class Viewer {
  kOwnClient,    // the program's LAN stream client
  kReader,       // a socket read on a thread of its own, as fast as bytes come
  kNeverReader,  // asks and never reads
};

struct LinkCase {
  const char* name;
  int clip;  // index into the clips
  Viewer viewer;
  bool kept;
  bool scalingOff = false;
  int shapedPercent = 0;   // the link carries this share of the stream's rate (0: unshaped)
  int outageAt = -1;       // second the link is cut at ...
  int outageFor = 0;       // ... for this many seconds
  int lowerBufferAt = -1;  // second the reader lowers its receive buffer to 4 KiB
  int renewEvery = 0;      // the never-reader asks again every this many seconds
  int receiveBuffer = 0;   // the never-reader's, set before it connects (0: the system's)
};

struct LinkResult {
  std::string failure;         // set up failed
  int endedAt = -1;            // first second the server ended or refused it
  std::string endedLine;       // what it logged then
  size_t bytesBeforeLast = 0;  // what a reader had 5 s before the end
  size_t bytesAtEnd = 0;
  bool servedAgain = false;    // the own client, asking again after an end
  double streamBytesPerSecond = 0;
};

// A socket of the viewer host's, connected and asking for the stream.
int askForStream(const std::string& camera, int port, int receiveBuffer) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, camera.c_str(), &to.sin_addr);
  if ((receiveBuffer > 0 && setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0) ||
      connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 || send(s, "GET_VIDEO", 9, 0) != 9) {
    close(s);
    return -1;
  }
  return s;
}

// Reads a socket until it ends or the owner leaves.
struct SocketReader {
  explicit SocketReader(int s) : socket(s) {
    thread = std::thread([this] {
      char buffer[16384];
      while (!leaving) {
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes += static_cast<size_t>(n);
      }
    });
  }
  ~SocketReader() {
    leaving = true;
    thread.join();
    close(socket);
  }
  int socket;
  std::atomic<size_t> bytes{0};
  std::atomic<bool> leaving{false};
  std::thread thread;
};

class LinkRun {
 public:
  LinkRun(const LinkCase& c, int index, const std::vector<clipfeeder::Unit>& clip,
          const testsupport::LogCapture& log)
      : case_(c), log_(log), clip_(clip) {
    const std::string net = "10.7." + std::to_string(index) + ".";
    camera_ = net + "1";
    viewer_ = net + "2";
    size_t total = 0;
    for (const clipfeeder::Unit& u : clip) total += u.bytes.size();
    result_.streamBytesPerSecond = static_cast<double>(total) / 2.0;  // the clip lasts 2 s
  }

  // Sets the link up, streams to the viewer for kWatchSeconds and fills
  // result_.
  void run() {
    if (!setUpLink()) return;
    startCamera();
    if (!startViewer()) return;
    for (int look = 1; look <= kWatchSeconds * 1000 / kLookMs; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
      step(look * kLookMs / 1000, look * kLookMs % 1000 == 0);
    }
    result_.bytesAtEnd = viewerBytes();
    if (case_.viewer == Viewer::kOwnClient && result_.endedAt >= 0) askAgain();
    stop();
  }

 private:
  bool setUpLink() {
    bool ok = lab_.addHost("camera") && lab_.addHost("viewer") &&
              lab_.link("camera", "eth0", camera_ + "/24", "viewer", "eth0", viewer_ + "/24");
    if (ok && case_.scalingOff) ok = lab_.exec("viewer", "sysctl -qw net.ipv4.tcp_window_scaling=0") == 0;
    if (ok && case_.shapedPercent > 0) {
      // What the link carries: the stream and each packet's Ethernet, IP
      // and TCP headers, at the case's share.
      const double wire = result_.streamBytesPerSecond + 66.0 * packetsPerSecond();
      const long bits = static_cast<long>(wire * 8 * case_.shapedPercent / 100);
      ok = lab_.exec("camera", "tc qdisc add dev eth0 root tbf rate " + std::to_string(bits) +
                                   "bit burst 4500 limit 2000000") == 0;
    }
    if (!ok) result_.failure = "the link could not be set up";
    return ok;
  }

  double packetsPerSecond() const { return static_cast<double>(clip_.size()) / 2.0; }

  void startCamera() {
    CameraServer::Hooks hooks;
    hooks.captureSize = [](uint16_t* w, uint16_t* h) {
      *w = 640;
      *h = 360;
    };
    buffers_.setHooks(hooks);
    feeder_ = std::make_unique<clipfeeder::Feeder>(&buffers_, clip_);
    feeder_->start();
    lab_.runIn("camera", [this] {
      server_ = std::make_unique<LocalServer>(&buffers_, 0);
      if (server_->start()) port_ = server_->boundPort();
    });
  }

  bool startViewer() {
    bool made = false;
    lab_.runIn("viewer", [this, &made] {
      if (case_.viewer == Viewer::kOwnClient) {
        client_ = std::make_unique<LinuxTcpClient>(&sink_);
        made = client_->startVideo(camera_, port_);
      } else {
        const int s = askForStream(camera_, port_, case_.receiveBuffer);
        made = s >= 0;
        if (made && case_.viewer == Viewer::kReader) reader_ = std::make_unique<SocketReader>(s);
        if (made && case_.viewer == Viewer::kNeverReader) strangers_.push_back(s);
      }
    });
    if (!made || port_ == 0) result_.failure = "the viewer could not ask for the stream";
    return made && port_ != 0;
  }

  void step(int second, bool wholeSecond) {
    noteEnd(second);
    if (!wholeSecond) return;
    if (second == case_.outageAt) cut(true);
    if (case_.outageAt >= 0 && second == case_.outageAt + case_.outageFor) cut(false);
    if (second == case_.lowerBufferAt && reader_) {
      const int small = 4096;
      setsockopt(reader_->socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    if (second == kWatchSeconds - 5) result_.bytesBeforeLast = viewerBytes();
    if (case_.renewEvery > 0 && second % case_.renewEvery == 0) {
      // The new request first, then the old connection goes.
      lab_.runIn("viewer", [this] {
        const int s = askForStream(camera_, port_, case_.receiveBuffer);
        for (int old : strangers_) close(old);
        strangers_.clear();
        if (s >= 0) strangers_.push_back(s);
      });
    }
  }

  void noteEnd(int second) {
    if (result_.endedAt >= 0) return;
    for (const char* what : {"ended", "refused"}) {
      const std::vector<std::string> lines = log_.matching({"stream", viewer_ + " ", what});
      if (!lines.empty()) {
        result_.endedAt = second;
        result_.endedLine = lines.front();
        return;
      }
    }
  }

  // nftables in the viewer host drops everything both ways while cut.
  void cut(bool on) {
    lab_.exec("viewer", on ? "nft add table inet cut && "
                             "nft \"add chain inet cut in { type filter hook input priority 0 ; policy drop ; }\" && "
                             "nft \"add chain inet cut out { type filter hook output priority 0 ; policy drop ; }\""
                           : "nft delete table inet cut");
  }

  size_t viewerBytes() const {
    if (client_) return sink_.bytes;
    return reader_ ? reader_->bytes.load() : 0;
  }

  // The view asks again once its stream ended: it is served.
  void askAgain() {
    client_.reset();
    CountingSink again;
    std::unique_ptr<LinuxTcpClient> second;
    lab_.runIn("viewer", [&] {
      second = std::make_unique<LinuxTcpClient>(&again);
      second->startVideo(camera_, port_);
    });
    for (int i = 0; i < 40 && again.bytes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
    result_.servedAgain = again.bytes > 0;
    second.reset();
  }

  void stop() {
    client_.reset();
    reader_.reset();
    for (int s : strangers_) close(s);
    strangers_.clear();
    if (server_) server_->stop();
    if (feeder_) feeder_->stop();
  }

 public:
  const LinkCase& case_;
  LinkResult result_;

 private:
  const testsupport::LogCapture& log_;
  const std::vector<clipfeeder::Unit>& clip_;
  std::string camera_, viewer_;
  NetLab lab_;
  CameraServer buffers_;
  std::unique_ptr<clipfeeder::Feeder> feeder_;
  std::unique_ptr<LocalServer> server_;
  int port_ = 0;
  CountingSink sink_;
  std::unique_ptr<LinuxTcpClient> client_;
  std::unique_ptr<SocketReader> reader_;
  std::vector<int> strangers_;
};

}  // namespace

TEST(LanViewersOverRealLinks, ReadersKeepTheStreamAndHostsThatReadNothingAreEnded) {
  std::string why;
  if (!NetLab::available(&why)) GTEST_SKIP() << why;
  AccountData::resetInstanceForTest();
  AccountData* session = AccountData::getInstance();
  session->setMode(kModeCamera);
  session->setDeviceKey("fedcba9876543210");

  // The rates a camera sends: about 2.5 kB/s (a small picture without
  // sound), the synthetic test picture's (about 40 kbit/s) and about
  // 400 kbit/s (640x360).
  enum { kLow, kTestPicture, k400 };
  const clipfeeder::ClipSpec specs[] = {{"160x120", 20, false}, {"160x120", 12, true}, {"640x360", 560, true}};
  std::vector<std::vector<clipfeeder::Unit>> clips;
  for (const clipfeeder::ClipSpec& spec : specs) {
    testsupport::TempDir clipDir;
    clips.push_back(clipfeeder::makeClip(clipDir, spec));
    ASSERT_FALSE(clips.back().empty()) << "ffmpeg could not make the " << spec.size << " clip";
  }

  const LinkCase cases[] = {
      {"our client, the test picture", kTestPicture, Viewer::kOwnClient, true},
      {"our client, 400 kbit/s", k400, Viewer::kOwnClient, true},
      {"our client, the test picture, window scaling off", kTestPicture, Viewer::kOwnClient, true, true},
      {"our client, 400 kbit/s, window scaling off", k400, Viewer::kOwnClient, true, true},
      {"a reader whose receive buffer is lowered mid-session, 400 kbit/s", k400, Viewer::kReader, true, false, 0, -1, 0,
       10},
      {"a reader whose receive buffer is lowered mid-session, the test picture", kTestPicture, Viewer::kReader, true,
       false, 0, -1, 0, 10},
      {"our client over a link shaped to 1.2 times the rate, the test picture", kTestPicture, Viewer::kOwnClient, true,
       false, 120},
      {"our client over a link shaped to 1.2 times the rate, 400 kbit/s", k400, Viewer::kOwnClient, true, false, 120},
      {"our client through a 5 s outage, the test picture", kTestPicture, Viewer::kOwnClient, true, false, 0, 10, 5},
      {"our client through a 5 s outage, 400 kbit/s", k400, Viewer::kOwnClient, true, false, 0, 10, 5},
      {"a host that reads nothing, 50 kB/s", k400, Viewer::kNeverReader, false},
      {"a host that reads nothing and renews every 8 s, 50 kB/s", k400, Viewer::kNeverReader, false, false, 0, -1, 0,
       -1, 8},
      // At 2.5 kB/s the system's buffers take a minute and more of the
      // stream, and until they are full such a host shows nothing a reader
      // does not; a buffer of 4 KiB fills within seconds.
      {"a host that reads nothing, 2.5 kB/s", kLow, Viewer::kNeverReader, false, false, 0, -1, 0, -1, 0, 4096},
      {"a host that reads nothing and renews every 8 s, 2.5 kB/s", kLow, Viewer::kNeverReader, false, false, 0, -1, 0,
       -1, 8, 4096},
  };
  testsupport::LogCapture log;
  std::vector<std::unique_ptr<LinkRun>> runs;
  for (const LinkCase& c : cases) {
    runs.push_back(std::make_unique<LinkRun>(c, static_cast<int>(runs.size()) + 1, clips[c.clip], log));
  }
  std::vector<std::thread> threads;
  for (auto& r : runs) threads.emplace_back([&r] { r->run(); });
  for (std::thread& t : threads) t.join();

  for (const auto& r : runs) {
    const LinkCase& c = r->case_;
    const LinkResult& got = r->result_;
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(got.failure.empty()) << got.failure;
    printf("[ figures  ] %s: %.0f B/s, %zu bytes read, %s\n", c.name, got.streamBytesPerSecond, got.bytesAtEnd,
           got.endedAt < 0 ? "never ended" : ("ended at second " + std::to_string(got.endedAt)).c_str());
    if (!c.kept) {
      EXPECT_GE(got.endedAt, 0) << "never ended in " << kWatchSeconds << " s";
      EXPECT_LE(got.endedAt, kStrangerEndedBy) << got.endedLine;
      continue;
    }
    if (c.outageAt >= 0 && got.endedAt >= 0) {
      EXPECT_TRUE(got.servedAgain) << "ended (" << got.endedLine << ") and not served again";
      continue;
    }
    EXPECT_EQ(got.endedAt, -1) << got.endedLine;
    EXPECT_GT(got.bytesAtEnd, got.bytesBeforeLast) << "nothing reached it in the last 5 s";
  }
  session->setMode(kModeSignedOut);
}
