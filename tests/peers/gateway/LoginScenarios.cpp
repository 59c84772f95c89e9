/*
 * Swaps chosen parts of the gateway's sign-in replies so a test can drive the client down a
 * failure road. The setters only record switches under mutex_, and edit, called for each reply
 * that SessionHandlers offers, applies them to the lookup, login and relogin replies already
 * built. Set mode goes another way: onSetMode writes its whole answer itself. Switches stay on
 * until reset or a later setter changes them, except the account move, which the first relogin
 * uses up.
 */
#include "gateway/LoginScenarios.h"

#include "gateway/PeerCommands.h"
#include "gateway/PeerJson.h"

#include <openssl/evp.h>

#include <memory>

#include <json/reader.h>
#include <json/writer.h>

#include "gateway/PeerCrypto.h"

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdLookup = 5;
constexpr uint8_t kCmdSetMode = 19;

// Raw RSA of the payload zero-filled to one block, as hex; "" when the
// payload does not fit or the key is unusable.
std::string wrapPayloadForDevice(const std::string& payload, const std::string& publicPem) {
  // A longer payload would be cut by the resize below, so it is refused first. A 64-character
  // payload gets 64 zero bytes behind it, and the wrapped block comes back as 256 hex digits.
  if (payload.size() > kRsaBlock) return "";
  std::string block = payload;
  block.resize(kRsaBlock, '\0');
  std::string wrapped;
  if (!PeerRsaKey::encryptBlock(publicPem, block, &wrapped)) return "";
  return toHex(wrapped);
}

}  // namespace

LoginScenarios::LoginScenarios(GatewayPeer& peer, SessionHandlers& handlers)
    : peer_(peer),
      handlers_(handlers), mediaKeyHex_(SessionHandlers::defaultAccount()["mediaKey"].asString()) {
  // Both callbacks capture this, so the object must stay at its address and outlive their use; the
  // destructor replaces them.
  handlers_.setReplyEdit(
      [this](uint8_t cmd, const Json::Value& request, Json::Value& reply) { edit(cmd, request, reply); });
  peer_.setHandler(kCmdSetMode, [this](GatewayPeer&, const PeerFrame& f) { onSetMode(f); });
}

LoginScenarios::~LoginScenarios() {
  handlers_.setReplyEdit(nullptr);
  // An empty handler takes the place of the one holding this; it sends no reply to request 19.
  peer_.setHandler(kCmdSetMode, [](GatewayPeer&, const PeerFrame&) {});
}

void LoginScenarios::reset() {
  // The messages, key texts, role, port and set-mode mode keep their old values. That does no
  // harm, since each is read only while its switch is on, and the switches are all cleared here.
  std::lock_guard<std::mutex> guard(mutex_);
  lookup_ = Lookup::kFixture;
  refuseLogin_ = false;
  loginCode_ = 0;
  holdSetMode_ = false;
  setModeStatus_ = -1;
  deviceKey_ = DeviceKey::kFixture;
  grantedMode_ = -1;
  movedHost_.clear();
}

void LoginScenarios::refuseLookup(const std::string& message) {
  std::lock_guard<std::mutex> guard(mutex_);
  // One enum holds the lookup outcome, so the latest of the three lookup setters wins.
  lookup_ = Lookup::kRefused;
  lookupMessage_ = message;
}

void LoginScenarios::lookupWithoutServerInfo() {
  std::lock_guard<std::mutex> guard(mutex_);
  lookup_ = Lookup::kNoServerInfo;
}

void LoginScenarios::lookupEchoesNoPassword() {
  std::lock_guard<std::mutex> guard(mutex_);
  lookup_ = Lookup::kNoPassword;
}

void LoginScenarios::refuseLogin(const std::string& message, int code) {
  std::lock_guard<std::mutex> guard(mutex_);
  refuseLogin_ = true;
  loginMessage_ = message;
  // Code 0 means that the refusal carries no "code" member at all.
  loginCode_ = code;
}

void LoginScenarios::answerSetMode(int status, int mode) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A new answer also lifts an earlier hold. A negative status selects the default answer, and
  // mode is then ignored.
  holdSetMode_ = false;
  setModeStatus_ = status;
  setModeMode_ = mode;
}

void LoginScenarios::holdSetMode() {
  std::lock_guard<std::mutex> guard(mutex_);
  // The status and mode set before are kept but not used while the hold is on; answerSetMode or
  // reset ends it.
  holdSetMode_ = true;
}

