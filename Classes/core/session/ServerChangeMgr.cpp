/*
 * Queues requests to the gateway and walks a state machine that decides when they may leave. A 0.1
 * s tick expires old requests, repeats an unanswered handshake and sends from the queue; frames
 * from the bus pass through handleFrame, which stores what the server sent and moves the state on.
 * The default server's path asks for an address id, which brings the server key too; after a
 * switch the path asks for server info instead. A lost link returns the machine to the start of
 * its path, and a change of server empties the queue.
 */
#include "core/base/SecretSettings.h"
#include "core/session/ServerChangeMgr.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "cocos2d.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/TextOps.h"
#include "core/base/UserDefaultStrings.h"
#include "core/bus/EventCustonListenerManager.h"
#include "core/bus/EventCustonServerFrame.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"
#include "core/session/AccountData.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::isStatusOk;
using jsonfields::member;
using GatewayFrame::kModePlain;
using GatewayFrame::kModeRsa;
using GatewayFrame::kServerAddrId;

namespace {

constexpr int64_t kRequestLifetimeSeconds = 60;
constexpr int64_t kAddrIdRetrySeconds = 16;
constexpr int64_t kServerInfoRetrySeconds = 4;
// A server time-out of 1-4 s would have the link reconnect right after each
// heartbeat gap; 5 s is the least that outlasts the server's 5 s heartbeat.
constexpr int kMinSocketTimeoutSeconds = 5;

ServerChangeMgr* sharedInstance = nullptr;
ServerChangeMgr::Hooks hooks;
std::function<int64_t()> clockFn;

cocos2d::UserDefault* userSettings() { return cocos2d::UserDefault::getInstance(); }
GatewayLinkPort* link() { return GatewayLinkPort::get(); }
SessionSnapshot session() { return SessionState::getInstance()->get(); }

std::string versionText(const char* key) {
  return std::to_string(userSettings()->getIntegerForKey(key));
}

std::string devicePublicKey() {
  std::string pem = session().devicePublicKey;
  return pem.empty() ? getUserDefaultString("publicKey") : pem;
}

Json::Value parsePayload(const std::string& payload) {
  bool wellFormed = false;
  Json::Value v = stringToJson(payload, &wellFormed);
  return wellFormed ? v : Json::Value();
}

bool isWebUrl(const std::string& url) {
  return startsWithIgnoreCase(url, "http://") || startsWithIgnoreCase(url, "https://");
}

}  // namespace

// --- Instance -------------------------------------------------------------------

ServerChangeMgr* ServerChangeMgr::getInstance() {
  if (!sharedInstance) sharedInstance = new ServerChangeMgr();
  return sharedInstance;
}

void ServerChangeMgr::resetInstanceForTest() {
  // The delete comes first because the destructor unhooks the old tick and listener; the new
  // instance then registers its own.
  delete sharedInstance;
  sharedInstance = nullptr;
  getInstance();
}

void ServerChangeMgr::setHooks(Hooks newHooks) { hooks = std::move(newHooks); }
ServerChangeMgr::Hooks ServerChangeMgr::currentHooks() { return hooks; }
void ServerChangeMgr::setClock(std::function<int64_t()> nowSeconds) {
  clockFn = std::move(nowSeconds);
}

// The tick's lambda holds this, so it must be unscheduled before the object goes; the key and
// target have to match those given to schedule.
ServerChangeMgr::~ServerChangeMgr() {
  cocos2d::Director::getInstance()->getScheduler()->unschedule("ServerChangeMgr", this);
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
}

