// Live-stream buffer fan-out and media-message encryption throughput.
// Prints figures only; nothing here is a pass/fail check.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/base/CryptoHelpers.h"
#include "core/lan/CameraChannelPacket.h"
#include "devicehost/stream/CameraServer.h"
#include "devicehost/stream/MediaChunkChain.h"

namespace {

// 4 Mbit/s at 25 frames/s: 20,000 bytes per frame; AAC at 8000 Hz: one
// 1024-sample frame every 128 ms, about 8 per second.
constexpr int kFps = 25;
constexpr size_t kFrameBytes = 4'000'000 / 8 / kFps;
constexpr int kAudioPerSecond = 8;
constexpr size_t kAudioBytes = 200;

std::vector<uint8_t> unit(bool key, size_t n) {
  std::vector<uint8_t> u(n, 0x5A);
  const uint8_t keyHead[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65};
  const uint8_t head[] = {0, 0, 0, 1, 0x41};
  if (key) std::copy(std::begin(keyHead), std::end(keyHead), u.begin());
  else std::copy(std::begin(head), std::end(head), u.begin());
  return u;
}

// One iteration = one second of media written once and read by six readers.
// "core_pct" is the CPU time per second of media as a percentage of one core.
void BM_FanOutSixReaders(benchmark::State& state) {
  CameraServer server;
  int64_t now = 1'000'000;
  CameraServer::Hooks hooks;
  hooks.nowUs = [&] { return now; };
  server.setHooks(hooks);
  server.createRecorderSlot();
  server.createRelaySlot();
  int slots[6] = {0, 1};
  int ids[6] = {server.attachRecorder(), server.attachRelay()};
  for (int i = 2; i < 6; ++i) ids[i] = server.addClient(&slots[i]);
  std::vector<uint8_t> key = unit(true, kFrameBytes), delta = unit(false, kFrameBytes);
  std::vector<uint8_t> audio(kAudioBytes, 0x21);
  std::vector<uint8_t> payload(1 << 20);
  int frame = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFps; ++f, ++frame) {
      now += 1'000'000 / kFps;
      const auto& u = frame % 50 == 0 ? key : delta;
      server.pushVideo(u.data(), u.size());
      if (f % 3 == 0) server.pushAudio(audio.data(), audio.size());
      MediaPacketHeader h;
      for (int r = 0; r < 6; ++r) {
        while (server.getData(slots[r], ids[r], &h, payload.data(), payload.size()) == 1) {
        }
      }
    }
  }
  // elapsed / (iterations / 100) = percent of one core per second of media
  state.counters["core_pct"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / 100.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(state.iterations() * (kFps * kFrameBytes + kAudioPerSecond * kAudioBytes));
}
BENCHMARK(BM_FanOutSixReaders)->Unit(benchmark::kMillisecond);

class FramingSink : public IMediaChunkSink {
 public:
  Result sendKeyUnit(uint32_t time, uint32_t, const std::string& cipher) override {
    benchmark::DoNotOptimize(CameraChannelPacket::keyUnit(7, time, cipher));
    return Result::kSent;
  }
  Result sendChunk(const std::string& cipher) override {
    benchmark::DoNotOptimize(CameraChannelPacket::chunk(7, cipher));
    return Result::kSent;
  }
};

// Records of a 4 Mbit/s stream through the chain and the relay framing.
void BM_EncryptAndFrameMedia(benchmark::State& state) {
  FramingSink sink;
  MediaChunkChain chain(&sink, [] { return std::string("0123456789abcdef"); }, true);
  std::vector<uint8_t> payload(kFrameBytes, 0x33);
  MediaPacketHeader h{MediaPacketHeader::kVideo, 0, static_cast<uint32_t>(payload.size())};
  uint32_t n = 0;
  for (auto _ : state) {
    h.time = n * 40;
    bool opens = n % 50 == 0;
    h.type = opens ? MediaPacketHeader::kKeyFrame : MediaPacketHeader::kVideo;
    chain.writeRecord(h, payload.data(), opens);
    ++n;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_EncryptAndFrameMedia);

// The raw AES-CBC speed of the shared helper over the same amount of data.
void BM_RawAesCbc(benchmark::State& state) {
  std::string key = "0123456789abcdef";
  std::string data(kFrameBytes, '\x33');
  unsigned char iv[16] = {};
  for (auto _ : state) benchmark::DoNotOptimize(EncodeAESWithIV(key, data, iv));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_RawAesCbc);

}  // namespace
