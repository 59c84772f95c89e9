// The 18-byte header at the start of every gateway frame body, and its codec.
// A plain value; any thread.
//
//   0        4        8        12  13  14       18
//   +--------+--------+--------+---+---+--------+---------------
//   |  seq   | sender | target |cmd|typ| paylen | payload ...
//   +--------+--------+--------+---+---+--------+---------------
//   all big-endian; paylen is written but never trusted on receipt:
//   the payload is whatever follows byte 18 of the (decrypted) body.
#pragma once

#include <cstdint>
#include <string>

struct FrameBodyHeader {
  static constexpr size_t kSize = 18;

  uint32_t seq = 0;
  int32_t sender = 0;
  int32_t target = -1;
  uint8_t cmd = 0;
  uint8_t type = 0;
  uint32_t payloadLength = 0;

  // The header followed by the payload; payloadLength is taken from it.
  static std::string buildBody(uint32_t seq, int32_t sender, int32_t target, uint8_t cmd,
                               uint8_t type, const std::string& payload);
  // False when the body is shorter than the header.
  static bool parse(const std::string& body, FrameBodyHeader* out);
  // Everything after the header ("" for a body without payload).
  static std::string payloadOf(const std::string& body);
};
