#include "gateway/AccountScreenHandlers.h"

#include "gateway/PeerJson.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "gateway/PeerCrypto.h"

namespace gatewaypeer {

namespace {

bool hasInt(const Json::Value& v, const char* key) { return v.isObject() && v[key].isInt(); }

bool fromHex(const std::string& hex, std::string* out) {
  if (hex.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (!isxdigit(static_cast<unsigned char>(hex[i])) || !isxdigit(static_cast<unsigned char>(hex[i + 1])))
      return false;
    out->push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return true;
}

bool isLowerHex(const std::string& s, size_t length) {
  if (s.size() != length) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Json::Value ok() {
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  return v;
}

// The four delay keys, each a whole number; lengths within what the
// engine runs (0 to 255 seconds).
bool isDelayText(const std::string& text) {
  Json::Value v = parse(text);
  if (!v.isObject()) return false;
  for (const char* key : {"exitDelay", "exitDelayTime", "entryDelay", "entryDelayTime"}) {
    if (!v[key].isInt()) return false;
  }
  for (const char* key : {"exitDelayTime", "entryDelayTime"}) {
    if (v[key].asInt() < 0 || v[key].asInt() > 255) return false;
  }
  return true;
}

bool isActivated(const Json::Value& v, const char* key) {
  if (!v.isObject()) return false;
  if (v[key].isBool()) return v[key].asBool();
  return v[key].isInt() && v[key].asInt() != 0;
}

}  // namespace

Json::Value AccountScreenHandlers::defaultStore() {
  std::string path = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/gateway/fixtures/account_screens.json";
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(content);
}

AccountScreenHandlers::AccountScreenHandlers(GatewayPeer& peer, const Json::Value& account, Json::Value store)
    : peer_(peer), mediaKeyHex_(text(account, "mediaKey")), fixtureUserId_(number(account, "userId")),
      store_(std::move(store)) {
  store_["region"] = text(account["accountInfo"], "region");
  for (Json::Value& user : store_["users"]) {
    std::string code = text(user, "security_code");
    if (!code.empty() && text(user, "auth_key").empty()) user["auth_key"] = wrapMediaKey(code);
  }
}

void AccountScreenHandlers::install() {
  on(27, &AccountScreenHandlers::userList);
  on(26, &AccountScreenHandlers::userInfo);
  on(20, &AccountScreenHandlers::addUser);
  on(21, &AccountScreenHandlers::removeUser);
  on(23, &AccountScreenHandlers::setInfo);
  on(24, &AccountScreenHandlers::setActivated);
  on(25, &AccountScreenHandlers::setPassword);
  on(124, &AccountScreenHandlers::setAuthKey);
  on(125, &AccountScreenHandlers::verifyPassword);
  on(121, &AccountScreenHandlers::deviceList);
  on(122, &AccountScreenHandlers::removeDevice);
  on(123, &AccountScreenHandlers::setDeviceActivated);
  on(53, &AccountScreenHandlers::readOptions);
  on(54, &AccountScreenHandlers::storeOptions);
  on(6, &AccountScreenHandlers::setRegion);
  on(19, &AccountScreenHandlers::setMode);
}

// Every request is recorded before it is answered, so a test that saw the
// reply also sees the request.
void AccountScreenHandlers::on(uint8_t cmd,
                               Json::Value (AccountScreenHandlers::*answer)(const PeerFrame&, const Body&)) {
  peer_.setHandler(cmd, [this, cmd, answer](GatewayPeer& peer, const PeerFrame& frame) {
    Json::Value body = parse(frame.payload);
    std::string failMessage;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      requests_[cmd].push_back(body);
      auto it = failures_.find(cmd);
      if (it != failures_.end()) failMessage = it->second;
    }
    if (!failMessage.empty()) {
      peer.reply(frame, compact(refusal(failMessage)));
      return;
    }
    if (!body.isObject()) {
      peer.reply(frame, compact(refusal("bad request")));
      return;
    }
    peer.reply(frame, compact((this->*answer)(frame, body)));
  });
}

void AccountScreenHandlers::setFailure(uint8_t cmd, const std::string& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (message.empty()) {
    failures_.erase(cmd);
  } else {
    failures_[cmd] = message;
  }
}

void AccountScreenHandlers::setOptionText(const std::string& name, const std::string& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  store_[name] = text;
}

void AccountScreenHandlers::putUser(const Json::Value& user) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (Json::Value* old = findUser(number(user, "id"))) {
    *old = user;
    return;
  }
  store_["users"].append(user);
}

Json::Value AccountScreenHandlers::user(int id) const {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const Json::Value& u : store_["users"])
    if (number(u, "id") == id) return u;
  return Json::Value();
}

