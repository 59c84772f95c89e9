// Big- and little-endian loads and stores over raw bytes: the one place the
// wire codecs turn integers into bytes and back. Pure functions; any thread.
//
// Readers take a pointer and trust the caller to have checked that enough
// bytes follow it; every codec bounds its input before it reads a field.
#pragma once

#include <cstdint>
#include <string>

namespace byteorder {

inline void putBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void putBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void putLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t getBE16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t getBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline uint16_t getLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getLE32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The same reads over text buffers, which hold bytes as (signed) char.
inline uint16_t getBE16(const char* p) { return getBE16(reinterpret_cast<const uint8_t*>(p)); }
inline uint32_t getBE32(const char* p) { return getBE32(reinterpret_cast<const uint8_t*>(p)); }

// Appends the big-endian bytes of a value to a message being built.
inline void appendBE16(std::string& out, uint16_t v) {
  uint8_t b[2];
  putBE16(b, v);
  out.append(reinterpret_cast<const char*>(b), 2);
}
inline void appendBE32(std::string& out, uint32_t v) {
  uint8_t b[4];
  putBE32(b, v);
  out.append(reinterpret_cast<const char*>(b), 4);
}

// The 4-byte big-endian text of a 32-bit value.
inline std::string intToNetworkBytes(uint32_t v) {
  std::string out;
  appendBE32(out, v);
  return out;
}

}  // namespace byteorder
