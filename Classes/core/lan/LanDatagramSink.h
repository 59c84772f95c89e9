// What the LAN datagram endpoint needs of the rest of the program: the
// gateway link's address family, this device's private key, and the LAN
// device registry that takes every datagram. Called on the LAN receive
// thread (overIpv6 and the key also from send calls).
#pragma once

#include <cstdint>
#include <string>

class LanDatagramSink {
 public:
  virtual ~LanDatagramSink() = default;
  // The gateway link runs over IPv6 (the endpoint then uses ff02::1).
  virtual bool overIpv6() { return false; }
  // This device's private key (PEM) from the in-memory key cache; never
  // read from the settings store on this thread.
  virtual std::string privateKeyPem() { return ""; }
  // One datagram, its payload already decrypted when it came in mode 0xFF.
  virtual void onLanDatagram(uint8_t command, uint8_t type, uint8_t mode,
                             const std::string& payload, const std::string& address) {}
};
