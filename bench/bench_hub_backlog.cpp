// The hub's FTP service taking a 16-channel recorder's uploads of 60 MB at
// once (Python's ftplib, as fast as loopback takes them), first with no
// recording waiting for the service, then with 10,000 waiting, as a long
// outage leaves them. The room the hub judges at every STOR and at every
// growth step of every upload comes from running totals, so the two runs
// should take alike: printed side by side are the wall time of the burst,
// the hub's processor time meanwhile (this process: the FTP server's poll
// and command threads; the uploaders are child processes) and the ratios.
// Nothing is asserted: the figures depend on the machine. The server's log
// of every connection goes to stderr: run with 2>/dev/null.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "devicehost/cloud/FolderListing.h"
#include "devicehost/ftp/HubFtpService.h"
#include "support/FtplibCamera.h"
#include "support/TempDir.h"

namespace {

constexpr int kAccount = 42;
constexpr int kChannels = 16;
constexpr int kClipMB = 60;
constexpr const char* kPassword = "backlog-bench";

double processorSeconds() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Recordings an outage left in the account's spool, as the spool writes
// them: the bytes, then their facts under the same zero-padded key.
bool leaveWaiting(const std::string& spool, int count) {
  if (!makeFolders(spool)) return false;
  const std::string bytes(1024, 'r');
  for (int i = 0; i < count; ++i) {
    char key[48];
    std::snprintf(key, sizeof key, "%016d_%06d", 1000 + i, i);
    const std::string facts = "{\"cameraId\":1,\"objectName\":\"outage-" + std::to_string(i) +
                              ".fm\",\"startTime\":0,\"endTime\":60,\"createdTime\":" + std::to_string(1000 + i) + "}";
    if (!testsupport::writeFile(spool + "/" + key + ".fm", bytes)) return false;
    if (!testsupport::writeFile(spool + "/" + key + ".json", facts)) return false;
  }
  return true;
}

struct Burst {
  double seconds = 0;
  double processor = 0;
  int kept = 0;
};

// One burst of the recorder's channels through a fresh service, with
// waiting recordings already in its spool.
Burst burst(const std::string& clip, int waiting) {
  testsupport::TempDir root;
  const std::string folder = root.file("uploads");
  Burst result;
  if (waiting > 0 && !leaveWaiting(folder + "-unsent/" + std::to_string(kAccount), waiting)) return result;
  HubFtpService::Hooks h;
  h.isHub = [] { return true; };
  h.localAddress = [] { return std::string("127.0.0.1"); };
  h.password = [] { return std::string(kPassword); };
  h.cameraOfUser = [](const std::string& user) {
    std::vector<int> cameras;
    for (int id = 1; id <= kChannels; ++id) cameras.push_back(id);
    return HubFtpService::cameraIdFromUser(user, kAccount, cameras);
  };
  h.accountId = [] { return kAccount; };
  h.converter.headerKey = [] { return std::string("server-key-16byt"); };
  h.converter.bodyKey = [] { return std::string("camera-key-16byt"); };
  // The service is still away: what waits stays.
  h.converter.upload = [](const std::string&, int, int64_t, int64_t) { return FileUploadReply::kTryLater; };
  HubFtpService service(folder, std::move(h), 22101);
  // The first steps open the spool (its one listing) and start serving;
  // none follows during the burst, so no conversion competes with it.
  for (int pass = 0; pass < 200 && service.servingPort() < 0; ++pass) service.step();
  std::string command = "timeout 900 " + testsupport::python3() + " '" + std::string(ORVENDALE_SOURCE_DIR) +
                        "/tests/peers/recorder/ftp_recorder.py' " + std::to_string(service.servingPort()) + " '" +
                        kPassword + "' " + std::to_string(kAccount) + " '" + clip + "'";
  for (int camera = 1; camera <= kChannels; ++camera) command += " " + std::to_string(camera);
  const double cpuBefore = processorSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  testsupport::runCommand(command, &out);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.processor = processorSeconds() - cpuBefore;
  for (size_t at = out.find("end 226"); at != std::string::npos; at = out.find("end 226", at + 1)) ++result.kept;
  return result;
}

void BM_HubUploadsBesideAnOutagesBacklog(benchmark::State& state) {
  testsupport::TempDir clips;
  const std::string clip = clips.file("clip.mp4");
  testsupport::writeFile(clip, testsupport::patternedBytes(static_cast<size_t>(kClipMB) * 1000 * 1000));
  for (auto _ : state) {
    const Burst none = burst(clip, 0);
    const Burst backlog = burst(clip, 10'000);
    std::printf("%d uploads of %d MB at once   %8s %8s %8s\n", kChannels, kClipMB, "wall s", "hub cpu", "kept");
    std::printf("  no recording waiting      %8.1f %8.1f %5d/%d\n", none.seconds, none.processor, none.kept, kChannels);
    std::printf("  10,000 recordings waiting %8.1f %8.1f %5d/%d\n", backlog.seconds, backlog.processor, backlog.kept,
                kChannels);
    std::printf("  ratio (waiting / none)    %8.2f %8.2f\n", backlog.seconds / none.seconds,
                backlog.processor / none.processor);
    std::fflush(stdout);
    state.counters["wall_s_none"] = none.seconds;
    state.counters["wall_s_10000"] = backlog.seconds;
    state.counters["cpu_s_none"] = none.processor;
    state.counters["cpu_s_10000"] = backlog.processor;
  }
}
BENCHMARK(BM_HubUploadsBesideAnOutagesBacklog)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
