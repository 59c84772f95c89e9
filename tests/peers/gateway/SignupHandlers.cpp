/*
 * Answers registration, password reset, social sign-in and push-token requests from an in-memory
 * store, and puts itself in front of the lookup and login handlers already on the peer. Each
 * request meets its failure switch first. Lookup and login then compare the credentials with the
 * store and pass the frame on to the earlier handler when nothing matches, so an account made by a
 * registration can be looked up and signed in to by later requests. The store, switches and
 * counters sit under mutex_, which is released again before a login reply is built.
 */
#include "gateway/SignupHandlers.h"

#include "gateway/PeerJson.h"

#include <openssl/evp.h>

#include <memory>

#include <json/reader.h>
#include <json/writer.h>

namespace gatewaypeer {

namespace {

constexpr uint8_t kLookup = 5;
constexpr uint8_t kRegister = 15;
constexpr uint8_t kSocialLogin = 16;
constexpr uint8_t kLogin = 17;
constexpr uint8_t kForgotPassword = 28;
constexpr uint8_t kPushToken = 69;

bool looksLikeEmail(const std::string& email) {
  size_t at = email.find('@');
  return at != std::string::npos && at > 0 && email.find('.', at) != std::string::npos;
}

// Modes 1 to 3 pass through and anything else becomes 1, so 0 and 4 both give 1.
int clampMode(int mode) { return mode >= 1 && mode <= 3 ? mode : 1; }

}  // namespace

SignupHandlers::SignupHandlers(GatewayPeer& peer, Json::Value knownAccount)
    : peer_(peer), known_(std::move(knownAccount)) {}

void SignupHandlers::install() {
  // Both earlier handlers have to be fetched before setHandler replaces them. Fetched afterwards,
  // next would be this object's own handler, and a login that matches no stored account would call
  // itself without end.
  GatewayPeer::Handler lookup = peer_.handler(kLookup);
  GatewayPeer::Handler login = peer_.handler(kLogin);
  peer_.setHandler(kRegister, [this](GatewayPeer&, const PeerFrame& f) { onRegister(f); });
  peer_.setHandler(kForgotPassword, [this](GatewayPeer&, const PeerFrame& f) { onForgotPassword(f); });
  peer_.setHandler(kLookup, [this, lookup](GatewayPeer&, const PeerFrame& f) { onLookup(f, lookup); });
  peer_.setHandler(kLogin, [this, login](GatewayPeer&, const PeerFrame& f) { onLogin(f, login); });
  peer_.setHandler(kSocialLogin, [this](GatewayPeer&, const PeerFrame& f) { onSocialLogin(f); });
  peer_.setHandler(kPushToken, [this](GatewayPeer&, const PeerFrame& f) { onPushToken(f); });
}

void SignupHandlers::failWith(uint8_t cmd, const std::string& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (message.empty()) {
    // Clearing removes the entry, because failure() uses the empty string to mean that no switch
    // is set.
    failures_.erase(cmd);
  } else {
    failures_[cmd] = message;
  }
}

void SignupHandlers::setLookupWithoutServer(bool on) {
  std::lock_guard<std::mutex> guard(mutex_);
  lookupWithoutServer_ = on;
}

void SignupHandlers::addSocialIdentity(const std::string& type, const std::string& uuid) {
  std::lock_guard<std::mutex> guard(mutex_);
  socials_.emplace_back(type, uuid);
}

bool SignupHandlers::isSignedUp(const std::string& email) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return accounts_.count(email) != 0;
}

int SignupHandlers::signUpCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return signUps_;
}

std::vector<std::string> SignupHandlers::pushTokens() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return pushTokens_;
}

// Returns a copy, so the handlers can send the refusal after the lock is released.
std::string SignupHandlers::failure(uint8_t cmd) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = failures_.find(cmd);
  return it != failures_.end() ? it->second : "";
}

// The account is copied out under the lock, so the caller keeps using its copy while the store
// changes. On a mismatch *out is left untouched.
bool SignupHandlers::findAccount(const std::string& email, const std::string& password, Account* out) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = accounts_.find(email);
  if (it == accounts_.end() || it->second.password != password) return false;
  *out = it->second;
  return true;
}

bool SignupHandlers::isSocialIdentity(const std::string& type, const std::string& uuid) const {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const auto& s : socials_) {
    // Type and uuid must match within one pair; a type from one identity with the uuid of another
    // is refused.
    if (s.first == type && s.second == uuid) return true;
  }
  return false;
}

