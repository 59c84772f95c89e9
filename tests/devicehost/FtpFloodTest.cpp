// Strangers that flood the FTP server while honest cameras upload beside
// them, on loopback: ones that write an endless command line as fast as
// they can, beside cameras played by Python's ftplib, and a burst of raw
// connections from many addresses that say nothing, send USER at once or
// close at once, met on the test's own clock. The cameras' uploads arrive
// whole, and the server never holds more than a bounded read of anyone's
// bytes. How many get through a full-rate flood is measured in
// bench_ftp_flood, not asserted here.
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
#include "support/FtpControlClient.h"
#include "support/FtplibCamera.h"
#include "support/LoopbackConnect.h"
#include "support/LoopbackStrangers.h"
#include "support/TempDir.h"

using testsupport::eventually;
using testsupport::FtpControlClient;

namespace {

constexpr const char* kFloodPassword = "Flood-Pass-5521";
// Every wait for the server is bounded so; nothing is judged by its length.
constexpr int kFloodWaitMs = testsupport::kEventuallyMs;

using Strangers = testsupport::LoopbackStrangers;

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
  // Logs in on a control connection that has had its banner, and stores
  // bytes through a passive data connection: true on the 226.
  static bool storesOn(FtpControlClient& control, const std::string& bytes) {
    if (control.ask("USER cam\r\n", kFloodWaitMs) != "331 Password required\r\n" ||
        control.ask(std::string("PASS ") + kFloodPassword + "\r\n", kFloodWaitMs) != "230 User logged in\r\n") {
      return false;
    }
    const int dataPort = FtpControlClient::pasvPort(control.ask("PASV\r\n", kFloodWaitMs));
    if (dataPort <= 0) return false;
    FtpControlClient data(dataPort, "127.0.0.1");
    if (control.ask("STOR clip.mp4\r\n", kFloodWaitMs) != FtpServer::kTransferStarting || !data.send(bytes)) return false;
    data.closeNow();
    return control.line(kFloodWaitMs) == "226 Closing data connection\r\n";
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

// The rule a burst of strangers meets, on the test's own clock, one
// connection at a time: strangers from as many addresses as there are
// places take them all; a camera never seen that comes while every one of
// them is within its grace is turned away before the banner, as the next
// stranger is; once their grace has passed, the camera comes in, the
// oldest stranger goes (one that said nothing before one that sent USER),
// and it uploads; strangers that close at once hold no place. How many
// honest uploads get through a full-rate flood is the machine's figure,
// measured in bench_ftp_flood.
TEST_F(FtpFloodTest, HonestCamerasUploadThroughABurstOfStrangers) {
  struct Case {
    const char* kind;
    bool user;       // each sends USER at once
    bool closeNow;   // each closes at once
    bool turnedAway; // the camera that comes within their grace
  } cases[] = {
      {"silent", false, false, true},
      {"USER at once", true, false, true},
      {"close at once", false, true, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Before the server: its thread reads the clock until the server goes.
    std::atomic<int64_t> now{1'000'000};
    FtpServer server([] { return std::string(kFloodPassword); });
    folder_->attach(server);
    server.setClock([&] { return now.load(); });
    ASSERT_EQ(server.start("127.0.0.1", 0), 0);
    ++round;
    std::vector<std::unique_ptr<FtpControlClient>> strangers;
    for (size_t i = 0; i < FtpServer::kMaxGuests; ++i) {
      const std::string source = "127.0." + std::to_string(10 + round) + "." + std::to_string(2 + i);
      strangers.push_back(std::make_unique<FtpControlClient>(server.port(), source.c_str()));
      ASSERT_EQ(strangers.back()->line(kFloodWaitMs), FtpServer::kBanner) << "stranger " << i;
      if (c.user) ASSERT_EQ(strangers.back()->ask("USER cam\r\n", kFloodWaitMs), "331 Password required\r\n");
      if (c.closeNow) {
        strangers.back()->closeNow();
        ASSERT_TRUE(eventually([&] { return server.connections() == 0; }));
      }
    }
    FtpControlClient early(server.port(), "127.0.0.1");
    EXPECT_EQ(early.line(kFloodWaitMs) == FtpServer::kBanner, !c.turnedAway);
    FtpControlClient stranger(server.port(), "127.0.9.9");
    EXPECT_EQ(stranger.line(kFloodWaitMs) == FtpServer::kBanner, !c.turnedAway);
    if (c.turnedAway) {
      EXPECT_TRUE(early.closedByServer(kFloodWaitMs));
      now += FtpServer::kGuestGraceMs;
      FtpControlClient camera(server.port(), "127.0.0.1");
      ASSERT_EQ(camera.line(kFloodWaitMs), FtpServer::kBanner);
      // The oldest stranger gave its place; the next one keeps its own.
      EXPECT_TRUE(strangers[0]->closedByServer(kFloodWaitMs));
      EXPECT_EQ(strangers[1]->ask("SYST\r\n", kFloodWaitMs), "215 UNIX \r\n");
      EXPECT_TRUE(storesOn(camera, "clip " + std::string(c.kind)));
    } else {
      EXPECT_TRUE(storesOn(early, "clip " + std::string(c.kind)));
    }
    EXPECT_TRUE(eventually([&] { return keptEqualTo("clip " + std::string(c.kind)) == 1; }));
    server.stop();
  }
}

// How an address's last session ended decides where its next connection
// stands among strangers that all came within their grace, on the test's
// own clock: one that logged in with the password is never put below an
// address never seen, however it ended (our own 452 at its STOR, a
// camera's login test that just closes, a QUIT, a login after a wrong
// password), so the strangers that come after it find no place to take
// and are refused; one that only held a place, or only gave a wrong
// password, is the first to give its place to them.
TEST_F(FtpFloodTest, ALoggedInSessionNeverRanksBelowAnAddressNeverSeen) {
  struct Case {
    const char* ended;
    std::vector<std::string> commands;  // after the banner, each answered
    bool store;                         // then PASV and a STOR refused 452
    bool pushedOut;                     // its next connection, by the strangers
  } cases[] = {
      {"our 452 at its STOR", {"USER cam", std::string("PASS ") + kFloodPassword}, true, false},
      {"a login test that closes", {"USER cam", std::string("PASS ") + kFloodPassword}, false, false},
      {"QUIT", {"USER cam", std::string("PASS ") + kFloodPassword, "QUIT"}, false, false},
      {"a wrong password, then the right one",
       {"USER cam", "PASS wrong", "USER cam", std::string("PASS ") + kFloodPassword, "QUIT"}, false, false},
      {"no word at all", {}, false, true},
      {"only a wrong password", {"USER cam", "PASS wrong", "QUIT"}, false, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ended);
    // Before the server: its thread reads the clock until the server goes.
    std::atomic<int64_t> now{1'000'000};
    FtpServer server([] { return std::string(kFloodPassword); });
    server.setStoreCallback([](int, const std::string&) { return FtpStoreResult::kNoSpace; });
    server.setClock([&] { return now.load(); });
    ASSERT_EQ(server.start("127.0.0.1", 0), 0);
    ++round;
    const std::string group = "127.0." + std::to_string(20 + round) + ".";
    const std::string camera = group + "1";
    {
      FtpControlClient first(server.port(), camera.c_str());
      ASSERT_EQ(first.line(kFloodWaitMs), FtpServer::kBanner);
      for (const std::string& command : c.commands) ASSERT_FALSE(first.ask(command + "\r\n", kFloodWaitMs).empty());
      if (c.store) {
        const int dataPort = FtpControlClient::pasvPort(first.ask("PASV\r\n", kFloodWaitMs));
        ASSERT_GT(dataPort, 0);
        ASSERT_EQ(first.ask("STOR clip.mp4\r\n", kFloodWaitMs).substr(0, 4), "452 ");
      }
    }
    // Its standing is taken when the next connection comes: the first one's
    // end has been counted by then.
    ASSERT_TRUE(eventually([&] { return server.connections() == 0; }));
    FtpControlClient again(server.port(), camera.c_str());
    ASSERT_EQ(again.line(kFloodWaitMs), FtpServer::kBanner);
    // The room holds the camera and all strangers but the last.
    std::vector<std::unique_ptr<FtpControlClient>> strangers;
    for (size_t i = 0; i < FtpServer::kMaxGuests; ++i) {
      const std::string source = group + std::to_string(2 + i);
      strangers.push_back(std::make_unique<FtpControlClient>(server.port(), source.c_str()));
      if (i + 1 < FtpServer::kMaxGuests) {
        ASSERT_EQ(strangers.back()->line(kFloodWaitMs), FtpServer::kBanner) << "stranger " << i;
      }
    }
    if (c.pushedOut) {
      EXPECT_TRUE(again.closedByServer(kFloodWaitMs)) << "kept above strangers never seen";
      EXPECT_EQ(strangers.back()->line(kFloodWaitMs), FtpServer::kBanner);
    } else {
      EXPECT_TRUE(strangers.back()->closedByServer(kFloodWaitMs));
      EXPECT_EQ(again.ask("USER cam\r\n", kFloodWaitMs), "331 Password required\r\n")
          << "pushed out by a stranger never seen";
    }
    server.stop();
  }
}

// A login earns no standing: the password travels in clear on the LAN.
// An address earns it by completing an upload, for a day (an alarm camera
// may upload hours apart) and for as many places as it completed uploads.
// On the test's own clock, with every strangers' place taken by newcomers
// within their grace:
// - strangers that logged in once with the password and left without an
//   upload stand as ones never seen: a camera never seen that comes while
//   their places are within their grace is turned away, as another
//   stranger would be, and comes in once their grace has passed;
// - a camera whose address uploaded takes a never-seen stranger's place at
//   once, for one place per upload, hours later still, and not after a day.
TEST_F(FtpFloodTest, StandingIsEarnedByUploadsNotByALogin) {
  // Before the server: its thread reads the clock until the server goes.
  std::atomic<int64_t> now{1'000'000};
  FtpServer server([] { return std::string(kFloodPassword); });
  folder_->attach(server);
  server.setClock([&] { return now.load(); });
  ASSERT_EQ(server.start("127.0.0.1", 0), 0);
  const auto source = [](int group, size_t i) {
    return "127.0." + std::to_string(group) + "." + std::to_string(2 + i);
  };
  // Every place taken by strangers of the group, each just arrived (the
  // ones there before are past their grace and give way).
  std::vector<std::unique_ptr<FtpControlClient>> crowd;
  const auto fillWith = [&](int group) {
    now += FtpServer::kGuestGraceMs;
    crowd.clear();
    for (size_t i = 0; i < FtpServer::kMaxGuests; ++i) {
      crowd.push_back(std::make_unique<FtpControlClient>(server.port(), source(group, i).c_str()));
      if (crowd.back()->line(kFloodWaitMs) != FtpServer::kBanner) return false;
    }
    return true;
  };

  // Group 1 logs in once, every address, and leaves with no upload.
  for (size_t i = 0; i < FtpServer::kMaxGuests; ++i) {
    FtpControlClient once(server.port(), source(1, i).c_str());
    ASSERT_EQ(once.line(kFloodWaitMs), FtpServer::kBanner);
    ASSERT_EQ(once.ask("USER cam\r\n", kFloodWaitMs), "331 Password required\r\n");
    ASSERT_EQ(once.ask(std::string("PASS ") + kFloodPassword + "\r\n", kFloodWaitMs), "230 User logged in\r\n");
    ASSERT_EQ(once.ask("QUIT\r\n", kFloodWaitMs), "221 Goodbye\r\n");
    ASSERT_TRUE(once.closedByServer(kFloodWaitMs));
  }
  ASSERT_TRUE(fillWith(1));
  {
    FtpControlClient early(server.port(), "127.0.0.1");
    EXPECT_TRUE(early.closedByServer(kFloodWaitMs)) << "a login without an upload ranked below one never seen";
  }
  now += FtpServer::kGuestGraceMs;
  {
    FtpControlClient camera(server.port(), "127.0.0.1");
    ASSERT_EQ(camera.line(kFloodWaitMs), FtpServer::kBanner);
    EXPECT_TRUE(crowd[0]->closedByServer(kFloodWaitMs));
    EXPECT_TRUE(storesOn(camera, "first clip"));
  }

  // Group 2 was never seen: the camera that just uploaded outranks it, for
  // one place.
  ASSERT_TRUE(fillWith(2));
  {
    FtpControlClient second(server.port(), "127.0.0.1");
    ASSERT_EQ(second.line(kFloodWaitMs), FtpServer::kBanner);
    FtpControlClient third(server.port(), "127.0.0.1");
    EXPECT_TRUE(third.closedByServer(kFloodWaitMs)) << "one upload earned more than one place";
    EXPECT_TRUE(storesOn(second, "second clip"));
  }

  // An alarm camera's quiet of hours: its uploads still count.
  now += 6 * 3'600'000;
  ASSERT_TRUE(fillWith(3));
  {
    FtpControlClient alarm(server.port(), "127.0.0.1");
    ASSERT_EQ(alarm.line(kFloodWaitMs), FtpServer::kBanner) << "standing lapsed within hours";
    EXPECT_TRUE(crowd[0]->closedByServer(kFloodWaitMs));
  }

  // Past the day the uploads no longer count.
  now += FtpServer::kUploadRankMs;
  ASSERT_TRUE(fillWith(4));
  FtpControlClient late(server.port(), "127.0.0.1");
  EXPECT_TRUE(late.closedByServer(kFloodWaitMs));
  server.stop();
}

}  // namespace