ServerChangeMgr::ServerChangeMgr() {
  cocos2d::Director::getInstance()->getScheduler()->schedule(
      [this](float dt) { update(dt); }, this, 0.1f, false, "ServerChangeMgr");
  abm::EventCustonListenerManager::getInstance()->addListener(this);
  AccountData::getInstance();
  std::string host = userSettings()->getStringForKey("AppserverIp");
  int port = userSettings()->getIntegerForKey("AppserverPort");
  // A stored port of 0 or 1 counts as no server. On the default server already, the reset changes
  // nothing and the machine starts from kSwitchCheckDefault.
  if (host.empty() || port <= 1) {
    resetToDefaultServer();
    return;
  }
  // Clearing the key makes the tick ask this server for its own after a switch; an old key left
  // here would let the queue open with the wrong one.
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.serverHost = host;
    s.serverPort = static_cast<uint16_t>(port);
    s.serverPublicKey.clear();
  });
  // Clearing has to come before the relogin is queued below, or that request would be lost with
  // the rest.
  clearRequests();
  state_ = kSwitchSwitching;

  int mode = userSettings()->getIntegerForKey("Mode");
  int userId = userSettings()->getIntegerForKey("UserId");
  std::string token = SecretSettings::load(SecretSettings::kToken);
  if (mode == kModeSignedOut || userId == 0 || token.empty()) return;
  AccountData::getInstance()->setAESKey(hexStringToBytes(token));
  Json::Value body;
  body["publicKey"] = devicePublicKey();
  body["userId"] = userId;
  body["token"] = token;
  body["mode"] = mode;
  // Waits in the queue until the handshake is done; needsLogin exempts this command, so it passes
  // the gate that holds others back before the login.
  addRequest(FRAME_CMD_USER_RELOGIN, 0, jsonToString(body), kModeRsa, kServerAddrId);
}

int64_t ServerChangeMgr::now() const {
  if (clockFn) return clockFn();
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool ServerChangeMgr::elapsed(int64_t seconds) const {
  // Stamp 0 means no wait has begun in this state, so the first try goes at once. With stamp 100
  // and 16 s the answer is no at 115 and yes at 116.
  return retryStamp_ == 0 || now() - retryStamp_ >= seconds;
}

// --- Queue ---------------------------------------------------------------------------

bool ServerChangeMgr::addRequest(uint8_t cmd, uint8_t type, const std::string& body, int mode,
                                 int target, const std::string&) {
  // The extra argument is accepted but not stored. New entries go to the back with the current
  // time, so the front stays the oldest, which expireFront relies on.
  requests_.push_back(ServerRequest{cmd, type, body, mode, target, "", now()});
  return true;
}

void ServerChangeMgr::clearRequests() { requests_.clear(); }

size_t ServerChangeMgr::removeRequests(uint8_t cmd) {
  return std::erase_if(requests_, [cmd](const ServerRequest& r) { return r.cmd == cmd; });
}

void ServerChangeMgr::popRequest() {
  if (!requests_.empty()) requests_.pop_front();
}

void ServerChangeMgr::setState(int state) {
  // Setting the same state again must not touch the stamp, or the retry wait would be cut short; a
  // real change zeroes it so the new state can act at once.
  if (state == state_) return;
  state_ = state;
  retryStamp_ = 0;
}

// Lists the commands that may go out before a login. Whatever is not listed is held back, so a new
// pre-login command must be added here or it waits behind the gate.
bool ServerChangeMgr::needsLogin(uint8_t cmd) {
  switch (cmd) {
    case FRAME_CMD_SERVER_INFO:
    case FRAME_CMD_SERVER_LOOKUP:
    case FRAME_CMD_REGISTER:
    case FRAME_CMD_SOCIAL_LOGIN:
    case FRAME_CMD_USER_LOGIN:
    case FRAME_CMD_USER_RELOGIN:
    case FRAME_CMD_USER_FORGOT_PASSWORD:
      return false;
    default:
      return true;
  }
}

// --- Servers -----------------------------------------------------------------------------

bool ServerChangeMgr::isOnDefaultServer() {
  SessionSnapshot s = session();
  return (s.serverHost == s.defaultServerHost || s.serverHost == s.defaultServerIp) &&
         s.serverPort == s.defaultServerPort;
}

bool ServerChangeMgr::isConnectedTo(const std::string& host, int port) {
  SessionSnapshot s = session();
  return s.serverHost == host && s.serverPort == port && link()->getConnectState() == 1;
}

// Already on the default server, this leaves queue, state and link alone. Otherwise the version
// check is open again and queued requests are dropped.
bool ServerChangeMgr::resetToDefaultServer() {
  if (isOnDefaultServer()) return true;
  SessionState::getInstance()->update([](SessionSnapshot& s) {
    s.serverHost = s.defaultServerHost;
    s.serverPort = s.defaultServerPort;
    s.serverPublicKey.clear();
  });
  versionChecked_ = false;
  clearRequests();
  link()->requestReconnect(true);
  setState(kSwitchCheckDefault);
  return true;
}

bool ServerChangeMgr::switchServer(const std::string& host, int port) {
  // The same address with the link down does not return here: the queue is cleared and a reconnect
  // requested as for a new server. versionChecked_ keeps its value, unlike in the reset.
  if (isConnectedTo(host, port)) return true;
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.serverHost = host;
    s.serverPort = static_cast<uint16_t>(port);
    s.serverPublicKey.clear();
  });
  clearRequests();
  link()->requestReconnect(true);
  setState(kSwitchSwitching);
  return true;
}

