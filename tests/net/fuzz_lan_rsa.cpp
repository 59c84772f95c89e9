// The LAN endpoint's decoding of one received packet: the datagrams it
// cuts, RSA payloads (mode 0xFF) decrypted with this device's key. On
// arbitrary packets: the same datagrams as the cutter gives, plain payloads
// untouched, an RSA payload either decrypted to its own length or dropped
// to "", and the key asked once per RSA datagram only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/lan/LanDatagram.h"
#include "core/lan/LanDatagramSink.h"
#include "core/lan/LinuxUDP.h"

namespace {

// A key of this target's own; its seeds are encrypted to it.
const char kPrivateKey[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIICXQIBAAKBgQDmWP5ylQygJRKQRSR8nwHx+jZra1YpO0GeV2RVLvcpyP2QI2K3\n"
    "q8S6vMsXTLVXmcUeYbLkVTTrkuflYFkPTXw1YKfRKI/yt0ZM2uU3oGkRQdzkUPWh\n"
    "JwPXGPTRzmSIxnIW3Rq2RFIcOtalqiRa3E2eohBpm2Z2JTpwkB4LEs7TgQIDAQAB\n"
    "AoGBAM66dfndvMwJGYTzGNDjX7qMhcSYO2absMNryTcOBHKy2KZAq7sNZGz3PQm3\n"
    "JVTuQ1OF+SglNG5rlMVuV998+ge1yce/wbsZxg0PSodXkOf36uRQWUW4RJpW9jz1\n"
    "KKyMinxU7Jj3K+nrf1K3iZVK+8FVyHSBVAlVnoX6d+KIPl8FAkEA9DTTw4DM+2V4\n"
    "JHX1QLNj0fw2hCh3gmkl2wJ4zJGJPIGds4EolZ5sCY8hphh1SzYX9i0zkaJqVFls\n"
    "nXhaHMntTwJBAPF41Bm09u3wmcYwIwXDuHrj2dHpvIYdHKMVMsgqA6n+x8wKBafA\n"
    "Y24pLHCqbY/eX0mu8fmW8V4NaHxi8igDHi8CQCn/l9fMo/QsXEAxBS/OakFn1dxe\n"
    "tUb5XGhRAYN1GBwO0pdXhCpPJ5dxRUEyfaGkuPQ+i9rlCtJc2sAuPZkr5SMCQFD8\n"
    "UUZ95wNOWoSZyGU6izjMClXYqp3gTaZ0iZ+QV8I/7QqFofftEmvz6y+uOSizUAoK\n"
    "XqVy9miw3oY5OTYqNYkCQQCsOtjivFR7VHWdf2Tyate7+y9Q2JsSGWtKj/RlTMIQ\n"
    "QC29tQJpe6gwiSqJa8EGYU9jl4SKn3ULIIAyXEzejCAP\n"
    "-----END RSA PRIVATE KEY-----\n";

class Keys : public LanDatagramSink {
 public:
  std::string privateKeyPem() override {
    ++asked;
    return kPrivateKey;
  }
  int asked = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Keys keys;
  std::vector<LanDatagram> decoded = LinuxUDP::decode(data, size, keys);
  std::vector<LanDatagram> cut = LanDatagram::cut(data, size);
  if (decoded.size() != cut.size()) __builtin_trap();
  int rsa = 0;
  for (size_t i = 0; i < cut.size(); ++i) {
    const LanDatagram& d = decoded[i];
    const LanDatagram& c = cut[i];
    if (d.mode != c.mode || d.command != c.command || d.type != c.type) __builtin_trap();
    if (c.mode != LanDatagram::kModeRsa) {
      if (d.payload != c.payload) __builtin_trap();
      continue;
    }
    ++rsa;
    if (!d.payload.empty() && d.payload.size() != c.payload.size()) __builtin_trap();
  }
  if (keys.asked != rsa) __builtin_trap();
  return 0;
}
