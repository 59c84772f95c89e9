// Fuzzes the face cascade reader and its scan. Input: a cascade file as a
// user might supply it; a loaded cascade is run over a fixed picture.
// Invariants: the reader accepts only files of exactly the announced size,
// and the scan stays inside the picture (sanitizers) within its cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "devicehost/capture/PicoCascade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PicoCascade cascade;
  if (!cascade.load(data, size)) return 0;
  if (PicoCascade::fileSize(cascade.depth(), cascade.trees()) != size) abort();
  static std::vector<uint8_t> picture = [] {
    std::vector<uint8_t> p(64 * 48);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
    return p;
  }();
  std::vector<Detection> found;
  int n = cascade.findObjects(&found, 5, picture.data(), 48, 64, 64, 1.2f, 0.2f, 8, 48);
  if (n < 0 || n > 5 || static_cast<size_t>(n) != found.size()) abort();
  return 0;
}
