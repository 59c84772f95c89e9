// A camera's upload spool with the backlog a long outage leaves: 10,000
// segments waiting, as a previous run left them. Measured: the start over
// them (the one listing the spool makes), the figures the hub's uploads ask
// for at each step, and an upload's step (the oldest taken and removed, a
// new segment pushed with its disk check). None of the steps may grow with
// the backlog; printed, never asserted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devicehost/cloud/FolderListing.h"
#include "devicehost/cloud/UploadSpool.h"

namespace {

constexpr int kBacklog = 10'000;

bool writeWhole(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && ok;
}

// A folder in the system's temporary one, gone with the run.
struct ScratchFolder {
  std::string path;
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// The backlog, made once for the whole run.
const std::string& backlogFolder(int segments) {
  static ScratchFolder scratch;
  static std::string folder;
  if (!folder.empty()) return folder;
  std::error_code error;
  std::string name = (std::filesystem::temp_directory_path(error) / "orvendale-bench-spool-XXXXXX").string();
  if (error || !mkdtemp(name.data())) return folder;
  scratch.path = name;
  folder = scratch.path + "/spool/";
  makeFolders(folder);
  const std::string data(1024, 'v');
  for (int i = 0; i < segments; ++i) {
    char key[48];
    snprintf(key, sizeof key, "%016lld_%06d", 1'700'000'000'000LL + i * 60'000LL, i);
    const std::string facts = "{\"cameraId\":14,\"objectName\":\"1d/14_" + std::to_string(i) + ".fm\"}";
    writeWhole(folder + key + ".fm", data);
    writeWhole(folder + key + ".json", facts);
  }
  return folder;
}

void BM_SpoolStartOverBacklog(benchmark::State& state) {
  const std::string& folder = backlogFolder(kBacklog);
  for (auto _ : state) {
    UploadSpool spool(folder);
    benchmark::DoNotOptimize(spool.count());
  }
  state.counters["waiting"] = kBacklog;
}
BENCHMARK(BM_SpoolStartOverBacklog)->Unit(benchmark::kMillisecond);

// One spool asked by several threads at once, as the hub's uploads ask it.
void BM_SpoolFiguresWithBacklog(benchmark::State& state) {
  static UploadSpool spool(backlogFolder(kBacklog));
  for (auto _ : state) {
    benchmark::DoNotOptimize(spool.waitingBytes());
    benchmark::DoNotOptimize(spool.asideBytes());
  }
  state.counters["waiting"] = benchmark::Counter(spool.count(), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_SpoolFiguresWithBacklog)->ThreadRange(1, 4);

// The backlog stays as it is: each step takes the oldest out and puts a
// new one in, with its files synced as the recorder's are.
void BM_SpoolUploadStepWithBacklog(benchmark::State& state) {
  UploadSpool spool(backlogFolder(kBacklog));
  CloudSegment s;
  std::string key;
  // Newer than anything waiting, so that each step takes the backlog's oldest.
  int64_t created = 1'800'000'000'000LL;
  for (auto _ : state) {
    if (!spool.front(&s, &key)) {
      state.SkipWithError("the backlog is gone");
      break;
    }
    spool.remove(key);
    s.createdTime = created++;
    if (!spool.push(s)) {
      state.SkipWithError("the spool refused a segment");
      break;
    }
  }
  state.counters["waiting"] = spool.count();
}
BENCHMARK(BM_SpoolUploadStepWithBacklog)->Unit(benchmark::kMicrosecond);

}  // namespace
