// Gateway frames written out by hand from the wire layout, shared by the
// client's codec tests and the stand-in gateway's.
#pragma once

#include <cstdint>
#include <string>

inline std::string hex(const std::string& digits) {
  std::string out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<char>((nibble(digits[i]) << 4) | nibble(digits[i + 1])));
  }
  return out;
}

// Plain, seq 0, sender 0, target -1, cmd 2, type 0, payload "{}".
inline const std::string kWorkedExample =
    hex("fffd00000014" "00000000" "00000000" "ffffffff" "02" "00" "00000002" "7b7d" "10");
// Plain, seq 1, sender 0, target -1, cmd 0x24, type 0, empty payload: 18-byte body.
inline const std::string kFrame18 =
    hex("fffd00000012" "00000001" "00000000" "ffffffff" "24" "00" "00000000" "35");
// Plain, seq 2, sender 7, target 9, cmd 0x40, type 1, payload "x": 19-byte body.
inline const std::string kFrame19 =
    hex("fffd00000013" "00000002" "00000007" "00000009" "40" "01" "00000001" "78" "25");
// Plain, seq 4, sender -1, target 5, cmd 0x30, type 1, payload {"a":1}.
inline const std::string kFramePlain2 =
    hex("fffd00000019" "00000004" "ffffffff" "00000005" "30" "01" "00000007" "7b2261223a317d" "40");
// Mode FF with a 32-byte body 10 11 .. 2f and a valid check byte.
inline const std::string kFrameRsa =
    hex("ffff00000020" "101112131415161718191a1b1c1d1e1f" "202122232425262728292a2b2c2d2e2f" "20");

// The same frame with its check byte flipped.
inline std::string badCheck(std::string frame) {
  frame.back() = static_cast<char>(frame.back() ^ 0x01);
  return frame;
}

// Plain, seq 3, sender -1, target 42, cmd 0x24, type 0, payload of zeros up
// to a body of exactly 4,194,304 bytes. Zeros add nothing to the XOR, so
// the check byte below was worked out from the head and header alone.
inline std::string bigFrame(uint32_t length) {
  std::string frame = hex("fffd00400000" "00000003" "ffffffff" "0000002a" "24" "00" "003fffee");
  frame.append(length - 18, '\0');
  frame += hex("61");
  return frame;
}
