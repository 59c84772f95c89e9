// Stream splitter and body parser on arbitrary bytes. The first byte picks
// the chunk size, so frames are also cut at arbitrary points.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/link/FrameBodyHeader.h"
#include "core/link/FrameSplitter.h"
#include "core/link/GatewayFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t chunk = 1 + data[0] % 64;
  const std::string key = "0123456789abcdef";
  FrameSplitter splitter;
  for (size_t at = 1; at < size; at += chunk) {
    size_t n = size - at < chunk ? size - at : chunk;
    splitter.feed(data + at, n, [&](uint8_t mode, const std::string& body) {
      if (body.size() > GatewayFrame::kMaxBodyLength) __builtin_trap();
      std::string plain = GatewayFrame::openBody(mode, body, key);
      FrameBodyHeader header;
      if (plain.size() > FrameBodyHeader::kSize && FrameBodyHeader::parse(plain, &header)) {
        std::string payload = FrameBodyHeader::payloadOf(plain);
        if (payload.size() != plain.size() - FrameBodyHeader::kSize) __builtin_trap();
      }
    });
    if (splitter.pendingSize() > GatewayFrame::kMaxBodyLength + GatewayFrame::kOverhead + chunk) {
      __builtin_trap();
    }
  }
  return 0;
}
