// Signs a scripted client of the stand-in gateway in the way the program
// does: a first frame makes its connection's id known, the server binds a
// session on that connection, and a second connection logs in as the
// session's data channel. Used from one test thread.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/GatewayPeer.h"
#include "gateway/RawGatewayClient.h"

namespace testsupport {

struct RawLogin {
  int addrId = 0;
  int userId = 0;
  std::string tokenHex;    // the session key, as hex
  uint8_t loginCmd = 0;    // the data channel's login command (device or viewer)
  int socketType = 0;      // as the login names the channel's owner
};

// "" once the data channel's login is answered with status 1; otherwise
// the step that failed. Each wait ends after waitMs.
std::string signInRaw(gatewaypeer::GatewayPeer& peer, gatewaypeer::RawGatewayClient& control,
                      gatewaypeer::RawGatewayClient& data, const RawLogin& who, int waitMs);

}  // namespace testsupport
