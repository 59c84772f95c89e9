// Recorded video on loopback: the time from asking for a clip at a second to
// its first media record (header + first range), the time a seek inside a
// playing clip takes to its first record (header already known), and one
// preview-sized range over the keep-alive pool with the connections it
// opened. Prints figures only; nothing here is a pass/fail check.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "player/recorded/KeepAlivePool.h"
#include "player/recorded/NetCameraEventsV3.h"
#include "player/recorded/NetCameraFileService.h"
#include "rangestore/FmRecordingMaker.h"
#include "rangestore/RangeStore.h"

namespace {

const std::string kHeaderKey = "0123456789abcdef";
const std::string kMediaKey = "fedcba9876543210";

// One 20 s recording in a plain-HTTP store for the whole run.
struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/orv-bench-rec-XXXXXX";
    folder = mkdtemp(pattern) ? pattern : "";
    FmRecordingSpec spec;
    spec.seconds = 20;
    spec.audio = true;
    std::string file = FmRecordingMaker::make(spec, kHeaderKey, kMediaKey, folder);
    std::ofstream(folder + "/clip.fm", std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    ok = !file.empty();
    store = std::make_unique<RangeStore>(folder, "");
  }
  ~Fixture() {
    store.reset();
    std::system(("rm -rf '" + folder + "'").c_str());
  }
  std::string folder;
  bool ok = false;
  std::unique_ptr<RangeStore> store;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

RecordedClip clip() {
  RecordedClip c;
  c.host = fixture().store->host();
  c.path = "/clip.fm";
  return c;
}

// Runs the engine's per-tick steps until a record comes; seconds taken.
double untilFirstRecord(NetCameraEventsV3& engine) {
  auto start = std::chrono::steady_clock::now();
  std::string record;
  for (;;) {
    engine.dispatchResponses();
    int r = engine.readFrame(&record);
    if (r == NetCameraEventsV3::kRecord || r == NetCameraEventsV3::kEnded || r == NetCameraEventsV3::kNothing) break;
    usleep(200);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TimeToFirstRecordedRecord(benchmark::State& state) {
  if (!fixture().ok || !fixture().store->running()) {
    state.SkipWithError("no recording or store");
    return;
  }
  NetCameraEventsV3 engine;
  for (auto _ : state) {
    engine.reset();
    engine.setKeys(kHeaderKey, kMediaKey);
    engine.setClipList({clip()});
    engine.startPlay(1, 1, 7, 0, false);
    state.SetIterationTime(untilFirstRecord(engine));
  }
  engine.reset();
}
BENCHMARK(BM_TimeToFirstRecordedRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SeekWithinAPlayingClip(benchmark::State& state) {
  if (!fixture().ok || !fixture().store->running()) {
    state.SkipWithError("no recording or store");
    return;
  }
  NetCameraEventsV3 engine;
  engine.setKeys(kHeaderKey, kMediaKey);
  engine.setClipList({clip()});
  engine.startPlay(1, 1, 0, 0, false);
  untilFirstRecord(engine);
  int second = 1;
  for (auto _ : state) {
    second = (second + 7) % 19;
    engine.startPlay(1, 1, second, 0, false);
    state.SetIterationTime(untilFirstRecord(engine));
  }
  engine.reset();
}
BENCHMARK(BM_SeekWithinAPlayingClip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_PreviewRangeOverKeepAlive(benchmark::State& state) {
  if (!fixture().store->running()) {
    state.SkipWithError("no store");
    return;
  }
  KeepAlivePool pool;
  int64_t done = 0;
  for (auto _ : state) {
    bool got = false;
    RangeRequest r;
    r.url = "/clip.fm";
    r.tag = "preview";
    r.firstByte = 708;
    r.lastByte = 708 + 4095;
    r.callback = [&](const KeepAliveResponse&) { got = true; };
    pool.addRequest(fixture().store->host(), std::move(r));
    while (!got) {
      pool.dispatchResponses();
      usleep(100);
    }
    ++done;
  }
  state.counters["connections_per_100"] = done ? 100.0 * pool.connectionsOpened() / done : 0;
}
BENCHMARK(BM_PreviewRangeOverKeepAlive)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
