// Strangers that flood the FTP server while honest cameras (Python's
// ftplib) upload beside them, on loopback and bounded in time: ones that
// write an endless command line as fast as they can, and bursts of raw
// connections from many addresses that say nothing, send USER at once, or
// close at once. The cameras' uploads arrive whole, no logged-in session is
// cut, and the server never holds more than a bounded read of anyone's
// bytes. The honest figures are printed, not asserted as timings.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "devicehost/net/SocketDelegate.h"
#include "support/Eventually.h"
#include "support/FtplibCamera.h"
#include "support/LogCapture.h"
#include "support/LoopbackConnect.h"
#include "support/TempDir.h"

using testsupport::eventually;

namespace {

constexpr const char* kFloodPassword = "Flood-Pass-5521";

// Strangers, each on a thread of its own until stop(): every one connects
// from its own loopback address and does what act does with the
// connection; a connection the server closes is opened again.
class Strangers {
 public:
  using Act = std::function<void(int socket, const std::atomic<bool>& stop)>;
  Strangers(int port, int threads, Act act) {
    for (int i = 0; i < threads; ++i) {
      const std::string source = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250);
      threads_.emplace_back([this, port, source, act] {
        while (!stop_) {
          int s = testsupport::connectLoopback(port, source.c_str());
          if (s < 0) continue;
          ++connections_;
          act(s, stop_);
          close(s);
        }
      });
    }
  }
  ~Strangers() { stop(); }
  void stop() {
    stop_ = true;
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }
  uint64_t connections() const { return connections_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> connections_{0};
  std::vector<std::thread> threads_;
};

// True once the server closed s (or reset it).
bool closedByServer(int s, int waitMs) {
  pollfd fd{s, POLLIN, 0};
  if (poll(&fd, 1, waitMs) <= 0) return false;
  char sink[4096];
  ssize_t n = recv(s, sink, sizeof(sink), MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// One endless line, written as fast as the server takes it, until it is
// closed on us.
void endlessLine(int s, const std::atomic<bool>& stop) {
  const std::string chunk(64 * 1024, 'x');
  while (!stop) {
    pollfd fd{s, POLLOUT, 0};
    if (poll(&fd, 1, 50) <= 0) continue;
    if (send(s, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
        errno != EWOULDBLOCK) {
      return;
    }
  }
}

// Holds the connection until the server closes it, saying nothing, or
// first a USER as a camera would.
void holdUntilClosed(int s, const std::atomic<bool>& stop) {
  while (!stop && !closedByServer(s, 50)) {
  }
}
void userThenHold(int s, const std::atomic<bool>& stop) {
  send(s, "USER cam\r\n", 10, MSG_NOSIGNAL);
  holdUntilClosed(s, stop);
}
void closeAtOnce(int, const std::atomic<bool>&) {}

class FtpFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    upFolder_ = root_.file("up");
    ASSERT_EQ(mkdir(upFolder_.c_str(), 0700), 0);
    folder_ = std::make_unique<FtpUploadFolder>(upFolder_, [this](int, const std::string& path) {
      std::string bytes = testsupport::readFile(path);
      std::lock_guard<std::mutex> lock(mutex_);
      kept_.push_back(std::move(bytes));
      return FtpStoreResult::kKept;
    });
    folder_->attach(server_);
  }
  void TearDown() override { server_.stop(); }

  // Cameras upload one clip each, count at once, from 127.0.0.1; the
  // number that logged in, stored and quit.
  int camerasUpload(int count, const std::string& clip, int retryMs) {
    const std::string path = root_.file("clip.mp4");
    if (!testsupport::writeFile(path, clip)) return 0;
    std::atomic<int> done{0};
    std::vector<std::thread> cameras;
    for (int i = 0; i < count; ++i) {
      cameras.emplace_back([&] {
        testsupport::FtplibUpload upload;
        upload.port = server_.port();
        upload.password = kFloodPassword;
        upload.file = path;
        upload.source = "127.0.0.1";
        upload.retryMs = retryMs;
        if (testsupport::uploadWithFtplib(upload)) ++done;
      });
    }
    for (std::thread& t : cameras) t.join();
    return done.load();
  }
  size_t keptEqualTo(const std::string& clip) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count(kept_.begin(), kept_.end(), clip));
  }

