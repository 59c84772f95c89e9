/*
 * Signs clients in against one account record and answers the queries that follow. A look-up gives
 * the account server's address; a login by password or a relogin by token then ends in
 * loginResponse, which binds the connection to the token, remembers it and gathers the account,
 * panel and role members. Signing in as a camera or hub also changes which camera records are
 * served from then on. Tokens, served cameras, the moved address and the hooks are under the
 * mutex; hooks are copied out under it and called after it is released, so they may call back into
 * this object.
 */
#include "gateway/SessionHandlers.h"

#include "gateway/PeerCommands.h"
#include "gateway/PeerJson.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

namespace gatewaypeer {

namespace {

constexpr uint8_t kCmdNetError = 0;
constexpr uint8_t kTypeReply = 1;

}  // namespace

Json::Value SessionHandlers::defaultAccount() {
  std::string path = std::string(ORVENDALE_SOURCE_DIR) + "/tests/peers/gateway/fixtures/account.json";
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse(content);
}

// Works on a copy, so the caller's record stays as it was. The port is set on the entry added to
// "cameras" and not in "rtspCamera", which is why hubOnline takes the id from the one and the port
// from the other.
Json::Value SessionHandlers::withRtspCamera(Json::Value account, int port) {
  Json::Value camera = account["rtspCamera"];
  camera["rtsp_port"] = port;
  account["cameras"].append(camera);
  return account;
}

SessionHandlers::SessionHandlers(GatewayPeer& peer, Json::Value account)
    : peer_(peer), account_(std::move(account)) {}

// Most handlers hold a plain pointer to this object, so it has to live as long as the peer can
// deliver frames.
void SessionHandlers::install() {
  peer_.setHandler(2, [this](GatewayPeer&, const PeerFrame& f) { onAddrId(f); });
  peer_.setHandler(3, [this](GatewayPeer&, const PeerFrame& f) { onServerInfo(f); });
  peer_.setHandler(5, [this](GatewayPeer&, const PeerFrame& f) { onLookup(f); });
  peer_.setHandler(17, [this](GatewayPeer&, const PeerFrame& f) { onLogin(f); });
  peer_.setHandler(18, [this](GatewayPeer&, const PeerFrame& f) { onRelogin(f); });

  // The post-login burst: benign answers, schedules and credentials from the
  // fixture, no answer at all to 14 and 29.
  auto answer = [](Json::Value body) {
    // The body is captured by value when the handler is installed, so these answers stay fixed
    // even if the state of this object changes later. Answers that depend on live state have
    // handlers of their own.
    return [body](GatewayPeer& peer, const PeerFrame& f) { peer.reply(f, compact(body)); };
  };
  Json::Value icons;
  icons["status"] = 1;
  icons["icons"] = Json::Value(Json::arrayValue);
  peer_.setHandler(160, answer(icons));
  Json::Value models;
  models["status"] = 1;
  models["models"] = Json::Value(Json::arrayValue);
  peer_.setHandler(161, answer(models));
  Json::Value schedules;
  schedules["status"] = 1;
  schedules["data"] = account_["schedules"];
  peer_.setHandler(102, answer(schedules));
  Json::Value versions;
  versions["status"] = 1;
  versions["type"] = "";
  versions["versions"] = Json::Value(Json::arrayValue);
  for (const Json::Value& camera : account_["cameras"]) {
    Json::Value params = parse(text(camera, "parameters"));
    std::string serial = text(params, "serial_number");
    Json::Value entry;
    // The part before the first dash: "AB-12" gives "AB". A serial without a dash is used whole,
    // since find then returns npos and substr takes everything.
    entry["type"] = serial.substr(0, serial.find('-'));
    entry["version_number"] = text(params, "firmware");
    versions["versions"].append(entry);
  }
  peer_.setHandler(8, answer(versions));
  Json::Value security;
  security["status"] = 1;
  // Sent as JSON text inside the JSON reply, so the client has to parse it a second time.
  security["security_status"] = compact(account_["panel"]);
  peer_.setHandler(49, answer(security));
  Json::Value news;
  news["status"] = 1;
  news["type"] = "latest";
  news["list"] = Json::Value(Json::arrayValue);
  peer_.setHandler(180, answer(news));
  peer_.setHandler(36, [this](GatewayPeer& peer, const PeerFrame& f) {
    Json::Value reply;
    reply["status"] = 1;
    // Built anew for each request, because cameras served since install change the list.
    reply["list"] = cameraList();
    peer.reply(f, compact(reply));
  });
  Json::Value cloud = account_["cloud"];
  cloud["status"] = 1;
  peer_.setHandler(177, answer(cloud));
  // B2 upload credentials of a camera of the account; other cameras are
  // refused as the service refuses them.
  peer_.setHandler(176, [this](GatewayPeer& peer, const PeerFrame& f) {
    Json::Value request = parse(f.payload);
    const Json::Value& id = request["cameraId"];
    Json::Value reply;
    reply["status"] = 0;
    bool owned = false;
    // Checked against the merged list, so a camera served while running counts as owned. An id
    // that is not an integer matches none.
    for (const Json::Value& camera : cameraList()) owned = owned || (id.isInt() && camera["id"] == id);
    if (owned) {
      // This replaces the whole reply, so the status has to be set after it.
      reply = account_["b2"];
      reply["status"] = 1;
    }
    peer.reply(f, compact(reply));
  });
  // Drive tokens (140): an account that records to Google Drive gets them
  // as reply 136; any other account is refused, as the service refuses it.
  peer_.setHandler(140, [this](GatewayPeer& peer, const PeerFrame& f) {
    Json::Value reply;
    reply["status"] = 0;
    if (text(account_["accountInfo"], "recording_type") == "google_drive") {
      reply = account_["drive"];
      reply["status"] = 1;
    }
    // The answer carries another command number than the request, so it is pushed to the
    // connection by its id instead of going through reply.
    peer.pushFrame(f.connId, kCmdDriveTokens, kTypeReply, compact(reply));
  });
  peer_.setHandler(14, [](GatewayPeer&, const PeerFrame&) {});
  peer_.setHandler(29, [](GatewayPeer&, const PeerFrame&) {});
}

void SessionHandlers::pushNetError(int connId, int code) {
  Json::Value body;
  body["code"] = code;
  peer_.pushFrame(connId, kCmdNetError, 0, compact(body));
}

// While a host is set, relogins are answered with this address instead of a session; an empty host
// ends that. Look-ups and password logins are not affected.
void SessionHandlers::setAccountMovedTo(const std::string& host, int port) {
  std::lock_guard<std::mutex> guard(mutex_);
  movedHost_ = host;
  movedPort_ = port;
}

void SessionHandlers::setCameraOnlineListener(CameraOnline listener) {
  std::lock_guard<std::mutex> guard(mutex_);
  cameraOnline_ = std::move(listener);
}

// A served record takes the place of the account's record of that camera.
Json::Value SessionHandlers::cameraList() const {
  Json::Value list(Json::arrayValue);
  std::lock_guard<std::mutex> guard(mutex_);
  if (account_["cameras"].isArray()) {
    for (const Json::Value& camera : account_["cameras"]) {
      // Skipping the served ids keeps a camera from being listed twice: with account cameras 1 and
      // 2 and a served 2, the list is the account's 1 and the served 2.
      if (servedCameras_.count(number(camera, "id")) == 0) list.append(camera);
    }
  }
  for (const auto& [id, record] : servedCameras_) list.append(record);
  return list;
}

Json::Value SessionHandlers::modeInfo(int addrId, int mode) {
  Json::Value info(Json::objectValue);
  // This PC's own record in the role it takes.
  if (mode == 2) info["cameraInfo"] = cameraOnline(addrId);
  if (mode == 3) info["hubInfo"] = hubOnline(addrId);
  info["cameraList"] = cameraList();
  info["hubList"] = account_["hubs"];
  return info;
}

// The record is served from its addr_id from now on; the listener is called
// outside the lock.
void SessionHandlers::serve(const Json::Value& camera) {
  CameraOnline listener;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    servedCameras_[number(camera, "id")] = camera;
    listener = cameraOnline_;
  }
  // Called without the lock, so a listener may ask for the camera list or serve another camera
  // without a deadlock.
  if (listener) listener(camera);
}

