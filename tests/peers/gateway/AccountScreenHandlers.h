// The stand-in gateway's account screens: a store of the account's users,
// their associated devices, the timezone, the notification options and the
// region, and the requests of the signed-in account screens (6, 19, 20, 21,
// 23, 24, 25, 26, 27, 53, 54, 121, 122, 123, 124, 125). Any command can be
// told to answer {"status":0,"message":...}. Handlers run on the peer's I/O
// thread, tests read the store from theirs: everything under one mutex.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class AccountScreenHandlers {
 public:
  // fixtures/account_screens.json of the source tree.
  static Json::Value defaultStore();

  // account: the session fixture (its "mediaKey" K and "userId"); store: the
  // users, devices and options. A fixture user with a "security_code" gets
  // the auth key of K under that code, as a real account would hold it.
  AccountScreenHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store);
  // Registers every handler; the object must outlive the peer's run.
  void install();

  // From now on the command answers {"status":0,"message":message}; an
  // empty message restores the normal answer.
  void setFailure(uint8_t cmd, const std::string& message);
  // Where a mode change (19) gets the reply's "modeInfo" for the program at
  // that address id taking that mode (the session side's records); unset:
  // an empty object.
  using ModeInfo = std::function<Json::Value(int addrId, int mode)>;
  void setModeInfo(ModeInfo source);

  // Replaces a stored option text ("timezone", "push_option", ...).
  void setOptionText(const std::string& name, const std::string& text);
  // Adds the user record, or replaces the one with its "id".
  void putUser(const Json::Value& user);

  // Copies of the store, for the tests' checks.
  Json::Value user(int id) const;
  std::vector<int> userIds() const;
  Json::Value devices(int userId) const;
  std::string timezone() const;
  std::string region() const;
  Json::Value storedOption(const std::string& name) const;
  // The bodies of every request of that command, in arrival order.
  std::vector<Json::Value> requests(uint8_t cmd) const;

  // What a further device of the user does with the security code: unwrap
  // the user's stored auth key (AES-256-CBC under md5hex(code), zero IV) and
  // check the payload's digest. The media key K as 32 hex digits, or "".
  std::string unwrapAuthKey(int userId, const std::string& code) const;
  // The fixture's K wrapped under a code (160 hex digits).
  std::string wrapMediaKey(const std::string& code) const;

 private:
  using Body = Json::Value;
  void on(uint8_t cmd, Json::Value (AccountScreenHandlers::*answer)(const PeerFrame&, const Body&));
  int sessionUser(int connId) const;
  Json::Value* findUser(int id);  // under mutex_
  Json::Value userRecord(const Json::Value& user) const;

  Json::Value userList(const PeerFrame& f, const Body& b);
  Json::Value userInfo(const PeerFrame& f, const Body& b);
  Json::Value addUser(const PeerFrame& f, const Body& b);
  Json::Value removeUser(const PeerFrame& f, const Body& b);
  Json::Value setInfo(const PeerFrame& f, const Body& b);
  Json::Value setActivated(const PeerFrame& f, const Body& b);
  Json::Value setPassword(const PeerFrame& f, const Body& b);
  Json::Value setAuthKey(const PeerFrame& f, const Body& b);
  Json::Value verifyPassword(const PeerFrame& f, const Body& b);
  Json::Value deviceList(const PeerFrame& f, const Body& b);
  Json::Value removeDevice(const PeerFrame& f, const Body& b);
  Json::Value setDeviceActivated(const PeerFrame& f, const Body& b);
  Json::Value readOptions(const PeerFrame& f, const Body& b);
  Json::Value storeOptions(const PeerFrame& f, const Body& b);
  Json::Value setRegion(const PeerFrame& f, const Body& b);
  Json::Value setMode(const PeerFrame& f, const Body& b);

  GatewayPeer& peer_;
  const std::string mediaKeyHex_;
  const int fixtureUserId_;

  mutable std::mutex mutex_;
  ModeInfo modeInfo_;  // everything below
  Json::Value store_;
  std::map<uint8_t, std::string> failures_;
  std::map<uint8_t, std::vector<Json::Value>> requests_;
  int nextUserId_ = 50;
};

}  // namespace gatewaypeer
