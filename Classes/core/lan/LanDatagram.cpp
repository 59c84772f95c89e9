#include "core/lan/LanDatagram.h"

std::string LanDatagram::encode() const {
  std::string out;
  out.reserve(kHeadSize + payload.size());
  out.push_back(static_cast<char>(kStart));
  out.push_back(static_cast<char>(mode));
  out.push_back(static_cast<char>(command));
  out.push_back(static_cast<char>(type));
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(n >> shift));
  return out + payload;
}

std::vector<LanDatagram> LanDatagram::cut(const uint8_t* data, size_t size) {
  std::vector<LanDatagram> out;
  size_t pos = 0;
  while (data && size - pos >= 10 && data[pos] == kStart) {
    const uint8_t* p = data + pos;
    uint32_t n = (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7];
    // Compared in size_t against what is left: 8 + n would wrap in 32 bits.
    if (n > size - pos - kHeadSize) break;
    LanDatagram d;
    d.mode = p[1];
    d.command = p[2];
    d.type = p[3];
    d.payload.assign(reinterpret_cast<const char*>(p + kHeadSize), n);
    out.push_back(std::move(d));
    pos += kHeadSize + n;
  }
  return out;
}
