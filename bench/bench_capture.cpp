// The camera's capture and encode path at 720p30 from the synthetic camera:
// CPU per second of video beside ffmpeg encoding its own test source with
// the same encoder settings, and the delay from a frame's capture to its
// access unit in the buffers. Prints figures only; nothing is a pass/fail.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "SyntheticVideoSource.h"
#include "devicehost/capture/CMyClas.h"
#include "devicehost/capture/H264StreamEncoder.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr int kBitrate = 1'048'576;

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double childrenCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// One iteration = one second of 720p30 video: drawn, converted and encoded.
// "cpu_s_per_video_s" is the CPU the whole process spent on it (encoder
// threads included); "vs_ffmpeg" divides it by ffmpeg's for one second of
// testsrc2 at the same size, rate and encoder settings (goal: at most 1.2).
void BM_CaptureEncode720p30(benchmark::State& state) {
  H264StreamEncoder encoder([](const uint8_t*, size_t) {});
  encoder.open("", kWidth, kHeight, kFps, 5, kBitrate);
  encoder.setRunning();
  std::thread video([&] { encoder.run(); });
  std::vector<uint8_t> yuv(kWidth * kHeight * 3 / 2);
  const std::vector<uint8_t> background = SyntheticVideoSource::drawBackground(kWidth, kHeight);
  std::vector<uint8_t> dib;
  uint32_t n = 0;
  double cpu = 0;
  int seconds = 0;
  for (auto _ : state) {
    double start = processCpuSeconds();
    for (int i = 0; i < kFps; ++i, ++n) {
      // As the synthetic camera makes its frames: the bars copied, the block and counter drawn.
      dib = background;
      SyntheticVideoSource::drawOverlay(dib, kWidth, kHeight, n, true);
      size_t length = yuv.size();
      CMyClas::convertToYuv420(dib.data(), dib.size(), kWidth, kHeight, yuv.data(), &length);
      encoder.pushFrame(yuv);
    }
    while (encoder.framesEncoded() < static_cast<int>(n)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cpu += processCpuSeconds() - start;
    ++seconds;
  }
  encoder.stop();
  video.join();
  double before = childrenCpuSeconds();
  int rc = std::system(
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1280x720:rate=30 -t 5 -c:v libx264 "
      "-preset veryfast -tune zerolatency -g 5 -b:v 1M -f null - >/dev/null 2>&1");
  double ffmpeg = (childrenCpuSeconds() - before) / 5.0;
  double ours = seconds > 0 ? cpu / seconds : 0;
  state.counters["cpu_s_per_video_s"] = ours;
  state.counters["ffmpeg_cpu_s_per_video_s"] = rc == 0 ? ffmpeg : -1;
  state.counters["vs_ffmpeg"] = rc == 0 && ffmpeg > 0 ? ours / ffmpeg : -1;
}
BENCHMARK(BM_CaptureEncode720p30)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Capture-to-buffer delay: each frame is stamped when it is captured and the
// stamp read when its access unit reaches the sink, frames paced at 30/s.
// Goal: at most one frame interval (33 ms) plus the encode time.
void BM_CaptureToBufferLatency720p(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::condition_variable arrived;
  int units = 0;
  std::vector<double> delaysMs;
  Clock::time_point stamp;
  H264StreamEncoder encoder([&](const uint8_t*, size_t) {
    std::lock_guard<std::mutex> g(mutex);
    delaysMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - stamp).count());
    ++units;
    arrived.notify_all();
  });
  encoder.open("", kWidth, kHeight, kFps, 5, kBitrate);
  encoder.setRunning();
  std::thread video([&] { encoder.run(); });
  std::vector<uint8_t> yuv(kWidth * kHeight * 3 / 2);
  uint32_t n = 0;
  for (auto _ : state) {
    auto next = Clock::now();
    for (int i = 0; i < kFps; ++i, ++n) {
      std::vector<uint8_t> dib = SyntheticVideoSource::drawFrame(kWidth, kHeight, n, true);
      int before;
      {
        std::lock_guard<std::mutex> g(mutex);
        before = units;
        stamp = Clock::now();
      }
      size_t length = yuv.size();
      CMyClas::convertToYuv420(dib.data(), dib.size(), kWidth, kHeight, yuv.data(), &length);
      encoder.pushFrame(yuv);
      std::unique_lock<std::mutex> lock(mutex);
      arrived.wait_for(lock, std::chrono::seconds(1), [&] { return units > before; });
      lock.unlock();
      next += std::chrono::microseconds(1'000'000 / kFps);
      std::this_thread::sleep_until(next);
    }
  }
  encoder.stop();
  video.join();
  std::sort(delaysMs.begin(), delaysMs.end());
  if (!delaysMs.empty()) {
    state.counters["median_ms"] = delaysMs[delaysMs.size() / 2];
    state.counters["p99_ms"] = delaysMs[std::min(delaysMs.size() - 1, delaysMs.size() * 99 / 100)];
  }
}
BENCHMARK(BM_CaptureToBufferLatency720p)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

namespace {

// The parts of one 720p frame's capture cost, for comparison with the whole.
void BM_ConvertFrame720p(benchmark::State& state) {
  std::vector<uint8_t> dib = SyntheticVideoSource::drawFrame(kWidth, kHeight, 1, true);
  std::vector<uint8_t> yuv(kWidth * kHeight * 3 / 2);
  for (auto _ : state) {
    size_t length = yuv.size();
    CMyClas::convertToYuv420(dib.data(), dib.size(), kWidth, kHeight, yuv.data(), &length);
    benchmark::DoNotOptimize(yuv.data());
  }
}
BENCHMARK(BM_ConvertFrame720p)->Unit(benchmark::kMillisecond);

void BM_DrawSyntheticFrame720p(benchmark::State& state) {
  const std::vector<uint8_t> background = SyntheticVideoSource::drawBackground(kWidth, kHeight);
  std::vector<uint8_t> dib;
  uint32_t n = 0;
  for (auto _ : state) {
    dib = background;
    SyntheticVideoSource::drawOverlay(dib, kWidth, kHeight, n++, true);
    benchmark::DoNotOptimize(dib.data());
  }
}
BENCHMARK(BM_DrawSyntheticFrame720p)->Unit(benchmark::kMillisecond);

}  // namespace