// This PC's camera record as the program that signed in from addrId serves it.
Json::Value SessionHandlers::cameraOnline(int addrId) {
  Json::Value camera = account_["thisPc"]["camera"];
  // Without a record or a valid address nothing is served and the record goes back unchanged.
  if (!camera.isObject() || addrId <= 0) return camera;
  camera["addr_id"] = addrId;
  serve(camera);
  return camera;
}

// This PC's hub record; the account's IP camera, when it has one, hangs off
// the hub at the program's address (an IP camera reaches viewers through
// its hub), attached as the IP camera editor attaches one: the hub's id and
// address in the record and in its parameters, with the camera's own
// address beside them. Without "cameraHubId" the hub would neither record
// nor relay it.
Json::Value SessionHandlers::hubOnline(int addrId) {
  Json::Value hub = account_["thisPc"]["hub"];
  if (!hub.isObject() || addrId <= 0) return hub;
  hub["addr_id"] = addrId;
  // The id marks which of the account's cameras is the IP camera; the loop skips all of them when
  // it is missing or not positive.
  const int ipCamera = number(account_["rtspCamera"], "id");
  if (account_["cameras"].isArray()) {
    // Taken by value: the changes below go into the served copy, and the account keeps its own
    // record, so a later sign-in from another address starts again from the original.
    for (Json::Value camera : account_["cameras"]) {
      if (ipCamera <= 0 || number(camera, "id") != ipCamera) continue;
      camera["type"] = 2;
      camera["hub_id"] = hub["id"];
      camera["addr_id"] = addrId;
      Json::Value parameters = parse(text(camera, "parameters"));
      // Parameters that are missing or not an object are replaced by an empty one, so that the hub
      // members can be set in any case.
      if (!parameters.isObject()) parameters = Json::Value(Json::objectValue);
      parameters["cameraHubId"] = hub["id"];
      parameters["cameraHubSRC"] = addrId;
      parameters["cameraIP"] = camera["ip_address"];
      parameters["cameraPort"] = camera["rtsp_port"];
      // The record keeps its parameters as JSON text, so they are written back as text.
      camera["parameters"] = compact(parameters);
      serve(camera);
    }
  }
  return hub;
}