std::vector<int> AccountScreenHandlers::userIds() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<int> ids;
  for (const Json::Value& u : store_["users"]) ids.push_back(number(u, "id"));
  return ids;
}

Json::Value AccountScreenHandlers::devices(int userId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value list(Json::arrayValue);
  for (const Json::Value& d : store_["devices"])
    if (number(d, "user_id") == userId) list.append(d);
  return list;
}

std::string AccountScreenHandlers::timezone() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return text(store_, "timezone");
}

std::string AccountScreenHandlers::region() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return text(store_, "region");
}

Json::Value AccountScreenHandlers::storedOption(const std::string& name) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return parse(text(store_, name.c_str()));
}

std::vector<Json::Value> AccountScreenHandlers::requests(uint8_t cmd) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = requests_.find(cmd);
  return it == requests_.end() ? std::vector<Json::Value>() : it->second;
}

std::string AccountScreenHandlers::wrapMediaKey(const std::string& code) const {
  std::string payload = mediaKeyHex_ + md5Hex(mediaKeyHex_);
  return toHex(aesEncrypt(md5Hex(code), payload));
}

std::string AccountScreenHandlers::unwrapAuthKey(int userId, const std::string& code) const {
  std::string authKey = text(user(userId), "auth_key");
  std::string cipher, plain;
  if (!fromHex(authKey, &cipher) || !aesDecryptStrict(md5Hex(code), cipher, &plain)) return "";
  if (plain.size() != 64 || md5Hex(plain.substr(0, 32)) != plain.substr(32)) return "";
  return plain.substr(0, 32);
}

// The user the connection logged in as; the fixture user before a login.
int AccountScreenHandlers::sessionUser(int connId) const {
  for (const ConnInfo& c : peer_.connections())
    if (c.id == connId && c.userId != 0) return c.userId;
  return fixtureUserId_;
}

Json::Value* AccountScreenHandlers::findUser(int id) {
  for (Json::Value& u : store_["users"])
    if (number(u, "id") == id) return &u;
  return nullptr;
}

// What the server tells about a user: never the password, only whether
// there is one.
Json::Value AccountScreenHandlers::userRecord(const Json::Value& user) const {
  Json::Value record = user;
  record.removeMember("password");
  record.removeMember("security_code");
  record["password"] = text(user, "password").empty() ? 0 : 1;
  return record;
}

Json::Value AccountScreenHandlers::userList(const PeerFrame&, const Body&) {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value v = ok();
  v["userList"] = Json::Value(Json::arrayValue);
  for (const Json::Value& u : store_["users"]) v["userList"].append(userRecord(u));
  return v;
}

Json::Value AccountScreenHandlers::userInfo(const PeerFrame& f, const Body& b) {
  int id = hasInt(b, "userId") ? number(b, "userId") : sessionUser(f.connId);
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* u = findUser(id);
  if (!u) return refusal("no such user");
  Json::Value v = ok();
  v["userInfo"] = userRecord(*u);
  return v;
}