  testsupport::TempDir root_;
  std::string upFolder_;
  FtpServer server_{[] { return std::string(kFloodPassword); }};
  std::unique_ptr<FtpUploadFolder> folder_;
  std::mutex mutex_;
  std::vector<std::string> kept_;
};

// Strangers write one endless line each, faster than the server reads:
// each pass takes at most a line's worth from them, each is closed once its
// line passes the cap, and the cameras beside them upload whole.
TEST_F(FtpFloodTest, EndlessLinesAreCutAtTheCapWhileCamerasUpload) {
  ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  const std::string clip = testsupport::patternedBytes(1024 * 1024);
  Strangers strangers(server_.port(), 4, endlessLine);
  ASSERT_TRUE(eventually([&] { return strangers.connections() >= 8; }));
  // Cameras turned away before the banner try again, as cameras do: on a
  // machine with two busy cores the strangers' places can all be within
  // their grace when a camera first knocks.
  const int uploaded = camerasUpload(4, clip, 30'000);
  const uint64_t attempts = strangers.connections();
  strangers.stop();
  std::printf("endless lines from 4 threads (%llu connections): %d/4 uploads, largest read %zu bytes\n",
              static_cast<unsigned long long>(attempts), uploaded, server_.largestRead());
  EXPECT_EQ(uploaded, 4);
  EXPECT_TRUE(eventually([&] { return keptEqualTo(clip) == 4; }));
  EXPECT_LE(server_.largestRead(), SocketDelegate::kMaxReadPerPass);
}

// Bursts of raw connections from one thread per address beside ten
// cameras that upload at once (retrying, as cameras do, while they are
// turned away before the banner): at least nine of ten uploads arrive at
// every rate, and no session is cut once logged in.
TEST_F(FtpFloodTest, HonestCamerasUploadThroughABurstOfStrangers) {
  testsupport::LogCapture log;
  ASSERT_EQ(server_.start("127.0.0.1", 0), 0);
  struct Case {
    const char* kind;
    Strangers::Act act;
    int threads;
  } cases[] = {
      {"silent", holdUntilClosed, 16}, {"silent", holdUntilClosed, 64}, {"USER at once", userThenHold, 16},
      {"USER at once", userThenHold, 64}, {"close at once", closeAtOnce, 64},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " x " + std::to_string(c.threads));
    const std::string clip = testsupport::patternedBytes(128 * 1024, static_cast<unsigned>(++round));
    Strangers strangers(server_.port(), c.threads, c.act);
    ASSERT_TRUE(eventually([&] { return strangers.connections() >= static_cast<uint64_t>(2 * c.threads); }));
    const auto start = std::chrono::steady_clock::now();
    const int uploaded = camerasUpload(10, clip, 30'000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t attempts = strangers.connections();
    strangers.stop();
    // Every upload answered 226 is kept (one more may be, if a camera lost
    // its own connection after the 226).
    EXPECT_TRUE(eventually([&] { return keptEqualTo(clip) >= static_cast<size_t>(uploaded); }));
    std::printf("%s strangers, %d threads (%llu connections in %.1f s): %d/10 uploads, %zu kept\n", c.kind,
                c.threads, static_cast<unsigned long long>(attempts), seconds, uploaded, keptEqualTo(clip));
    EXPECT_GE(uploaded, 9);
  }
  // The only ways a logged-in session is closed for another one.
  EXPECT_TRUE(log.matching({"silent longest, closed"}).empty());
}

}  // namespace