// Empties the token file as well, so the revocation outlives a restart. Connections already signed
// in are not closed here; the next relogin or token look-up is what fails.
void SessionHandlers::revokeTokens() {
  std::lock_guard<std::mutex> guard(mutex_);
  tokens_.clear();
  saveTokensLocked();
}

void SessionHandlers::acceptToken(const std::string& tokenHex, int userId) {
  std::lock_guard<std::mutex> guard(mutex_);
  tokens_[tokenHex] = userId;
  saveTokensLocked();
}

void SessionHandlers::keepTokensIn(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Later token changes are written to this path, while this call itself only reads. Tokens
  // already in memory are kept beside those from the file.
  tokenFile_ = path;
  std::ifstream in(path);
  std::string token;
  int userId = 0;
  // A damaged line is skipped: that session simply has to sign in again.
  while (in >> token >> userId) {
    if (isTokenHex(token) && userId > 0) tokens_[token] = userId;
  }
}

// Under mutex_.
void SessionHandlers::saveTokensLocked() const {
  if (tokenFile_.empty()) return;
  // Written beside the target and then renamed over it, so a reader finds the old list or the new
  // one, not half of one. The inner block closes the stream first, which flushes it before the
  // rename.
  std::string tmp = tokenFile_ + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& [token, userId] : tokens_) out << token << " " << userId << "\n";
  }
  std::rename(tmp.c_str(), tokenFile_.c_str());
}

void SessionHandlers::setReplyEdit(ReplyEdit edit) {
  std::lock_guard<std::mutex> guard(mutex_);
  replyEdit_ = std::move(edit);
}