// --- Handshakes -------------------------------------------------------------------------------

void ServerChangeMgr::sendGetAddrId() {
  if (!isOnDefaultServer()) return;
  setState(kSwitchGetAddrId);
  // Stamped after setState, which zeroes the stamp on a change of state; the other way round the
  // next tick would send again.
  retryStamp_ = now();
  Json::Value extra;
  extra["deviceName"] = "";
  extra["deviceModel"] = "";
  extra["deviceSystemName"] = "";
  extra["deviceSystemVersion"] = "";
  extra["version_0"] = versionText("version_0");
  extra["version_1"] = versionText("version_1");
  extra["version_2"] = versionText("version_2");
  Json::Value body;
  body["publicKey"] = devicePublicKey();
  body["type"] = platformName;
  body["name"] = "";
  body["uuid"] = "";
  body["extra"] = jsonToString(extra);
  // Goes straight to the link in plain form: the queue is still shut at this step, and the reply
  // is what brings the server key.
  link()->sendFrame(FRAME_CMD_GET_ADDR_ID, 0, jsonToString(body), kModePlain, kServerAddrId);
}

void ServerChangeMgr::requestServerInfo(bool onDefaultServer) {
  setState(onDefaultServer ? kSwitchServerInfo : kSwitchServerInfoAfterSwitch);
  if (onDefaultServer != isOnDefaultServer()) return;
  retryStamp_ = now();
  Json::Value body;
  body["addrId"] = 0;
  body["version_0"] = versionText("version_0");
  body["version_1"] = versionText("version_1");
  body["version_2"] = versionText("version_2");
  link()->sendFrame(FRAME_CMD_SERVER_INFO, 0, jsonToString(body), kModePlain, kServerAddrId);
}

void ServerChangeMgr::saveAddrId() {
  int addrId = session().ownAddrId;
  if (addrId == 0) return;
  userSettings()->setIntegerForKey("SRC", addrId);
  userSettings()->flush();
}

void ServerChangeMgr::checkVersion() {
  // Both handshake replies come here, so a second one must not open another prompt.
  if (upgradePromptOpen_) return;
  int stored = userSettings()->getIntegerForKey("version_0");
  // With 118 stored, a latest of 120 asks and 118 does not; without a prompt hook the check counts
  // as done.
  if (stored >= AccountData::getInstance()->getLatestVersionCode() || !hooks.confirmUpgrade) {
    versionChecked_ = true;
    return;
  }
  // Set before the hook runs: a prompt that answers at once clears it, and setting it afterwards
  // would leave it stuck. The callbacks hold this, so they must not outlive the instance.
  upgradePromptOpen_ = true;
  hooks.confirmUpgrade(
      [this] {
        upgradePromptOpen_ = false;
        openUpgradePage();
      },
      [this] {
        upgradePromptOpen_ = false;
        versionChecked_ = true;
      });
}

void ServerChangeMgr::openUpgradePage() {
  versionChecked_ = true;
  std::string url = AccountData::getInstance()->getAppUpgradeUrl();
  // The address comes from the server: only a web page may be opened, never
  // a local file or program.
  if (!isWebUrl(url)) {
    cocos2d::log("upgrade address refused (not http/https)");
    return;
  }
  // The server keys its versions under "ios" whatever the platform, and
  // its page reads the fields run together, with no separator between them.
  // An address that brings a query of its own keeps it.
  url += url.find('?') == std::string::npos ? "?" : "&";
  // With versions 3, 1 and 7 the added part reads ?device_type=iosversion_03version_11version_27.
  url += std::string("device_type=ios") + "version_0" + versionText("version_0") + "version_1" +
         versionText("version_1") + "version_2" + versionText("version_2");
  if (hooks.openURL) hooks.openURL(url);
}

// --- Tick ------------------------------------------------------------------------------------

