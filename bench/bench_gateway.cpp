// Gateway protocol throughput: the stream splitter on 1 MB of mixed frames
// (plain and AES) and the event bus carrying 100,000 frames from 4 network
// threads to the UI tick. Numbers are printed, never asserted.
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/CryptoHelpers.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/link/FrameBodyHeader.h"
#include "core/link/FrameSplitter.h"
#include "core/link/GatewayFrame.h"

namespace {

const std::string kKey = "0123456789abcdef";

// About 1 MB of frames with payloads from a few bytes to 16 KiB, with a
// heartbeat now and then, as a busy link would carry them.
std::string mixedStream(uint8_t mode) {
  std::mt19937 rng(7);
  std::string stream;
  uint32_t seq = 0;
  while (stream.size() < 1024 * 1024) {
    size_t size = rng() % 4 == 0 ? 8000 + rng() % 8000 : 20 + rng() % 400;
    std::string payload(size, static_cast<char>('a' + seq % 26));
    std::string body = FrameBodyHeader::buildBody(seq++, -1, 1001, 84, 0, payload), prot, frame;
    GatewayFrame::protectBody(mode, body, kKey, "", &prot);
    GatewayFrame::wrap(mode, prot, &frame);
    stream += frame;
    if (rng() % 8 == 0) stream.push_back(static_cast<char>(0xFE));
  }
  return stream;
}

void splitStream(benchmark::State& state, uint8_t mode) {
  const std::string stream = mixedStream(mode);
  const size_t chunk = 16384;  // the link's receive size
  size_t frames = 0;
  for (auto _ : state) {
    FrameSplitter splitter;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      size_t n = std::min(chunk, stream.size() - at);
      splitter.feed(stream.data() + at, n, [&](uint8_t m, const std::string& body) {
        std::string plain = GatewayFrame::openBody(m, body, kKey);
        benchmark::DoNotOptimize(plain.data());
        ++frames;
      });
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_SplitterPlain(benchmark::State& state) { splitStream(state, GatewayFrame::kModePlain); }
void BM_SplitterAes(benchmark::State& state) { splitStream(state, GatewayFrame::kModeAes); }

class CountingReceiver : public abm::EventCustomDelegate {
 public:
  void onEvent(EventCustonServerFrame* frame) override {
    ++count;
    benchmark::DoNotOptimize(frame->bodySize());
  }
  size_t count = 0;
};

void BM_EventBus4Threads(benchmark::State& state) {
  constexpr int kThreads = 4;
  constexpr int kFrames = 100000;
  auto* bus = abm::EventCustonListenerManager::getInstance();
  const std::string body(200, 'j');
  size_t highWater = 0, highWaterBytes = 0;
  for (auto _ : state) {
    bus->resetForTest();
    CountingReceiver receiver;
    bus->addListener(&receiver);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kFrames / kThreads; ++i) bus->postFrame(0xFE, i, -1, t, 64, 1, body);
      });
    }
    // The UI thread ticks as fast as it can; at 10 ticks a second the
    // same frames would arrive in bigger batches.
    while (receiver.count < static_cast<size_t>(kFrames)) bus->updateData(0.1f);
    for (auto& p : posters) p.join();
    bus->removeListener(&receiver);
    highWater = std::max(highWater, bus->stats().pendingHighWater);
    highWaterBytes = std::max(highWaterBytes, bus->stats().pendingBytesHighWater);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
  state.counters["pending_high_water_frames"] = static_cast<double>(highWater);
  state.counters["pending_high_water_body_bytes"] = static_cast<double>(highWaterBytes);
}

}  // namespace

BENCHMARK(BM_SplitterPlain);
BENCHMARK(BM_SplitterAes);
BENCHMARK(BM_EventBus4Threads)->Unit(benchmark::kMillisecond)->UseRealTime();