Json::Value AccountScreenHandlers::addUser(const PeerFrame&, const Body& b) {
  std::string username = text(b, "username");
  std::string authKey = text(b, "userAuthKey");
  if (username.empty()) return refusal("username required");
  if (!isLowerHex(authKey, 160)) return refusal("invalid auth key");
  std::lock_guard<std::mutex> guard(mutex_);
  for (const Json::Value& u : store_["users"])
    if (text(u, "username") == username) return refusal("Username already exists");
  Json::Value u;
  u["id"] = nextUserId_++;
  u["role"] = "user";
  u["first_name"] = text(b, "firstName");
  u["last_name"] = text(b, "lastName");
  u["username"] = username;
  u["email"] = text(b, "email");
  u["contact_email"] = text(b, "email");
  u["phone"] = text(b, "phone");
  u["mobile"] = text(b, "mobile");
  u["password"] = text(b, "password");
  u["auth_key"] = authKey;
  u["is_activated"] = 1;
  store_["users"].append(u);
  Json::Value v = ok();
  v["id"] = u["id"];
  return v;
}

Json::Value AccountScreenHandlers::removeUser(const PeerFrame&, const Body& b) {
  int id = number(b, "userId");
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value kept(Json::arrayValue);
  bool found = false;
  for (const Json::Value& u : store_["users"]) {
    if (number(u, "id") == id) {
      found = true;
    } else {
      kept.append(u);
    }
  }
  if (!found) return refusal("no such user");
  store_["users"] = kept;
  return ok();
}

Json::Value AccountScreenHandlers::setInfo(const PeerFrame&, const Body& b) {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* u = findUser(number(b, "userId"));
  if (!u) return refusal("no such user");
  (*u)["first_name"] = text(b, "firstName");
  (*u)["last_name"] = text(b, "lastName");
  (*u)["mobile"] = text(b, "mobile");
  (*u)["phone"] = text(b, "phone");
  (*u)["username"] = text(b, "username");
  (*u)["email"] = text(b, "email");
  (*u)["contact_email"] = text(b, "email");
  return ok();
}

Json::Value AccountScreenHandlers::setActivated(const PeerFrame&, const Body& b) {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* u = findUser(number(b, "userId"));
  if (!u) return refusal("no such user");
  (*u)["is_activated"] = isActivated(b, "isActivated") ? 1 : 0;
  return ok();
}

// Own password: the old one must match (an empty old one only while the
// user has none). Another user's: only an admin may set it.
Json::Value AccountScreenHandlers::setPassword(const PeerFrame& f, const Body& b) {
  int self = sessionUser(f.connId);
  std::string newPassword = text(b, "newPassword");
  if (newPassword.empty()) return refusal("password required");
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* me = findUser(self);
  if (!me) return refusal("no such user");
  if (hasInt(b, "userId") && number(b, "userId") != self) {
    if (text(*me, "role") != "admin") return refusal("not allowed");
    Json::Value* target = findUser(number(b, "userId"));
    if (!target) return refusal("no such user");
    (*target)["password"] = newPassword;
    return ok();
  }
  if (text(b, "oldPassword") != text(*me, "password")) return refusal("old password does not match");
  (*me)["password"] = newPassword;
  return ok();
}

Json::Value AccountScreenHandlers::setAuthKey(const PeerFrame&, const Body& b) {
  std::string authKey = text(b, "userAuthKey");
  if (!isLowerHex(authKey, 160)) return refusal("invalid auth key");
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* u = findUser(number(b, "userId"));
  if (!u) return refusal("no such user");
  (*u)["auth_key"] = authKey;
  return ok();
}

Json::Value AccountScreenHandlers::verifyPassword(const PeerFrame& f, const Body& b) {
  int self = sessionUser(f.connId);
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value* me = findUser(self);
  Json::Value v = ok();
  v["isVerified"] = me && !text(*me, "password").empty() && text(b, "password") == text(*me, "password");
  return v;
}