void SessionHandlers::setPanelState(PanelState state) {
  std::lock_guard<std::mutex> guard(mutex_);
  panelState_ = std::move(state);
}

void SessionHandlers::setZWaveLists(ZWaveLists lists) {
  std::lock_guard<std::mutex> guard(mutex_);
  zwaveLists_ = std::move(lists);
}

// Look-up, login and relogin answers pass through here so that a test's edit can see them first.
// The handshake and burst answers go straight to the peer and skip the edit.
void SessionHandlers::send(const PeerFrame& frame, const Json::Value& request, Json::Value reply) {
  ReplyEdit edit;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    edit = replyEdit_;
  }
  if (edit) edit(frame.cmd, request, reply);
  peer_.reply(frame, compact(reply));
}

int SessionHandlers::loginCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return logins_;
}

Json::Value SessionHandlers::handshakeMembers() const {
  Json::Value v;
  v["status"] = 1;
  v["web_protocol"] = "http";
  // The web address uses the peer's current port, so these members are built for each request
  // instead of once at install.
  v["web_domain"] = "127.0.0.1:" + std::to_string(peer_.port());
  v["versionInfo"]["ios"]["ios_current_version_number"] = 1000000;
  v["versionInfo"]["app_upgrade_url"] = "";
  return v;
}

void SessionHandlers::onAddrId(const PeerFrame& frame) {
  Json::Value v = handshakeMembers();
  v["addrId"] = peer_.assignAddrId();
  v["publicKey"] = peer_.publicKeyPem();
  peer_.reply(frame, compact(v));
}

void SessionHandlers::onServerInfo(const PeerFrame& frame) {
  Json::Value v = handshakeMembers();
  v["info"]["public_key"] = peer_.publicKeyPem();
  Json::Value region;
  region["region"] = "us";
  region["name"] = "US";
  v["regionName"].append(region);
  v["socketTimeout"] = 15000;
  v["heartBeatTimeout"] = 5000;
  peer_.reply(frame, compact(v));
}

void SessionHandlers::onLookup(const PeerFrame& frame) {
  Json::Value request = parse(frame.payload);
  // Either proof is enough here: the account's e-mail and password, or a remembered token together
  // with the user id it was stored for.
  bool byPassword = text(request, "email") == text(account_, "email") &&
                    text(request, "password") == text(account_, "password");
  bool byToken = false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = tokens_.find(text(request, "token"));
    byToken = it != tokens_.end() && it->second == number(request, "userId");
  }
  if (!byPassword && !byToken) {
    send(frame, request, refusal("unknown user"));
    return;
  }
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  // Where the account server listens: the client goes on there.
  v["serverInfo"]["server_ip"] = peer_.bindAddress();
  v["serverInfo"]["server_port"] = peer_.accountPort();
  // The credentials are echoed just for a password look-up; a token look-up gets the server
  // address without them.
  if (byPassword) {
    v["email"] = text(request, "email");
    v["password"] = text(request, "password");
  }
  send(frame, request, v);
}

void SessionHandlers::onLogin(const PeerFrame& frame) {
  Json::Value request = parse(frame.payload);
  if (text(request, "email") != text(account_, "email") ||
      text(request, "password") != text(account_, "password")) {
    send(frame, request, refusal("wrong e-mail or password"));
    return;
  }
  // The client chooses the token, and its bytes become the session key, so text that is not a
  // proper token is refused before a session is bound.
  if (!isTokenHex(text(request, "token"))) {
    send(frame, request, refusal("bad token"));
    return;
  }
  int mode = number(request, "mode");
  // Modes 1 to 3 are kept and everything else becomes 1: a mode of 3 stays 3, while 0 or 7 gives
  // 1.
  send(frame, request, loginResponse(frame, request, mode >= 1 && mode <= 3 ? mode : 1));
}