void ServerChangeMgr::update(float) {
  // Runs with the link down too, so requests age while nothing can be sent.
  expireFront();
  if (link()->getConnectState() == 1) {
    tickConnected();
    return;
  }
  if (retryStamp_ == 0) retryStamp_ = now();
  // A lost link sends the machine back to the first step of its path. With id, key and version
  // check still held, the default path then needs three connected ticks to reach kSwitchSendQueue
  // and sends on the fourth.
  if (state_ != kSwitchCheckDefault && state_ != kSwitchSwitching && !session().serverHost.empty()) {
    setState(isOnDefaultServer() ? kSwitchCheckDefault : kSwitchSwitching);
  }
}

void ServerChangeMgr::expireFront() {
  if (requests_.empty()) return;
  // Queued at 100, a request is kept at 160 and dropped at 161. One goes per tick; the rest wait
  // for later ticks.
  if (now() - requests_.front().enqueued > kRequestLifetimeSeconds) {
    cocos2d::log("request %d expired unsent", requests_.front().cmd);
    requests_.pop_front();
  }
}

void ServerChangeMgr::tickConnected() {
  bool keyKnown = !session().serverPublicKey.empty();
  switch (state_) {
    case kSwitchCheckDefault:
      if (isOnDefaultServer()) {
        setState(kSwitchGetAddrId);
      } else if (elapsed(kAddrIdRetrySeconds)) {
        // When the host is the default name, only the port differs and the reset applies; another
        // host is left alone and looked at again after 16 s.
        if (session().serverHost == session().defaultServerHost) resetToDefaultServer();
        retryStamp_ = now();
      }
      break;
    case kSwitchGetAddrId:
      if (session().ownAddrId != 0) {
        setState(kSwitchServerInfo);
      } else if (elapsed(kAddrIdRetrySeconds)) {
        sendGetAddrId();
      }
      break;
    case kSwitchServerInfo:
      // Asks every 4 s until a key is known. With the key in hand the tick still waits for
      // versionChecked_, which stays false while the upgrade prompt is open.
      if (!keyKnown && elapsed(kServerInfoRetrySeconds)) {
        requestServerInfo(true);
      } else if (keyKnown && versionChecked_) {
        setState(kSwitchSendQueue);
      }
      break;
    case kSwitchSendQueue:
      sendNext(false);
      break;
    case kSwitchSwitching:
      // A stored server that is the default one has no server-info step of
      // its own: take the default server's path instead of waiting forever.
      setState(isOnDefaultServer() ? kSwitchCheckDefault : kSwitchServerInfoAfterSwitch);
      break;
    case kSwitchServerInfoAfterSwitch:
      if (!keyKnown && elapsed(kServerInfoRetrySeconds)) {
        requestServerInfo(false);
      } else if (keyKnown && versionChecked_) {
        setState(kSwitchSendQueueAfterSwitch);
      }
      break;
    case kSwitchSendQueueAfterSwitch:
      sendNext(!link()->isLoggedIn());
      break;
    default:
      break;
  }
}

// One request per tick. A request whose send fails stays queued (its 60 s
// still run). Before the login, the first request that needs no login goes
// ahead of those that do, so a login is never stuck behind them.
void ServerChangeMgr::sendNext(bool loginGated) {
  auto it = requests_.begin();
  if (loginGated) {
    // With a camera list ahead of a relogin, the relogin goes first and the list keeps its place;
    // if all need a login, nothing is sent.
    it = std::find_if(requests_.begin(), requests_.end(),
                      [](const ServerRequest& r) { return !needsLogin(r.cmd); });
  }
  if (it == requests_.end()) return;
  if (link()->sendFrame(it->cmd, it->type, it->body, it->mode, it->target)) {
    requests_.erase(it);
    return;
  }
  // A send that fails on a live link can never succeed as queued (an
  // encrypted request before any session key): kept, it would hold the
  // login behind it until it expires. One that failed because the link just
  // went down waits for the reconnect.
  if (link()->getConnectState() != 1) return;
  cocos2d::log("request %d cannot be sent on this session: dropped", it->cmd);
  requests_.erase(it);
}

// --- Replies and pushes -------------------------------------------------------------------------

void ServerChangeMgr::onEvent(EventCustonServerFrame* frame) {
  if (!frame) return;
  handleFrame(frame->getCmd(), frame->getType(), frame->getSender(), frame->getBody());
}

