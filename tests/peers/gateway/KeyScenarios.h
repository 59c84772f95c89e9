// The stand-in gateway's side of the account key model: it holds what the
// real server holds (each user's auth key, each device's wrapped key, never
// the media key in plain once a client made it) and answers the user-info
// fetch (26), device-key registration (30), user-auth-key registration (124)
// and the code-reset request (7). It also sets the key members of login
// replies. Handlers run on the peer's I/O thread, tests read from theirs:
// every field is under mutex_.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class KeyScenarios {
 public:
  // The security code the fixture account's users were given (K1, K3).
  static constexpr const char* kFixtureCode = "Rk7pQ2mN9aBc";

  KeyScenarios(GatewayPeer& peer, Json::Value account);
  // Registers 7, 26, 30 and 124 on the peer; the object must outlive its run.
  void install();

  // K1: the account has its media key and this device already registered
  // its wrapped copy (as after an earlier authorisation).
  void deviceHoldsKey(const std::string& devicePublicKeyPem);
  // K2: the master user signs in for the first time: no key anywhere.
  void firstMasterLogin();
  // K3: the account has its key and the user an auth key under
  // kFixtureCode; this device has none.
  void deviceWithoutKey();

  // Sets "userInfo.auth_key" and "authInfo" of a successful login (17),
  // social login (16) or relogin (18) reply from the key store; others
  // stay as they are. Fits SessionHandlers' reply edit.
  void editLoginReply(uint8_t cmd, const Json::Value& request, Json::Value& reply);

  // The next reply to cmd is {"status":0,"message":message}.
  void failNext(uint8_t cmd, const std::string& message);

  // What the server holds (hex texts; "" when none).
  std::string mediaKeyHex() const;
  std::string userAuthKey(int userId) const;
  std::string deviceKey(const std::string& devicePublicKeyPem) const;
  int codeResets() const;
  int requests(uint8_t cmd) const;

 private:
  void onUserInfo(const PeerFrame& frame);
  void onDeviceKey(const PeerFrame& frame);
  void onUserAuthKey(const PeerFrame& frame);
  void onCodeReset(const PeerFrame& frame);
  // The user the connection signed in as; 0 before a login.
  int sessionUser(const PeerFrame& frame) const;
  // True (and the failure sent) when a failure was asked for this command.
  bool answeredWithFailure(const PeerFrame& frame);

  GatewayPeer& peer_;
  const Json::Value account_;
  mutable std::mutex mutex_;
  std::string mediaKeyHex_;                          // known to the stand-in only in K1/K3
  std::map<int, std::string> userAuthKeys_;          // user id -> 160 hex
  std::map<std::string, std::string> deviceKeys_;    // device public key -> 256 hex
  std::map<int, std::string> signedInKey_;           // user id -> public key of the last login
  std::map<uint8_t, std::string> failures_;
  std::map<uint8_t, int> requests_;
  int codeResets_ = 0;
};

}  // namespace gatewaypeer