void SessionHandlers::onRelogin(const PeerFrame& frame) {
  Json::Value request = parse(frame.payload);
  std::string token = text(request, "token");
  bool known = false;
  std::string movedHost;
  int movedPort = 0;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = tokens_.find(token);
    known = it != tokens_.end() && it->second == number(request, "userId");
    movedHost = movedHost_;
    movedPort = movedPort_;
  }
  // Tested before the token, so after a move even a client with an unknown token is sent to the
  // new address.
  if (!movedHost.empty()) {
    Json::Value v = refusal("account moved");
    v["server_ip"] = movedHost;
    v["server_port"] = movedPort;
    send(frame, request, v);
    return;
  }
  if (!known) {
    Json::Value v = refusal("token revoked");
    v["code"] = 102;
    send(frame, request, v);
    return;
  }
  int mode = number(request, "mode");
  send(frame, request, loginResponse(frame, request, mode >= 1 && mode <= 3 ? mode : 1));
}

// The session key of the connection becomes the token's bytes; the reply
// goes out under it and echoes the token, so the client's stored token and
// its session key stay one value.
Json::Value SessionHandlers::loginResponse(const PeerFrame& frame, const Json::Value& request,
                                           int mode) {
  std::string token = text(request, "token");
  int userId = number(account_, "userId");
  std::string socketId = peer_.bindSession(frame.connId, userId, token);
  {
    // A relogin stores its token again too, which changes nothing in the map but rewrites the file
    // and raises the login count.
    std::lock_guard<std::mutex> guard(mutex_);
    tokens_[token] = userId;
    saveTokensLocked();
    ++logins_;
  }
  Json::Value v;
  v["status"] = 1;
  v["message"] = "";
  v["socketId"] = socketId;
  v["mode"] = mode;
  v["token"] = token;
  v["userId"] = userId;
  v["ftp_port"] = account_["ftp_port"];
  v["ftp_server"] = account_["ftp_server"];
  v["accountInfo"] = account_["accountInfo"];
  v["userInfo"] = account_["userInfo"];
  PanelState panel;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    panel = panelState_;
  }
  // A panel hook gives the state of this moment; without one the account's fixed panel goes out.
  // Either way it is JSON text inside the reply.
  v["panel"]["status"] = compact(panel ? panel() : account_["panel"]);
  // More than a look-up: for modes 2 and 3 it starts serving this PC's records from the sender's
  // address and may call the camera listener, so the mutex must be free here.
  v["modeInfo"] = modeInfo(frame.sender, mode);
  v["pushInfo"] = Json::Value();
  v["zwaveControllerList"] = Json::Value(Json::arrayValue);
  v["zwaveDeviceList"] = Json::Value(Json::arrayValue);
  ZWaveLists zwave;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    zwave = zwaveLists_;
  }
  // The hook is handed the two empty arrays set above; without a hook they go out empty.
  if (zwave) zwave(v["zwaveControllerList"], v["zwaveDeviceList"]);
  std::string authKey = authKeyFor(text(request, "publicKey"));
  // With no device key, no media key or a failed wrapping, authInfo is null and holds no auth_key
  // at all.
  if (authKey.empty()) {
    v["authInfo"] = Json::Value();
  } else {
    v["authInfo"]["auth_key"] = authKey;
  }
  return v;
}

// Key scenario K1: the stand-in owns the account's media key K and wraps it
// for the device: raw RSA of hex(K) + md5hex(hex(K)), zero-filled to 128.
std::string SessionHandlers::authKeyFor(const std::string& devicePublicKeyPem) const {
  std::string keyHex = text(account_, "mediaKey");
  if (devicePublicKeyPem.empty() || keyHex.empty()) return "";
  // The MD5 is taken over the hex text and not over the key's bytes, so the letter case of the
  // stored key matters.
  std::string block = keyHex + md5Hex(keyHex);
  // Raw RSA adds no padding, so the block must be as long as the modulus, 128 bytes for a 1024-bit
  // key. A 16-byte K gives 32 hex characters, the MD5 adds 32, and 64 zero bytes fill the rest.
  // Since the block starts with a hex character, whose top bit is clear, its value stays below
  // such a modulus.
  block.resize(128, '\0');
  std::string wrapped;
  if (!PeerRsaKey::encryptBlock(devicePublicKeyPem, block, &wrapped)) return "";
  return toHex(wrapped);
}

}  // namespace gatewaypeer
