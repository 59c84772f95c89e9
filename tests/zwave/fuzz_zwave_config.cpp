// The configuration-data readers on arbitrary bytes: the manufacturer table
// and a product file. Whatever the bytes: no crash, a product path that
// never leaves the configuration folder, and parameters whose index is the
// decimal number their text says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zwave/store/ZWaveConfigReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    std::string path = ZWaveConfigReader::productFile(text, 0x86, 0x2, 0x64);
    if (!path.empty() && !ZWaveConfigReader::isSafePath(path)) __builtin_trap();
    return 0;
  }
  for (const ZWaveConfigValue& v : ZWaveConfigReader::readValues(text)) {
    if (std::to_string(v.indexNumber) != std::to_string(std::stoi(v.index))) __builtin_trap();
    ZWaveConfigReader::numberFits(v, v.value);
  }
  return 0;
}
