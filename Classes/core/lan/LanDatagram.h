// The LAN datagram on UDP 6161 and the cutter that reads the datagrams one
// UDP packet carries. A value type; any thread.
//
//   0      1      2         3      4                8
//   +------+------+---------+------+----------------+-----------+
//   | 0xFF | mode | command | type | u32 BE length n | n bytes   |
//   +------+------+---------+------+----------------+-----------+
//   mode 0xFF: payload RSA-encrypted with the receiver's public key;
//   0xFD: plain JSON. Several datagrams may follow one another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LanDatagram {
  static constexpr uint8_t kStart = 0xFF;
  static constexpr uint8_t kModeRsa = 0xFF;
  static constexpr uint8_t kModePlain = 0xFD;
  static constexpr size_t kHeadSize = 8;

  uint8_t mode = kModePlain;
  uint8_t command = 0;
  uint8_t type = 0;
  std::string payload;

  std::string encode() const;
  // Every datagram of a packet, in order. A packet that does not start with
  // 0xFF gives none; reading stops at a remainder shorter than 10 bytes, at a
  // remainder not starting with 0xFF, and at a length that runs past the end
  // of the packet (the datagrams before it are kept).
  static std::vector<LanDatagram> cut(const uint8_t* data, size_t size);
};