void ServerChangeMgr::handleFrame(int cmd, int type, int sender, const std::string& payload) {
  // Anything the server itself did not originate was relayed from another
  // address and may not steer the session.
  if (sender != kServerAddrId) return;
  // The first switch sorts out frames before the payload is parsed: the reply commands need the
  // type FRAME_CMD_RES, the next three may come with other types. A newly handled command has to
  // be added to both switches.
  switch (cmd) {
    case FRAME_CMD_GET_ADDR_ID:
    case FRAME_CMD_SERVER_INFO:
    case FRAME_CMD_SERVER_LOOKUP:
    case FRAME_CMD_FIRMWARE_VERSIONS:
    case FRAME_CMD_CAMERA_LIST:
    case FRAME_CMD_DRIVE_TOKENS:
    case FRAME_CMD_IAM_GET_KEY:
      if (type != FRAME_CMD_RES) return;
      break;
    case FRAME_CMD_USER_RELOGIN:
    case FRAME_CMD_EVENT_BROADCAST:
    case FRAME_CMD_SCHEDULE_LIST:
      break;
    default:
      return;
  }
  Json::Value reply = parsePayload(payload);
  switch (cmd) {
    case FRAME_CMD_GET_ADDR_ID: onAddrIdReply(reply); break;
    case FRAME_CMD_SERVER_INFO: onServerInfoReply(reply); break;
    case FRAME_CMD_SERVER_LOOKUP: onLookupReply(reply); break;
    case FRAME_CMD_FIRMWARE_VERSIONS: onVersionsReply(reply); break;
    case FRAME_CMD_USER_RELOGIN: onReloginReply(reply, payload); break;
    case FRAME_CMD_CAMERA_LIST:
      if (isStatusOk(reply)) AccountData::getInstance()->parseCameraListReply(payload);
      break;
    case FRAME_CMD_EVENT_BROADCAST: onBroadcast(reply); break;
    case FRAME_CMD_SCHEDULE_LIST: AccountData::getInstance()->setScheduleList(payload); break;
    case FRAME_CMD_DRIVE_TOKENS:
      if (isStatusOk(reply) && hooks.driveTokens) {
        hooks.driveTokens(getText(reply, "accessToken"), getText(reply, "refreshToken"),
                          getText(reply, "folderId"));
      }
      break;
    case FRAME_CMD_IAM_GET_KEY:
      if (isStatusOk(reply)) {
        AccountData* data = AccountData::getInstance();
        data->setS3SecretAccessKey(getText(reply, "SecretAccessKey"));
        data->setS3AccessKeyId(getText(reply, "AccessKeyId"));
        data->setS3UserName(getText(reply, "UserName"));
        data->setS3Region(getText(reply, "region"));
        data->setS3Bucket(getText(reply, "bucket"));
      }
      break;
  }
}

void ServerChangeMgr::readVersionNumbers(const Json::Value& reply) {
  const Json::Value& info = member(reply, "versionInfo");
  // A number that is absent or not an integer leaves the latest version as it was, and likewise an
  // address that is not text.
  const Json::Value& latest = member(member(info, "ios"), "ios_current_version_number");
  AccountData* data = AccountData::getInstance();
  if (latest.isInt()) data->setLatestVersionCode(latest.asInt());
  if (member(info, "app_upgrade_url").isString()) {
    data->setAppUpgradeUrl(getText(info, "app_upgrade_url"));
  }
}

void ServerChangeMgr::readWebBaseUrl(const Json::Value& reply) {
  if (!jsonfields::has(reply, "web_protocol")) return;
  webBaseUrl = getText(reply, "web_protocol") + "://" + getText(reply, "web_domain");
}

void ServerChangeMgr::onAddrIdReply(const Json::Value& reply) {
  if (!isStatusOk(reply)) return;
  int addrId = getInt(reply, "addrId");
  std::string key = getText(reply, "publicKey");
  // Id and key go in with one update, so that they change together; it must precede saveAddrId,
  // which reads the id back from the session.
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.ownAddrId = addrId;
    s.serverPublicKey = key;
  });
  readWebBaseUrl(reply);
  saveAddrId();
  readVersionNumbers(reply);
  // Needs the numbers just read. It does not wait for the user's answer, so the state moves on
  // below even while a prompt is open.
  checkVersion();
  setState(kSwitchSendQueue);
}

