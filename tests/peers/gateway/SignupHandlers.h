// The stand-in gateway's signed-out side: sign-up (15), forgotten password
// (28), social login (16) and push-token registration (69), plus lookup (5)
// and login (17) for the accounts signed up here; every other lookup and
// login goes on to the handler installed before. Each request has a switch
// that makes it fail with a message. Handlers run on the peer's I/O thread;
// the store and the switches are under this object's mutex.
#pragma once

#include <json/value.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/GatewayPeer.h"

namespace gatewaypeer {

class SignupHandlers {
 public:
  // knownAccount: the fixture account (its e-mail is taken; forgotten
  // password answers for it; social identities sign in to it).
  SignupHandlers(GatewayPeer& peer, Json::Value knownAccount);
  // Install after the session handlers: 5 and 17 chain to them.
  void install();

  // A failure switch: the next requests of cmd answer {"status":0,"message"}
  // until cleared with an empty message.
  void failWith(uint8_t cmd, const std::string& message);
  // A lookup reply without "serverInfo" (status 1) for signed-up accounts.
  void setLookupWithoutServer(bool on);
  // Social identity (type, uuid) of the known account.
  void addSocialIdentity(const std::string& type, const std::string& uuid);

  bool isSignedUp(const std::string& email) const;
  int signUpCount() const;
  std::vector<std::string> pushTokens() const;

 private:
  struct Account {
    std::string email;
    std::string password;
    int userId = 0;
    int accountId = 0;
  };

  std::string failure(uint8_t cmd) const;
  void onRegister(const PeerFrame& frame);
  void onForgotPassword(const PeerFrame& frame);
  void onLookup(const PeerFrame& frame, const GatewayPeer::Handler& next);
  void onLogin(const PeerFrame& frame, const GatewayPeer::Handler& next);
  void onSocialLogin(const PeerFrame& frame);
  void onPushToken(const PeerFrame& frame);
  bool findAccount(const std::string& email, const std::string& password, Account* out) const;
  bool isSocialIdentity(const std::string& type, const std::string& uuid) const;
  Json::Value newAccountLogin(const PeerFrame& frame, const Json::Value& request, const Account& account);
  Json::Value knownAccountLogin(const PeerFrame& frame, const Json::Value& request);

  GatewayPeer& peer_;
  const Json::Value known_;
  mutable std::mutex mutex_;
  std::map<std::string, Account> accounts_;  // by e-mail
  std::map<uint8_t, std::string> failures_;
  std::vector<std::pair<std::string, std::string>> socials_;
  std::vector<std::string> pushTokens_;
  bool lookupWithoutServer_ = false;
  int nextUserId_ = 500;
  int signUps_ = 0;
};

}  // namespace gatewaypeer
