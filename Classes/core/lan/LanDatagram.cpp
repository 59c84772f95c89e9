/*
 * Writes a datagram as its eight-byte head and payload, and splits a packet back by following each
 * length to the next head. The pieces own copies of their payloads, so the packet's buffer can be
 * reused afterwards.
 */
#include "core/lan/LanDatagram.h"

#include "core/base/ByteOrder.h"

std::string LanDatagram::encode() const {
  std::string out;
  out.reserve(kHeadSize + payload.size());
  out.push_back(static_cast<char>(kStart));
  out.push_back(static_cast<char>(mode));
  out.push_back(static_cast<char>(command));
  out.push_back(static_cast<char>(type));
  byteorder::appendBE32(out, static_cast<uint32_t>(payload.size()));
  return out + payload;
}

std::vector<LanDatagram> LanDatagram::cut(const uint8_t* data, size_t size) {
  std::vector<LanDatagram> out;
  size_t pos = 0;
  while (data && size - pos >= 10 && data[pos] == kStart) {
    const uint8_t* p = data + pos;
    uint32_t n = byteorder::getBE32(p + 4);
    // Compared in size_t against what is left: 8 + n would wrap in 32 bits.
    if (n > size - pos - kHeadSize) break;
    LanDatagram d;
    d.mode = p[1];
    d.command = p[2];
    d.type = p[3];
    d.payload.assign(reinterpret_cast<const char*>(p + kHeadSize), n);
    out.push_back(std::move(d));
    // In a 20-byte packet a first n of 2 moves pos to 10; a second n of 3 would exceed the 2 bytes
    // left behind its head.
    pos += kHeadSize + n;
  }
  return out;
}
