// The stand-in gateway's failure roads of signing in: refused and odd
// lookups, refused logins, replies without a device key or with a broken
// one, a granted mode outside 1..3, an account that moved once. Switches on
// one object that rewrites SessionHandlers' replies; set from the test's
// thread, read on the peer's I/O thread (under this object's mutex).
#pragma once

#include <json/value.h>

#include <mutex>
#include <string>

#include "gateway/SessionHandlers.h"

namespace gatewaypeer {

class LoginScenarios {
 public:
  // Also answers request 19 (set mode) on the peer.
  LoginScenarios(GatewayPeer& peer, SessionHandlers& handlers);
  ~LoginScenarios();
  LoginScenarios(const LoginScenarios&) = delete;
  LoginScenarios& operator=(const LoginScenarios&) = delete;

  // Back to the fixture's own replies.
  void reset();

  // Lookup (5): refused with this message; successful but without
  // "serverInfo"; successful with the echoed password emptied.
  void refuseLookup(const std::string& message);
  void lookupWithoutServerInfo();
  void lookupEchoesNoPassword();

  // Login and relogin (17, 18): refused with this message; "authInfo" null
  // with this user auth key and role; the device key replaced by this text
  // verbatim; the device key wrapping this payload instead of the account's;
  // this "mode" granted.
  void refuseLogin(const std::string& message, int code = 0);
  void withoutDeviceKey(const std::string& userAuthKey, const std::string& role);
  void deviceKeyText(const std::string& text);
  void wrapDeviceKeyPayload(const std::string& payload);
  void grantMode(int mode);

  // Set mode (19): answered with this status and mode (by default the
  // asked mode, status 1, this PC's record for modes 2 and 3); or never.
  void answerSetMode(int status, int mode);
  void holdSetMode();

  // The next relogin is answered "account moved" to host:port; the one
  // after it is answered normally.
  void moveAccountOnce(const std::string& host, int port);

  // The account's media key payload: hex(K) + MD5 hex of it (64 characters).
  std::string accountPayload() const;

 private:
  enum class Lookup { kFixture, kRefused, kNoServerInfo, kNoPassword };
  enum class DeviceKey { kFixture, kNone, kText, kPayload };

  void edit(uint8_t cmd, const Json::Value& request, Json::Value& reply);
  void editLookup(Json::Value& reply);
  void editLogin(uint8_t cmd, const Json::Value& request, Json::Value& reply);
  void onSetMode(const PeerFrame& frame);

  GatewayPeer& peer_;
  SessionHandlers& handlers_;
  std::string mediaKeyHex_;
  mutable std::mutex mutex_;  // everything below
  Lookup lookup_ = Lookup::kFixture;
  std::string lookupMessage_;
  bool refuseLogin_ = false;
  std::string loginMessage_;
  int loginCode_ = 0;
  bool holdSetMode_ = false;
  int setModeStatus_ = -1;  // -1: the default answer
  int setModeMode_ = 0;
  DeviceKey deviceKey_ = DeviceKey::kFixture;
  std::string deviceKeyValue_;
  std::string userAuthKey_;
  std::string role_;
  int grantedMode_ = -1;
  std::string movedHost_;
  int movedPort_ = 0;
};

}  // namespace gatewaypeer
