// EncodeAES / DecodeAES throughput beside what `openssl speed` reports for
// AES-128-CBC on the same machine. Counters: bytes_per_second (ours),
// openssl_Bps and ratio (ours / openssl; the goal is at least 0.9).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"

namespace {

// Bytes per second from `openssl speed -evp aes-128-cbc` for one buffer
// size, measured once per (direction, size); 0 when openssl cannot be run.
double opensslBytesPerSecond(bool decrypt, int size) {
  static std::map<std::pair<bool, int>, double> cache;
  auto found = cache.find({decrypt, size});
  if (found != cache.end()) return found->second;
  std::string command = std::string("openssl speed ") + (decrypt ? "-decrypt " : "") +
                        "-evp aes-128-cbc -seconds 1 -bytes " + std::to_string(size) +
                        " 2>/dev/null";
  double rate = 0;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    // The result line: "AES-128-CBC  1234567.89k" in 1000s of bytes per second.
    while (fgets(line, sizeof line, pipe)) {
      double k = 0;
      if (sscanf(line, "AES-128-CBC %lfk", &k) == 1 || sscanf(line, "aes-128-cbc %lfk", &k) == 1) {
        rate = k * 1000;
      }
    }
    pclose(pipe);
  }
  cache[{decrypt, size}] = rate;
  return rate;
}

void report(benchmark::State& state, bool decrypt, int size, double seconds) {
  double ours = seconds > 0 ? static_cast<double>(state.iterations()) * size / seconds : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  double theirs = opensslBytesPerSecond(decrypt, size);
  state.counters["openssl_Bps"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

void BM_EncodeAES(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string key = makeRandomBytes(16);
  // A whole number of blocks less one byte: the padding block is the same
  // extra work as openssl's, and the result stays size bytes long.
  const std::string plain = makeRandomBytes(size - 1);
  opensslBytesPerSecond(false, size);  // measured before, not during, our loop
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string cipher = EncodeAES(key, plain, true);
    benchmark::DoNotOptimize(cipher.data());
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  report(state, false, size, elapsed.count());
}

void BM_DecodeAES(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string key = makeRandomBytes(16);
  const std::string cipher = EncodeAES(key, makeRandomBytes(size - 1), true);
  opensslBytesPerSecond(true, size);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string plain = DecodeAES(key, cipher, true);
    benchmark::DoNotOptimize(plain.data());
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  report(state, true, size, elapsed.count());
}

}  // namespace

BENCHMARK(BM_EncodeAES)->Arg(16 << 10)->Arg(1 << 20)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_DecodeAES)->Arg(16 << 10)->Arg(1 << 20)->MinTime(1.0)->UseRealTime();
