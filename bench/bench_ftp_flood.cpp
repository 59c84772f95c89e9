// The hub's FTP server under a flood of strangers at full rate, beside ten
// honest cameras (Python's ftplib, retrying for up to 30 s when turned away
// before the banner, as cameras do) that upload one clip each at once, all
// on loopback: strangers on one thread per address that hold their
// connection silent, send USER at once and hold it, or close at once, at
// 16 and 64 addresses; then the same after some of the strangers logged in
// once with the shared password and uploaded nothing (which puts them
// beside addresses never seen, not below them); then with cameras whose
// address uploaded 23 hours before (on the server's clock, moved forward),
// as alarm cameras quiet for most of a day do, which still gives them
// standing above the strangers; then a 16-channel recorder that opens its
// 16 uploads at once from one address, alone.
// Printed per case: the honest uploads through, the strangers' connections
// and the seconds it took. How many get through depends on the machine's
// cores and speed, so the figures are reported, never asserted (the rules
// themselves are asserted in the tests). The server's log of every
// connection goes to stderr: run with 2>/dev/null.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WaitFor.h"
#include "core/base/SteadyClock.h"
#include "devicehost/ftp/FtpServer.h"
#include "devicehost/ftp/FtpUploadFolder.h"
#include "support/FtplibCamera.h"
#include "support/LoopbackConnect.h"
#include "support/LoopbackStrangers.h"
#include "support/TempDir.h"

namespace {

constexpr const char* kPassword = "Flood-Pass-5521";

using Strangers = testsupport::LoopbackStrangers;

bool closedByServer(int s, int waitMs) {
  pollfd fd{s, POLLIN, 0};
  if (poll(&fd, 1, waitMs) <= 0) return false;
  char sink[4096];
  ssize_t n = recv(s, sink, sizeof(sink), MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}
void holdUntilClosed(int s, const std::atomic<bool>& stop) {
  while (!stop && !closedByServer(s, 50)) {
  }
}
void userThenHold(int s, const std::atomic<bool>& stop) {
  send(s, "USER cam\r\n", 10, MSG_NOSIGNAL);
  holdUntilClosed(s, stop);
}
void closeAtOnce(int, const std::atomic<bool>&) {}

// The server with a folder that keeps every upload, and cameras that
// upload through it.
struct Hub {
  testsupport::TempDir root;
  FtpServer server{[] { return std::string(kPassword); }};
  std::unique_ptr<FtpUploadFolder> folder;
  std::string clip;
  // How far the server's clock is ahead of the steady clock; it only grows.
  std::atomic<int64_t> aheadMs{0};

  Hub() {
    server.setClock([this] { return SteadyClock::systemMs() + aheadMs.load(); });
    const std::string up = root.file("up");
    mkdir(up.c_str(), 0700);
    folder = std::make_unique<FtpUploadFolder>(up, [](int, const std::string& path) {
      ::unlink(path.c_str());
      return FtpStoreResult::kKept;
    });
    folder->attach(server);
    server.start("127.0.0.1", 0);
    clip = root.file("clip.mp4");
    testsupport::writeFile(clip, testsupport::patternedBytes(128 * 1024));
  }
  ~Hub() { server.stop(); }

  // count uploads at once from source; how many were stored (226).
  int camerasUpload(int count, const char* source, int retryMs) {
    std::atomic<int> done{0};
    std::vector<std::thread> cameras;
    for (int i = 0; i < count; ++i) {
      cameras.emplace_back([&, i] {
        testsupport::FtplibUpload upload;
        upload.port = server.port();
        upload.password = kPassword;
        upload.file = clip;
        upload.name = "ch" + std::to_string(i) + ".mp4";
        upload.source = source;
        upload.retryMs = retryMs;
        if (testsupport::uploadWithFtplib(upload)) ++done;
      });
    }
    for (std::thread& t : cameras) t.join();
    return done.load();
  }
};

// Addresses 127.0.0.2 up log in once with the password and leave without
// an upload, as a stranger who learnt the password on the LAN would.
void strangersLogInOnce(int port, int addresses) {
  for (int i = 0; i < addresses; ++i) {
    const std::string source = "127.0.1." + std::to_string(2 + i);
    int s = testsupport::connectLoopback(port, source.c_str());
    if (s < 0) continue;
    const std::string login = std::string("USER cam\r\nPASS ") + kPassword + "\r\nQUIT\r\n";
    send(s, login.data(), login.size(), MSG_NOSIGNAL);
    closedByServer(s, 2000);
    close(s);
  }
}

void BM_FtpHonestCamerasBesideStrangers(benchmark::State& state) {
  struct Case {
    const char* kind;
    Strangers::Act act;
    int threads;
    int loggedInBefore;  // stranger addresses that logged in once first
    int uploadedHoursAgo;  // the cameras' address uploaded so long before; -1: never
  } cases[] = {
      {"silent", holdUntilClosed, 16, 0, -1},       {"silent", holdUntilClosed, 64, 0, -1},
      {"USER at once", userThenHold, 16, 0, -1},    {"USER at once", userThenHold, 64, 0, -1},
      {"close at once", closeAtOnce, 64, 0, -1},    {"USER at once", userThenHold, 16, 4, -1},
      {"USER at once", userThenHold, 16, 9, -1},    {"silent", holdUntilClosed, 16, 9, -1},
      {"silent", holdUntilClosed, 64, 0, 23},       {"USER at once", userThenHold, 64, 0, 23},
  };
  for (auto _ : state) {
    for (const Case& c : cases) {
      Hub hub;
      strangersLogInOnce(hub.server.port(), c.loggedInBefore);
      if (c.uploadedHoursAgo >= 0) {
        hub.camerasUpload(10, "127.0.0.1", 30'000);
        hub.aheadMs += int64_t{c.uploadedHoursAgo} * 3'600'000;
      }
      Strangers strangers(hub.server.port(), c.threads, c.act);
      bench::waitFor([&] { return strangers.connections() >= static_cast<uint64_t>(2 * c.threads); },
                     std::chrono::seconds(10));
      const auto start = std::chrono::steady_clock::now();
      const int uploaded = hub.camerasUpload(10, "127.0.0.1", 30'000);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const uint64_t attempts = strangers.connections();
      strangers.stop();
      const std::string before =
          c.uploadedHoursAgo >= 0 ? "cameras uploaded " + std::to_string(c.uploadedHoursAgo) + " h before"
                                  : std::to_string(c.loggedInBefore) + " logged in once before";
      std::printf("%-13s strangers x %2d (%s): %2d/10 honest uploads in %5.1f s, %llu stranger connections\n",
                  c.kind, c.threads, before.c_str(), uploaded, seconds, static_cast<unsigned long long>(attempts));
      std::fflush(stdout);
    }
    // A recorder's channels at once from one address, with no retry: how
    // many of its first connections get through.
    Hub hub;
    const auto start = std::chrono::steady_clock::now();
    const int firstTries = hub.camerasUpload(16, "127.0.0.9", 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("16-channel recorder, one address, no retry: %2d/16 uploads in %.1f s\n", firstTries, seconds);
  }
}
BENCHMARK(BM_FtpHonestCamerasBesideStrangers)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
