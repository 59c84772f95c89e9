#include "core/p2p/P2PStreamMessage.h"

namespace {

uint32_t be32(const std::string& b, size_t at) {
  auto p = reinterpret_cast<const uint8_t*>(b.data()) + at;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void putBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

}  // namespace

std::string P2PStreamMessage::live(uint8_t kind, uint32_t cameraId, const std::string& data) {
  std::string out(1, static_cast<char>(kind));
  putBe32(out, cameraId);
  putBe32(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

std::string P2PStreamMessage::file(const std::string& data) {
  std::string out(1, '\x01');
  putBe32(out, static_cast<uint32_t>(data.size()));
  return out + data;
}

void P2PStreamMessage::cut(bool live, std::string& buffer, std::vector<std::string>* out) {
  size_t pos = 0;
  // A message is at least its head and one data byte.
  const size_t least = (live ? kLiveHeadSize : kFileHeadSize) + 1;
  while (buffer.size() - pos >= least) {
    uint8_t kind = static_cast<uint8_t>(buffer[pos]);
    if (live) {
      uint32_t camera = be32(buffer, pos + 1);
      uint32_t n = be32(buffer, pos + 5);
      if (kind < 1 || kind > 3 || camera == 0 || n < 1 || n > kMaxLength) {
        ++pos;
        continue;
      }
      if (buffer.size() - pos < kLiveHeadSize + n) break;
      out->push_back(buffer.substr(pos, kLiveHeadSize + n));
      pos += kLiveHeadSize + n;
    } else {
      uint32_t n = be32(buffer, pos + 1);
      if (kind != 1 || n < 1 || n > kMaxLength) {
        ++pos;
        continue;
      }
      if (buffer.size() - pos < kFileHeadSize + n) break;
      out->push_back(buffer.substr(pos + kFileHeadSize, n));
      pos += kFileHeadSize + n;
    }
  }
  buffer.erase(0, pos);
}