void SignupHandlers::onRegister(const PeerFrame& frame) {
  std::string refused = failure(kRegister);
  if (!refused.empty()) {
    peer_.reply(frame, compact(refusal(refused)));
    return;
  }
  Json::Value request = parse(frame.payload);
  std::string email = text(request, "email");
  std::string password = text(request, "password");
  // The shortest password accepted has seven bytes; six are refused.
  if (!looksLikeEmail(email) || password.size() < 7) {
    peer_.reply(frame, compact(refusal("invalid e-mail or password")));
    return;
  }
  {
    // The duplicate check and the insertion share one lock, so two registrations of the same
    // address cannot both succeed. The mutex is not recursive: nothing called in this block may
    // use a method that locks it again.
    std::lock_guard<std::mutex> guard(mutex_);
    if (email == text(known_, "email") || accounts_.count(email)) {
      peer_.reply(frame, compact(refusal("This e-mail is already registered")));
      return;
    }
    Account account;
    account.email = email;
    account.password = password;
    account.userId = nextUserId_++;
    // Ids count up from 500 and are not reused: the first account gets user 500 and account 1500,
    // the second 501 and 1501.
    account.accountId = account.userId + 1000;
    accounts_[email] = account;
    ++signUps_;
  }
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  peer_.reply(frame, compact(v));
}

void SignupHandlers::onForgotPassword(const PeerFrame& frame) {
  std::string refused = failure(kForgotPassword);
  if (!refused.empty()) {
    peer_.reply(frame, compact(refusal(refused)));
    return;
  }
  std::string email = text(parse(frame.payload), "email");
  // known_ is const after construction and is read without the lock; accounts_ needs it.
  bool known = email == text(known_, "email");
  {
    std::lock_guard<std::mutex> guard(mutex_);
    known = known || accounts_.count(email) != 0;
  }
  if (!known) {
    peer_.reply(frame, compact(refusal("No account uses this e-mail address")));
    return;
  }
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  peer_.reply(frame, compact(v));
}

void SignupHandlers::onLookup(const PeerFrame& frame, const GatewayPeer::Handler& next) {
  std::string refused = failure(kLookup);
  if (!refused.empty()) {
    peer_.reply(frame, compact(refusal(refused)));
    return;
  }
  Json::Value request = parse(frame.payload);
  Account account;
  // Both identities are tested, but the password match decides the reply: a request matching both
  // ways gets its e-mail and password back, not its type and uuid.
  bool byPassword = findAccount(text(request, "email"), text(request, "password"), &account);
  bool bySocial = isSocialIdentity(text(request, "type"), text(request, "uuid"));
  if (!byPassword && !bySocial) {
    // The failure switch was tested above, so while it is set it also stops lookups that would
    // have gone on to the earlier handler.
    if (next) next(peer_, frame);
    return;
  }
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  bool withoutServer = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    withoutServer = lookupWithoutServer_;
  }
  if (withoutServer) {
    // The status stays 1 here; the client can tell this case only by the message and the absent
    // "serverInfo".
    v["message"] = "no server for this account yet";
  } else {
    // The account server is this same peer, so the login that follows comes back to the handlers
    // installed here.
    v["serverInfo"]["server_ip"] = peer_.bindAddress();
    v["serverInfo"]["server_port"] = peer_.accountPort();
  }
  if (byPassword) {
    v["email"] = account.email;
    v["password"] = account.password;
  } else {
    v["type"] = text(request, "type");
    v["uuid"] = text(request, "uuid");
  }
  peer_.reply(frame, compact(v));
}

void SignupHandlers::onLogin(const PeerFrame& frame, const GatewayPeer::Handler& next) {
  std::string refused = failure(kLogin);
  if (!refused.empty()) {
    peer_.reply(frame, compact(refusal(refused)));
    return;
  }
  Json::Value request = parse(frame.payload);
  Account account;
  // Credentials are tested before the token, so the token check below covers stored accounts only;
  // other logins go on with their token unexamined.
  if (!findAccount(text(request, "email"), text(request, "password"), &account)) {
    if (next) next(peer_, frame);
    return;
  }
  if (!isTokenHex(text(request, "token"))) {
    peer_.reply(frame, compact(refusal("bad token")));
    return;
  }
  peer_.reply(frame, compact(newAccountLogin(frame, request, account)));
}