// This PC's records come with a switch to camera or hub mode; a switch to
// the viewer brings nothing, so the lists stay as they are.
void LoginScenarios::onSetMode(const PeerFrame& frame) {
  Json::Value request;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
  std::string errors;
  // A payload that is not JSON gets no reply.
  if (!parser->parse(frame.payload.data(), frame.payload.data() + frame.payload.size(), &request, &errors)) return;
  Json::Value reply(Json::objectValue);
  {
    // The lock covers only the reading of the switches; the reply is finished and sent without it.
    std::lock_guard<std::mutex> guard(mutex_);
    if (holdSetMode_) return;
    reply["status"] = setModeStatus_ < 0 ? 1 : setModeStatus_;
    // By default the asked mode is echoed, and a request without "mode" reads as 0.
    reply["mode"] = setModeStatus_ < 0 ? request["mode"].asInt() : setModeMode_;
  }
  // The records follow the mode in the reply, not the one asked for and not the status. After
  // answerSetMode(0, 3), a request for mode 2 gets status 0, mode 3, the hub record alone and the
  // message "refused".
  int mode = reply["mode"].asInt();
  if (mode == 2) {
    reply["modeInfo"]["cameraInfo"]["id"] = 12;
    reply["modeInfo"]["cameraInfo"]["name"] = "This PC";
    reply["modeInfo"]["cameraInfo"]["parameters"] = "{\"is_live\":1}";
  }
  if (mode == 2 || mode == 3) {
    reply["modeInfo"]["hubInfo"]["id"] = 4;
    reply["modeInfo"]["hubInfo"]["name"] = "This PC";
  }
  if (reply["status"].asInt() != 1) reply["message"] = "refused";
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  peer_.reply(frame, Json::writeString(writer, reply));
}

void LoginScenarios::withoutDeviceKey(const std::string& userAuthKey, const std::string& role) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Like the lookup switch, deviceKey_ holds one choice, so this, deviceKeyText and
  // wrapDeviceKeyPayload replace one another.
  deviceKey_ = DeviceKey::kNone;
  userAuthKey_ = userAuthKey;
  role_ = role;
}

void LoginScenarios::deviceKeyText(const std::string& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  deviceKey_ = DeviceKey::kText;
  deviceKeyValue_ = text;
}

void LoginScenarios::wrapDeviceKeyPayload(const std::string& payload) {
  std::lock_guard<std::mutex> guard(mutex_);
  deviceKey_ = DeviceKey::kPayload;
  deviceKeyValue_ = payload;
}

void LoginScenarios::grantMode(int mode) {
  std::lock_guard<std::mutex> guard(mutex_);
  grantedMode_ = mode;
}

void LoginScenarios::moveAccountOnce(const std::string& host, int port) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A non-empty host is itself the switch, so an empty one arms nothing.
  movedHost_ = host;
  movedPort_ = port;
}

// The digest is taken over the hex text, not over the bytes it stands for. mediaKeyHex_ is set in
// the constructor and not written afterwards, so no lock is needed.
std::string LoginScenarios::accountPayload() const { return mediaKeyHex_ + md5Hex(mediaKeyHex_); }

void LoginScenarios::edit(uint8_t cmd, const Json::Value& request, Json::Value& reply) {
  // Held through editLookup and editLogin, which read the switches and must not lock again.
  // Replies to other commands pass unchanged.
  std::lock_guard<std::mutex> guard(mutex_);
  if (cmd == kCmdLookup) return editLookup(reply);
  if (cmd == kCmdLogin || cmd == kCmdRelogin) editLogin(cmd, request, reply);
}

void LoginScenarios::editLookup(Json::Value& reply) {
  switch (lookup_) {
    case Lookup::kFixture:
      return;
    case Lookup::kRefused:
      reply = Json::Value(Json::objectValue);
      reply["status"] = 0;
      reply["message"] = lookupMessage_;
      return;
    case Lookup::kNoServerInfo:
      reply.removeMember("serverInfo");
      return;
    case Lookup::kNoPassword:
      // Only an echoed password is emptied; a reply without one does not gain the member.
      if (reply.isMember("password")) reply["password"] = "";
      return;
  }
}

void LoginScenarios::editLogin(uint8_t cmd, const Json::Value& request, Json::Value& reply) {
  // The move is checked before the refusal, so with both set the first relogin is told to move and
  // the next is refused. A plain login neither sees the move nor uses it up.
  if (cmd == kCmdRelogin && !movedHost_.empty()) {
    reply = Json::Value(Json::objectValue);
    reply["status"] = 0;
    reply["message"] = "account moved";
    reply["server_ip"] = movedHost_;
    reply["server_port"] = movedPort_;
    // Clearing the host is what makes the move happen once.
    movedHost_.clear();
    return;
  }
  if (refuseLogin_) {
    reply = Json::Value(Json::objectValue);
    reply["status"] = 0;
    reply["message"] = loginMessage_;
    if (loginCode_ != 0) reply["code"] = loginCode_;
    return;
  }
  // A login that the handlers refused themselves stays as it is. The object test comes first
  // because a member lookup by name is an error on other JSON types.
  if (!reply.isObject() || reply["status"] != 1) return;
  if (grantedMode_ >= 0) reply["mode"] = grantedMode_;
  switch (deviceKey_) {
    case DeviceKey::kFixture:
      return;
    case DeviceKey::kNone:
      // The member stays in the reply as JSON null rather than being removed.
      reply["authInfo"] = Json::Value();
      reply["userInfo"]["auth_key"] = userAuthKey_;
      reply["userInfo"]["role"] = role_;
      return;
    case DeviceKey::kText:
      reply["authInfo"]["auth_key"] = deviceKeyValue_;
      return;
    case DeviceKey::kPayload:
      // The wrapping uses the public key sent in this very login request. If it fails, "auth_key"
      // becomes an empty string.
      reply["authInfo"]["auth_key"] = wrapPayloadForDevice(deviceKeyValue_, request["publicKey"].asString());
      return;
  }
}

}  // namespace gatewaypeer
