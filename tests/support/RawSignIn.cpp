/*
 * Walks two raw clients through a sign-in whose steps depend on each other: the control
 * connection's first frame leads to its id, binding a session to that id yields a socket id, and
 * the data connection logs in with it. The first step that fails ends the walk and is named in the
 * result, and the clients are left as they then stand.
 */
#include "support/RawSignIn.h"

#include <json/json.h>

#include "core/base/ByteStrings.h"
#include "core/base/JsonText.h"
#include "support/Eventually.h"

namespace testsupport {

std::string signInRaw(gatewaypeer::GatewayPeer& peer, gatewaypeer::RawGatewayClient& control,
                      gatewaypeer::RawGatewayClient& data, const RawLogin& who, int waitMs) {
  if (!control.connect(peer.port())) return "control connection";
  // Any frame makes the connection's id known to the server.
  if (!control.send(who.addrId, -1, 4, 0, "{}")) return "first frame";
  int id = 0;
  bool known = eventually([&] {
    for (const auto& c : peer.connections()) {
      // Data channels of the same address are passed over, since the session must be bound to the
      // control connection. An id of 0 means not found yet.
      if (c.addrId == who.addrId && !c.dataChannel) id = c.id;
    }
    return id != 0;
  }, std::chrono::milliseconds(waitMs));
  if (!known) return "connection never known";
  std::string socketId = peer.bindSession(id, who.userId, who.tokenHex);
  control.setKey(hexStringToBytes(who.tokenHex));
  if (!data.connect(peer.port())) return "data connection";
  // The answer comes under the session key; the client's frames go plain.
  data.setKey(hexStringToBytes(who.tokenHex));
  Json::Value login;
  login["userId"] = who.userId;
  login["token"] = who.tokenHex;
  login["socketId"] = socketId;
  login["socketType"] = who.socketType;
  if (!data.send(who.addrId, -1, who.loginCmd, 0, jsonToString(login))) return "data login";
  gatewaypeer::PeerFrame answer;
  const uint8_t cmd = who.loginCmd;
  if (!data.waitFor([cmd](const gatewaypeer::PeerFrame& f) { return f.cmd == cmd && f.type == 1; }, waitMs, &answer))
    return "no answer to the data login";
  // The payload is added so that a failing test shows what the server answered.
  if (stringToJson(answer.payload)["status"].asInt() != 1) return "data login refused: " + answer.payload;
  return "";
}

}  // namespace testsupport
