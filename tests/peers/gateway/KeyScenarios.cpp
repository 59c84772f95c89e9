/*
 * Plays the server in key-exchange tests: a test picks a starting state, which fills or empties
 * the key store, and the handlers then answer clients from it and update it. A login reply passes
 * through editLoginReply, which adds the stored keys and remembers the public key the user signed
 * in with; a later device-key registration is filed under that key, so the login has to come
 * first. Each handler first counts the request and gives way to a planned failure, then compares
 * the user named with the connection's own. Replies are sent with the mutex released.
 */
#include "gateway/KeyScenarios.h"

#include "gateway/PeerCommands.h"
#include "gateway/PeerJson.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "gateway/PeerCrypto.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdSocialLogin = 16;
constexpr uint8_t kCmdCodeReset = 7;
constexpr uint8_t kCmdUserInfo = 26;
constexpr uint8_t kCmdDeviceKey = 30;
constexpr uint8_t kCmdUserAuthKey = 124;
// 160 hex digits are 80 bytes, one 16-byte AES block more than the 64 characters of payloadOf for
// a 16-byte key (32 of key, 32 of MD5).
constexpr size_t kUserAuthKeyHex = 160;
// 256 hex digits are 128 bytes, the size of one 1024-bit RSA block.
constexpr size_t kDeviceKeyHex = 256;

bool isHexOfLength(const std::string& value, size_t length) {
  if (value.size() != length) return false;
  for (char c : value) {
    // The cast matters: isxdigit is undefined for a negative char, and the text comes from a
    // client. Both letter cases pass.
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// What every client wraps: hex(K) and the MD5 hex of that text.
std::string payloadOf(const std::string& keyHex) { return keyHex + md5Hex(keyHex); }

// The AES key passed on is the MD5 of the code as hex text, not the raw digest.
std::string wrapWithCode(const std::string& keyHex, const std::string& code) {
  return toHex(aesEncrypt(md5Hex(code), payloadOf(keyHex)));
}

// The payload is filled with zero bytes up to a whole RSA block before encryption. Gives an empty
// text when encryption fails.
std::string wrapForDevice(const std::string& keyHex, const std::string& publicPem) {
  std::string block = payloadOf(keyHex);
  block.resize(kRsaBlock, '\0');
  std::string cipher;
  if (!PeerRsaKey::encryptBlock(publicPem, block, &cipher)) return "";
  return toHex(cipher);
}

Json::Value status(int value, const std::string& message) {
  Json::Value v;
  v["status"] = value;
  v["message"] = message;
  return v;
}

}  // namespace

KeyScenarios::KeyScenarios(GatewayPeer& peer, Json::Value account) : peer_(peer), account_(std::move(account)) {}

void KeyScenarios::install() {
  peer_.setHandler(kCmdUserInfo, [this](GatewayPeer&, const PeerFrame& f) { onUserInfo(f); });
  peer_.setHandler(kCmdDeviceKey, [this](GatewayPeer&, const PeerFrame& f) { onDeviceKey(f); });
  peer_.setHandler(kCmdUserAuthKey, [this](GatewayPeer&, const PeerFrame& f) { onUserAuthKey(f); });
  peer_.setHandler(kCmdCodeReset, [this](GatewayPeer&, const PeerFrame& f) { onCodeReset(f); });
}

void KeyScenarios::deviceHoldsKey(const std::string& devicePublicKeyPem) {
  // Called before the lock is taken, since it locks the same non-recursive mutex; it also makes
  // the fresh media key that is wrapped below.
  deviceWithoutKey();
  std::lock_guard<std::mutex> guard(mutex_);
  deviceKeys_[devicePublicKeyPem] = wrapForDevice(mediaKeyHex_, devicePublicKeyPem);
}

void KeyScenarios::firstMasterLogin() {
  std::lock_guard<std::mutex> guard(mutex_);
  // Stays empty even after a client registers its keys, because the handlers store only wrapped
  // forms.
  mediaKeyHex_.clear();
  userAuthKeys_.clear();
  deviceKeys_.clear();
}

// Draws a new random 16-byte key on each call and drops every wrapped copy of the old one. Request
// counts, planned failures and remembered logins are kept.
void KeyScenarios::deviceWithoutKey() {
  unsigned char key[16];
  RAND_bytes(key, sizeof key);
  std::lock_guard<std::mutex> guard(mutex_);
  mediaKeyHex_ = toHex(std::string(reinterpret_cast<char*>(key), sizeof key));
  userAuthKeys_.clear();
  deviceKeys_.clear();
  userAuthKeys_[number(account_, "userId")] = wrapWithCode(mediaKeyHex_, kFixtureCode);
}

void KeyScenarios::editLoginReply(uint8_t cmd, const Json::Value& request, Json::Value& reply) {
  if (cmd != kCmdLogin && cmd != kCmdRelogin && cmd != kCmdSocialLogin) return;
  // A refused login leaves both the reply and the remembered public key untouched.
  if (!reply.isObject() || number(reply, "status") != 1) return;
  int userId = number(reply, "userId");
  std::string publicKey = text(request, "publicKey");
  std::lock_guard<std::mutex> guard(mutex_);
  // The device-key request is not read for a public key, so onDeviceKey looks it up here. A second
  // login by the same user replaces the first.
  signedInKey_[userId] = publicKey;
  auto user = userAuthKeys_.find(userId);
  reply["userInfo"]["auth_key"] = user == userAuthKeys_.end() ? "" : user->second;
  auto device = deviceKeys_.find(publicKey);
  if (publicKey.empty() || device == deviceKeys_.end()) {
    // JSON null, not an empty object, when this device has no wrapped key.
    reply["authInfo"] = Json::Value();
  } else {
    reply["authInfo"] = Json::Value(Json::objectValue);
    reply["authInfo"]["auth_key"] = device->second;
  }
}

// Holds one failure per command, so a second call before the request replaces the message. Only
// the four commands installed here consult it; logins do not.
void KeyScenarios::failNext(uint8_t cmd, const std::string& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  failures_[cmd] = message;
}

std::string KeyScenarios::mediaKeyHex() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return mediaKeyHex_;
}