void SignupHandlers::onSocialLogin(const PeerFrame& frame) {
  std::string refused = failure(kSocialLogin);
  if (!refused.empty()) {
    peer_.reply(frame, compact(refusal(refused)));
    return;
  }
  Json::Value request = parse(frame.payload);
  // There is no earlier handler to fall back on, so an unknown identity is refused here. A match
  // signs in to known_, not to an account from the store.
  if (!isSocialIdentity(text(request, "type"), text(request, "uuid"))) {
    peer_.reply(frame, compact(refusal("unknown social account")));
    return;
  }
  if (!isTokenHex(text(request, "token"))) {
    peer_.reply(frame, compact(refusal("bad token")));
    return;
  }
  peer_.reply(frame, compact(knownAccountLogin(frame, request)));
}

void SignupHandlers::onPushToken(const PeerFrame& frame) {
  std::string refused = failure(kPushToken);
  if (!refused.empty()) {
    peer_.reply(frame, compact(refusal(refused)));
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Tokens are appended in order of arrival and duplicates are kept, so registering the same
    // token twice gives two entries.
    pushTokens_.push_back(text(parse(frame.payload), "pushToken"));
  }
  Json::Value v;
  v["status"] = 1;
  peer_.reply(frame, compact(v));
}

// A fresh account: its master user, no media key yet (the client makes it
// on the security-code screen), no devices.
Json::Value SignupHandlers::newAccountLogin(const PeerFrame& frame, const Json::Value& request,
                                            const Account& account) {
  std::string token = text(request, "token");
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  // The session is bound to the token the client chose, and the same token is echoed below.
  v["socketId"] = peer_.bindSession(frame.connId, account.userId, token);
  v["mode"] = clampMode(number(request, "mode"));
  v["token"] = token;
  v["userId"] = account.userId;
  v["ftp_port"] = 0;
  v["accountInfo"]["id"] = account.accountId;
  // Derived from the e-mail alone, so each login to the same account gets the same value.
  v["accountInfo"]["server_key"] = md5Hex(account.email);
  v["accountInfo"]["region"] = "us";
  v["accountInfo"]["recording_type"] = "s3_remote";
  Json::Value& user = v["userInfo"];
  user["id"] = account.userId;
  user["account_id"] = account.accountId;
  user["auth_key"] = "";
  user["is_activated"] = 1;
  user["role"] = "admin";
  user["email"] = account.email;
  user["contact_email"] = account.email;
  user["username"] = "";
  user["password"] = 1;
  // The panel state travels as JSON text inside a string, not as a nested object;
  // knownAccountLogin gets the same form through compact().
  v["panel"]["status"] = "{\"arm_status\":0,\"arm_level\":1}";
  v["modeInfo"]["cameraList"] = Json::Value(Json::arrayValue);
  v["modeInfo"]["hubList"] = Json::Value(Json::arrayValue);
  v["pushInfo"] = Json::Value();
  v["authInfo"] = Json::Value();
  v["zwaveControllerList"] = Json::Value(Json::arrayValue);
  v["zwaveDeviceList"] = Json::Value(Json::arrayValue);
  return v;
}

// The known account reached through a social identity: its records and
// this device's wrapped media key (the device holds a key already).
Json::Value SignupHandlers::knownAccountLogin(const PeerFrame& frame, const Json::Value& request) {
  std::string token = text(request, "token");
  int userId = number(known_, "userId");
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  v["socketId"] = peer_.bindSession(frame.connId, userId, token);
  v["mode"] = clampMode(number(request, "mode"));
  v["token"] = token;
  v["userId"] = userId;
  v["ftp_port"] = known_["ftp_port"];
  v["accountInfo"] = known_["accountInfo"];
  v["userInfo"] = known_["userInfo"];
  v["panel"]["status"] = compact(known_["panel"]);
  v["modeInfo"]["cameraList"] = known_["cameras"];
  v["modeInfo"]["hubList"] = known_["hubs"];
  v["pushInfo"] = Json::Value();
  v["zwaveControllerList"] = Json::Value(Json::arrayValue);
  v["zwaveDeviceList"] = Json::Value(Json::arrayValue);
  std::string keyHex = text(known_, "mediaKey");
  // The block is the key's hex digits, then the 32 hex digits of their MD5, then zeros up to 128
  // bytes. A 32-digit key fills 64 bytes and leaves 64 zeros; above 96 digits resize would cut
  // into the digest.
  std::string block = keyHex + md5Hex(keyHex);
  block.resize(128, '\0');
  std::string wrapped;
  // Without a media key, or when encryption with the request's public key fails, "authInfo" is
  // null and the login still answers status 1.
  if (!keyHex.empty() && PeerRsaKey::encryptBlock(text(request, "publicKey"), block, &wrapped)) {
    v["authInfo"]["auth_key"] = toHex(wrapped);
  } else {
    v["authInfo"] = Json::Value();
  }
  return v;
}

}  // namespace gatewaypeer
