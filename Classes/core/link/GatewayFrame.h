// The outer gateway frame: building one from a body, and protecting and
// opening bodies by mode. Stateless; any thread.
//
//   0    1    2          6             6+N
//   +----+----+----------+-------------+-----+
//   | FF |mode| N (u32BE)|  body (N)   | chk |
//   +----+----+----------+-------------+-----+
//   mode: FD plain, FE AES (session key), FF RSA (server's public key)
//   chk = FF ^ byte[1] ^ ... ^ byte[5+N], so a valid frame XORs to 0.
//   A lone FE between frames is a heartbeat.
#pragma once

#include <cstdint>
#include <string>

namespace GatewayFrame {

constexpr uint8_t kStartByte = 0xFF;
constexpr uint8_t kHeartbeat = 0xFE;
constexpr uint8_t kModePlain = 0xFD;
constexpr uint8_t kModeAes = 0xFE;
constexpr uint8_t kModeRsa = 0xFF;
constexpr size_t kHeadSize = 6;
constexpr size_t kOverhead = 7;  // head + check byte
// Largest body either side accepts: 4 MiB.
constexpr uint32_t kMaxBodyLength = 4u * 1024 * 1024;
// Address id of the gateway server itself, as target and as sender.
constexpr int32_t kServerAddrId = -1;
constexpr uint32_t kSequenceWrap = 100000000;

// The mode a writer actually uses: anything but FE/FF is sent plain.
uint8_t effectiveMode(int mode);

// The check byte over head and body as sent.
uint8_t checkByte(uint8_t mode, const std::string& body);

// Head, body and check byte. False when the body exceeds kMaxBodyLength,
// so no writer sends what every reader refuses.
bool wrap(uint8_t mode, const std::string& protectedBody, std::string* frame);

// Protects a plain body by mode. False (nothing usable) when the key is
// missing or the encryption fails or comes out short, rather than sending a
// frame with an empty or truncated body.
bool protectBody(uint8_t mode, const std::string& plainBody, const std::string& aesKey,
                 const std::string& rsaPublicKey, std::string* out);

// Opens a received 0xFD/0xFE body. An AES body that does not decrypt under
// the key (no key, not whole blocks, no valid padding) comes out empty; the
// caller drops anything not longer than the header.
std::string openBody(uint8_t mode, const std::string& body, const std::string& aesKey);

// The next sequence number after value: value + 1, back to 1 past the wrap.
uint32_t nextSequence(uint32_t value);

}  // namespace GatewayFrame