std::string KeyScenarios::userAuthKey(int userId) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = userAuthKeys_.find(userId);
  return it == userAuthKeys_.end() ? "" : it->second;
}

std::string KeyScenarios::deviceKey(const std::string& devicePublicKeyPem) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = deviceKeys_.find(devicePublicKeyPem);
  return it == deviceKeys_.end() ? "" : it->second;
}

int KeyScenarios::codeResets() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return codeResets_;
}

int KeyScenarios::requests(uint8_t cmd) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = requests_.find(cmd);
  return it == requests_.end() ? 0 : it->second;
}

// Looks the connection up afresh on each call, so the result follows its current sign-in state; an
// unknown connection also gives 0.
int KeyScenarios::sessionUser(const PeerFrame& frame) const {
  for (const ConnInfo& conn : peer_.connections()) {
    if (conn.id == frame.connId) return conn.userId;
  }
  return 0;
}

bool KeyScenarios::answeredWithFailure(const PeerFrame& frame) {
  std::string message;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Counted before the failure check, so requests() includes the ones refused.
    ++requests_[frame.cmd];
    auto it = failures_.find(frame.cmd);
    if (it == failures_.end()) return false;
    message = it->second;
    // Used up by one request: after failNext(30, "x") the first 30 gets status 0 and "x", the next
    // is handled normally.
    failures_.erase(it);
  }
  peer_.reply(frame, compact(status(0, message)));
  return true;
}

// A user reads his own record; the key members are the store's.
void KeyScenarios::onUserInfo(const PeerFrame& frame) {
  if (answeredWithFailure(frame)) return;
  Json::Value request = parse(frame.payload);
  int userId = number(request, "userId");
  // The test for 0 stops a connection that has not signed in from matching a request for user 0.
  if (sessionUser(frame) == 0 || userId != sessionUser(frame)) {
    peer_.reply(frame, compact(status(0, "no access to this user")));
    return;
  }
  Json::Value v = status(1, "");
  v["userInfo"] = account_["userInfo"];
  // userAuthKey takes the mutex itself, so it must not be held here.
  v["userInfo"]["auth_key"] = userAuthKey(userId);
  peer_.reply(frame, compact(v));
}

// The server cannot check a wrapped key; it checks its form and whose it is.
void KeyScenarios::onDeviceKey(const PeerFrame& frame) {
  if (answeredWithFailure(frame)) return;
  Json::Value request = parse(frame.payload);
  int userId = number(request, "userId");
  std::string key = text(request, "deviceKey");
  if (sessionUser(frame) == 0 || userId != sessionUser(frame) || !isHexOfLength(key, kDeviceKeyHex)) {
    peer_.reply(frame, compact(status(0, "invalid device key")));
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Filed by public key rather than by user, so the next login with the same key gets this copy
    // back in authInfo.
    deviceKeys_[signedInKey_[userId]] = key;
  }
  peer_.reply(frame, compact(status(1, "")));
}

void KeyScenarios::onUserAuthKey(const PeerFrame& frame) {
  if (answeredWithFailure(frame)) return;
  Json::Value request = parse(frame.payload);
  int userId = number(request, "userId");
  std::string key = text(request, "userAuthKey");
  if (sessionUser(frame) == 0 || userId != sessionUser(frame) || !isHexOfLength(key, kUserAuthKeyHex)) {
    peer_.reply(frame, compact(status(0, "invalid user auth key")));
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Replaces the user's earlier wrapped key; wrapped copies held for devices stay as they are.
    userAuthKeys_[userId] = key;
  }
  peer_.reply(frame, compact(status(1, "")));
}

void KeyScenarios::onCodeReset(const PeerFrame& frame) {
  if (answeredWithFailure(frame)) return;
  if (sessionUser(frame) == 0) {
    peer_.reply(frame, compact(status(0, "not signed in")));
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Only counted: the stored keys do not change.
    ++codeResets_;
  }
  peer_.reply(frame, compact(status(1, "")));
}

}  // namespace gatewaypeer
