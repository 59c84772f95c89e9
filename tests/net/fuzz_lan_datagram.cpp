// Cuts arbitrary UDP packets into LAN datagrams; what is cut must re-encode
// to exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/lan/LanDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string again;
  for (const LanDatagram& d : LanDatagram::cut(data, size)) again += d.encode();
  if (again.size() > size || again != std::string(reinterpret_cast<const char*>(data), again.size())) {
    abort();
  }
  return 0;
}
