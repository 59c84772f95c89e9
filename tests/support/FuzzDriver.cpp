// Runs a libFuzzer-style target without libFuzzer, so the g++ sanitizer
// build keeps every fuzz target as a bounded regression check: first every
// file of the seed folder, then mutations of them from a fixed seed.
//   fuzz_x [seed-folder] [-runs=N]
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> loadSeeds(const std::string& folder) {
  std::vector<Bytes> seeds;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) seeds.emplace_back();
  return seeds;
}

Bytes mutate(Bytes input, std::mt19937& rng) {
  std::uniform_int_distribution<int> kind(0, 5);
  int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    size_t n = input.size();
    switch (kind(rng)) {
      case 0:  // flip a bit
        if (n) input[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // set a byte to an interesting value
        if (n) {
          static const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
          input[rng() % n] = values[rng() % sizeof values];
        }
        break;
      case 2:  // insert random bytes
        input.insert(input.begin() + static_cast<long>(n ? rng() % (n + 1) : 0), 1 + rng() % 8,
                     static_cast<uint8_t>(rng()));
        break;
      case 3:  // cut a range
        if (n) {
          size_t at = rng() % n;
          input.erase(input.begin() + static_cast<long>(at),
                      input.begin() + static_cast<long>(std::min(n, at + 1 + rng() % 16)));
        }
        break;
      case 4:  // duplicate a range
        if (n) {
          size_t at = rng() % n;
          size_t len = std::min(n - at, static_cast<size_t>(1 + rng() % 64));
          Bytes piece(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + len));
          input.insert(input.begin() + static_cast<long>(rng() % (n + 1)), piece.begin(), piece.end());
        }
        break;
      default:  // truncate
        if (n) input.resize(rng() % n);
        break;
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  long runs = 20000;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "-runs=", 6) == 0) {
      runs = strtol(argv[i] + 6, nullptr, 10);
    } else {
      folder = argv[i];
    }
  }
  std::vector<Bytes> seeds = loadSeeds(folder);
  for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  std::mt19937 rng(12345);
  for (long i = 0; i < runs; ++i) {
    Bytes input = mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  printf("fuzz: %zu seeds, %ld mutations, no failure\n", seeds.size(), runs);
  return 0;
}