void ServerChangeMgr::onServerInfoReply(const Json::Value& reply) {
  if (!isStatusOk(reply)) return;
  std::string key = getText(member(reply, "info"), "public_key");
  // Milliseconds to whole seconds: 30000 gives 30, 3000 gives 3 and is raised to 5, 900 gives 0
  // and leaves the timeout unchanged.
  int socketTimeout = getInt(reply, "socketTimeout") / 1000;
  SessionState::getInstance()->update([&](SessionSnapshot& s) {
    s.serverPublicKey = key;
    if (socketTimeout > 0) s.socketTimeout = std::max(socketTimeout, kMinSocketTimeoutSeconds);
  });
  readWebBaseUrl(reply);
  readVersionNumbers(reply);
  checkVersion();
  AccountData::getInstance()->setStorageRegions(member(reply, "regionName"));
  int heartbeat = getInt(reply, "heartBeatTimeout") / 1000;
  if (heartbeat > 0) link()->setHeartbeatTimeout(heartbeat);
  // A reply that arrives in another state updates the values but does not move the machine.
  if (state_ == kSwitchServerInfo) setState(kSwitchSendQueue);
  if (state_ == kSwitchServerInfoAfterSwitch) setState(kSwitchSendQueueAfterSwitch);
}

void ServerChangeMgr::onLookupReply(const Json::Value& reply) {
  const Json::Value& info = member(reply, "serverInfo");
  if (!isStatusOk(reply) || !info.isObject()) return;
  // Only the settings change here; the constructor reads them when the next instance is built. The
  // mask keeps the port within 16 bits, so 65616 becomes 80.
  userSettings()->setStringForKey("AppserverIp", getText(info, "server_ip"));
  userSettings()->setIntegerForKey("AppserverPort", getInt(info, "server_port") & 0xFFFF);
  userSettings()->flush();
}

void ServerChangeMgr::onVersionsReply(const Json::Value& reply) {
  // Accepts just a reply whose type is text and empty; one for a named type would replace the
  // whole table with its part.
  if (!isStatusOk(reply) || !member(reply, "type").isString() || !getText(reply, "type").empty()) {
    return;
  }
  Json::Value table(Json::objectValue);
  const Json::Value& versions = member(reply, "versions");
  if (versions.isArray()) {
    for (const Json::Value& v : versions) {
      std::string model = getText(v, "type");
      // Entries without a model are skipped, and for a repeated model the last one wins.
      if (!model.empty()) table[model] = getText(v, "version_number");
    }
  }
  versionInfo = table;
}

void ServerChangeMgr::onReloginReply(const Json::Value& reply, const std::string& payload) {
  AccountData* data = AccountData::getInstance();
  // A reply that comes after a sign-out must not bring the account back.
  if (data->getMode() == kModeSignedOut) return;
  if (isStatusOk(reply)) {
    data->parseLoginResponse(payload);
    refresh("Main");
    return;
  }
  // Order matters: a refusal naming a server restarts the session and returns, so its code is not
  // looked at.
  if (jsonfields::has(reply, "server_ip")) {
    if (hooks.restartSession) hooks.restartSession();
    return;
  }
  if (getInt(reply, "code") == 102) {
    data->logout();
    if (hooks.goToLogin) hooks.goToLogin();
  }
}

void ServerChangeMgr::onBroadcast(const Json::Value& reply) {
  if (!jsonfields::has(reply, "info") || !jsonfields::has(reply, "type")) return;
  Json::Value info = member(reply, "info");
  // Some servers send the record as JSON text rather than as an object.
  if (info.isString()) info = parsePayload(info.asString());
  std::string type = getText(reply, "type");
  AccountData* data = AccountData::getInstance();
  if (type == "camera edit" || type == "camera add") {
    data->updateCamera(info);
  } else if (type == "camera remove") {
    data->removeCamera(getInt(info, "id"));
  } else if (type == "hub edit" || type == "hub add") {
    data->updateHub(info);
  } else if (type == "hub remove") {
    data->removeHub(getInt(info, "id"));
  } else if (type == "schedule edit" || type == "schedule add") {
    data->updateSchedule(info);
    refresh("SchedulesList");
    // Returns early so that a schedule change does not mark the device list as changed.
    return;
  } else if (type == "schedule remove") {
    data->removeSchedule(getInt(info, "id"));
    refresh("SchedulesList");
    return;
  } else {
    return;
  }
  data->setDeviceListChanged(true);
  refresh("Main");
}

void ServerChangeMgr::refresh(const std::string& view) {
  if (hooks.refreshView) hooks.refreshView(view);
}
