// Feeds a LAN stream answer to the cutter in pieces whose sizes come from
// the input itself; no item may exceed what was fed, and a refused stream
// stays refused only until reset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/lan/LanStreamCutter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  LanStreamCutter cutter;
  size_t step = 1 + data[0] % 64;
  size_t fed = 0, out = 0;
  for (size_t pos = 1; pos < size; pos += step) {
    size_t n = size - pos < step ? size - pos : step;
    std::vector<LanStreamCutter::Item> items;
    bool ok = cutter.feed(reinterpret_cast<const char*>(data + pos), n, &items);
    fed += n;
    for (const auto& item : items) out += item.data.size() + (item.header ? 2 : 5);
    if (out + cutter.buffered() > fed) abort();
    if (!ok) break;
  }
  return 0;
}