Json::Value AccountScreenHandlers::deviceList(const PeerFrame&, const Body& b) {
  int userId = number(b, "userId");
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value v = ok();
  v["data"] = Json::Value(Json::arrayValue);
  for (const Json::Value& d : store_["devices"])
    if (number(d, "user_id") == userId) v["data"].append(d);
  return v;
}

Json::Value AccountScreenHandlers::removeDevice(const PeerFrame&, const Body& b) {
  int userId = number(b, "userId");
  int addrId = number(b, "addrId");
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value kept(Json::arrayValue);
  bool found = false;
  for (const Json::Value& d : store_["devices"]) {
    if (number(d, "user_id") == userId && number(d, "addr_id") == addrId) {
      found = true;
    } else {
      kept.append(d);
    }
  }
  if (!found) return refusal("no such device");
  store_["devices"] = kept;
  return ok();
}

Json::Value AccountScreenHandlers::setDeviceActivated(const PeerFrame&, const Body& b) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (Json::Value& d : store_["devices"]) {
    if (number(d, "user_id") != number(b, "userId") || number(d, "addr_id") != number(b, "addrId")) continue;
    d["is_activated"] = number(b, "isActivated") ? 1 : 0;
    return ok();
  }
  return refusal("no such device");
}

// Answers only the members asked for, as the server does.
Json::Value AccountScreenHandlers::readOptions(const PeerFrame&, const Body& b) {
  std::lock_guard<std::mutex> guard(mutex_);
  Json::Value v = ok();
  for (const char* name : {"timezone", "push_option", "alert_option", "notification_option"}) {
    if (b[name].isBool() && b[name].asBool()) v[name] = text(store_, name);
  }
  // The security delays go by the one name "parameters" both ways.
  if (b["parameters"].isBool() && b["parameters"].asBool()) v["parameters"] = text(store_, "security_parameters");
  return v;
}

Json::Value AccountScreenHandlers::storeOptions(const PeerFrame&, const Body& b) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (b.isMember("timezone")) {
    if (!b["timezone"].isString()) return refusal("bad timezone");
    store_["timezone"] = b["timezone"].asString();
  }
  const std::pair<const char*, const char*> options[] = {
      {"pushOption", "push_option"}, {"alertOption", "alert_option"}, {"notificationOption", "notification_option"}};
  for (const auto& [in, stored] : options) {
    if (!b.isMember(in)) continue;
    if (!b[in].isString() || !parse(b[in].asString()).isObject()) return refusal("bad option text");
    store_[stored] = b[in].asString();
  }
  if (b.isMember("parameters")) {
    if (!b["parameters"].isString() || !isDelayText(b["parameters"].asString())) return refusal("bad parameters");
    store_["security_parameters"] = b["parameters"].asString();
  }
  if (b.isMember("pushInfo")) store_["push_info"] = b["pushInfo"];
  return ok();
}

Json::Value AccountScreenHandlers::setRegion(const PeerFrame&, const Body& b) {
  if (text(b, "region").empty()) return refusal("bad region");
  std::lock_guard<std::mutex> guard(mutex_);
  store_["region"] = text(b, "region");
  return ok();
}

void AccountScreenHandlers::setModeInfo(ModeInfo source) {
  std::lock_guard<std::mutex> guard(mutex_);
  modeInfo_ = std::move(source);
}

// A role changes only under the session's key.
Json::Value AccountScreenHandlers::setMode(const PeerFrame& f, const Body& b) {
  constexpr uint8_t kModeAes = 0xFE;
  int mode = number(b, "mode");
  if (mode < 1 || mode > 3) return refusal("bad mode");
  if (f.mode != kModeAes) return refusal("not signed in");
  ModeInfo source;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    source = modeInfo_;
  }
  Json::Value v = ok();
  v["mode"] = mode;
  v["modeInfo"] = source ? source(f.sender, mode) : Json::Value(Json::objectValue);
  return v;
}

}  // namespace gatewaypeer
