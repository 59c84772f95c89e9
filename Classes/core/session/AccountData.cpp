/*
 * Holds the state of the signed-in session and carries it through login, change of mode and
 * sign-out. parseLoginResponse spreads a login reply over the properties under propsLock_, the
 * SessionState values, the saved settings and the device records, then sends the follow-up
 * requests. A scheduler tick set up in init drives updateData, which ages the LAN list, updates
 * the gateway link and runs the delayed calls that are due. logout ends the device host first and
 * then clears live state, saved state and records in turn. sendLoginFollowUps and setMode share
 * s3Requested_, so the request for cloud credentials is sent by whichever of them first sees
 * camera mode. The hooks are optional and an unset one is skipped, so each must be set before the
 * event it is to hear.
 */
#include "core/session/AccountData.h"

#include <utility>

#include "cocos2d.h"
#include "core/session/CameraData.h"
#include "core/session/HubData.h"
#include "core/base/ByteStrings.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/base/SecretSettings.h"
#include "core/base/TextOps.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"

using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::member;
using GatewayFrame::kModeAes;
using GatewayFrame::kServerAddrId;

namespace {

AccountData* instance = nullptr;

cocos2d::UserDefault* settings() { return cocos2d::UserDefault::getInstance(); }


UserInfo userFromJson(const Json::Value& v) {
  UserInfo u;
  u.id = getInt(v, "id");
  u.account_id = getInt(v, "account_id");
  u.auth_key = getText(v, "auth_key");
  u.is_activated = getInt(v, "is_activated");
  u.role = getText(v, "role");
  u.first_name = getText(v, "first_name");
  u.last_name = getText(v, "last_name");
  u.username = getText(v, "username");
  u.mobile = getText(v, "mobile");
  u.phone = getText(v, "phone");
  u.email = getText(v, "email");
  u.contact_email = getText(v, "contact_email");
  const Json::Value& password = member(v, "password");
  // True only for a number other than zero: 1 gives true, while 0 or a text value gives false. The
  // type is checked first because asDouble may throw on a value that cannot be converted.
  u.has_password = password.isNumeric() && password.asDouble() != 0.0;
  u.is_verify = getInt(v, "is_verify");
  u.date_created = getText(v, "date_created");
  u.date_updated = getText(v, "date_updated");
  return u;
}

struct Version {
  long part[3] = {0, 0, 0};
};

// Exactly three dot-separated decimal parts, else 0.0.0.
Version parseVersion(const std::string& text) {
  Version v;
  std::vector<std::string> parts = splitString(text, ".");
  if (parts.size() != 3) return v;
  for (int i = 0; i < 3; ++i) v.part[i] = std::strtol(parts[i].c_str(), nullptr, 10);
  return v;
}

// The match is exact and case-sensitive. Any other text gives kRecordingUnknown, which
// parseLoginResponse takes as "keep the present type".
int recordingTypeOf(const std::string& text) {
  if (text == "s3_remote") return kRecordingS3Remote;
  if (text == "s3_local") return kRecordingS3Local;
  if (text == "b2") return kRecordingB2;
  if (text == "google_drive") return kRecordingGoogleDrive;
  return kRecordingUnknown;
}

}  // namespace

// --- Instance ------------------------------------------------------------------

AccountData* AccountData::getInstance() {
  if (!instance) {
    // The pointer is set before init runs, so a getInstance call made during init gets this object
    // instead of creating a second one.
    instance = new AccountData();
    instance->init();
  }
  return instance;
}

void AccountData::resetInstanceForTest() {
  delete instance;
  // getInstance creates a store only when the pointer is null, so it must be cleared between the
  // delete and the call below.
  instance = nullptr;
  getInstance();
  // A fresh session starts from a signed-out security state, as before.
  if (securityHooks().signedOut) securityHooks().signedOut();
}

// One set of hooks for the process, built on first use, so it can be set before the store exists
// and survives resetInstanceForTest.
AccountData::SecurityHooks& AccountData::securityHooks() {
  static SecurityHooks hooks;
  return hooks;
}

void AccountData::setSecurityHooks(SecurityHooks hooks) { securityHooks() = std::move(hooks); }

namespace {

std::function<void()>& deviceHostEndHook() {
  static std::function<void()> hook;
  return hook;
}

void endDeviceHost() {
  if (deviceHostEndHook()) deviceHostEndHook()();
}

}  // namespace

void AccountData::setDeviceHostEndHook(std::function<void()> hook) { deviceHostEndHook() = std::move(hook); }

AccountData::AccountData() {}

AccountData::~AccountData() {
  // The key and target must match those given to schedule in init. The scheduled lambda captures
  // this, so a tick left behind would call into a destroyed store.
  cocos2d::Director::getInstance()->getScheduler()->unschedule("updateData", this);
}

bool AccountData::init() {
  // Ticks about every 0.1 s, not paused. This interval bounds how finely delayed calls can be
  // timed.
  cocos2d::Director::getInstance()->getScheduler()->schedule(
      [this](float dt) { updateData(dt); }, this, 0.1f, false, "updateData");
  setRecordingType(kRecordingUnknown);
  cocos2d::UserDefault* ud = settings();
  if (ud->getStringForKey("VERSION") != appVersion) ud->setStringForKey("VERSION", appVersion);
  if (ud->getIntegerForKey("VERSIONCODE") != appVersionCode) {
    ud->setIntegerForKey("VERSIONCODE", appVersionCode);
  }
  // Keeps the last three different version codes, newest in version_0. With 11 and 10 stored in
  // version_0 and version_1, a start of code 12 leaves 12, 11 and 10. The oldest slot is written
  // first, since the other order would overwrite a value before it is moved. A restart with the
  // same code shifts nothing.
  if (ud->getIntegerForKey("version_0") != appVersionCode) {
    ud->setIntegerForKey("version_2", ud->getIntegerForKey("version_1"));
    ud->setIntegerForKey("version_1", ud->getIntegerForKey("version_0"));
    ud->setIntegerForKey("version_0", appVersionCode);
  }
  return true;
}

// --- Properties ------------------------------------------------------------------

#define ORV_PROP(Type, Getter, Setter, field)                                              \
  Type AccountData::Getter() {                                                             \
    return readProps<Type>([](Properties& p) { return p.field; });                         \
  }                                                                                        \
  void AccountData::Setter(Type value) {                                                   \
    writeProps([&](Properties& p) { p.field = value; });                                   \
  }
// Same as ORV_PROP, but the setter takes a const reference to match the string setters declared in
// the class. The lambda may capture the value by reference because writeProps runs it before
// returning.
#define ORV_TEXT_PROP(Getter, Setter, field)                                               \
  std::string AccountData::Getter() {                                                      \
    return readProps<std::string>([](Properties& p) { return p.field; });                  \
  }                                                                                        \
  void AccountData::Setter(const std::string& value) {                                     \
    writeProps([&](Properties& p) { p.field = value; });                                   \
  }

ORV_PROP(int, getAccountId, setAccountId, accountId)
ORV_TEXT_PROP(getAuthKey, setAuthKey, authKey)
ORV_TEXT_PROP(getDeviceKey, setDeviceKey, deviceKey)
ORV_PROP(bool, isAlarmShown, setAlarmShown, alarmShown)
ORV_TEXT_PROP(getFtpPassword, setFtpPassword, ftpPassword)
ORV_TEXT_PROP(getServerKey, setServerKey, serverKey)
ORV_PROP(int, getLatestVersionCode, setLatestVersionCode, latestVersionCode)
ORV_TEXT_PROP(getAppUpgradeUrl, setAppUpgradeUrl, appUpgradeUrl)
ORV_TEXT_PROP(getLocalStreamPassword, setLocalStreamPassword, localStreamPassword)

CameraController* AccountData::getLocalDeviceController() {
  return readProps<CameraController*>([](Properties& p) { return p.localDeviceController; });
}

// Takes controllerUseLock_ before propsLock_, as do the two methods below. Keep that order
// everywhere, or two threads can block each other.
void AccountData::setLocalDeviceController(CameraController* controller) {
  std::lock_guard<std::recursive_mutex> use(controllerUseLock_);
  writeProps([&](Properties& p) { p.localDeviceController = controller; });
}

void AccountData::clearLocalDeviceController(CameraController* controller) {
  std::lock_guard<std::recursive_mutex> use(controllerUseLock_);
  writeProps([&](Properties& p) {
    // Comparison and clearing happen in one writeProps step, so no other registration can slip in
    // between them.
    if (p.localDeviceController == controller) p.localDeviceController = nullptr;
  });
}

bool AccountData::withLocalDeviceController(const std::function<void(CameraController&)>& fn) {
  std::lock_guard<std::recursive_mutex> use(controllerUseLock_);
  // propsLock_ is held only for this lookup, while controllerUseLock_ stays held until fn returns.
  // So fn may use the property getters, and being on the same thread it may also register or clear
  // a controller, because the mutex is recursive. A slow fn delays every other thread that wants
  // to do so.
  CameraController* controller = getLocalDeviceController();
  if (!controller) return false;
  fn(*controller);
  return true;
}
ORV_PROP(uint16_t, getVideoWidth, setVideoWidth, videoWidth)
ORV_PROP(uint16_t, getVideoHeight, setVideoHeight, videoHeight)
ORV_TEXT_PROP(getRegion, setRegion, region)
ORV_PROP(bool, isDeviceListChanged, setDeviceListChanged, deviceListChanged)
ORV_PROP(CameraMain*, getCameraMainScreen, setCameraMainScreen, cameraMainScreen)
ORV_PROP(int, getRecordingType, setRecordingType, recordingType)

#undef ORV_PROP
#undef ORV_TEXT_PROP

UserInfo AccountData::getUserInfo() {
  return readProps<UserInfo>([](Properties& p) { return p.userInfo; });
}

void AccountData::setUserInfo(const UserInfo& info) {
  writeProps([&](Properties& p) { p.userInfo = info; });
}

// The session values the link's threads read live in SessionState.
int AccountData::getUserId() { return SessionState::getInstance()->get().userId; }
// This and the setters below change one field through SessionState's update and leave the others
// as they are.
void AccountData::setUserId(int id) {
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.userId = id; });
}
int AccountData::getSessionUserId() { return SessionState::getInstance()->get().sessionUserId; }
void AccountData::setSessionUserId(int id) {
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.sessionUserId = id; });
}
std::string AccountData::getToken() { return SessionState::getInstance()->get().token; }
void AccountData::setToken(const std::string& token) {
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.token = token; });
}
std::string AccountData::getAESKey() { return SessionState::getInstance()->get().aesKey; }
void AccountData::setAESKey(const std::string& key) {
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.aesKey = key; });
}
std::string AccountData::getSocketId() { return SessionState::getInstance()->get().socketId; }
void AccountData::setSocketId(const std::string& socketId) {
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.socketId = socketId; });
}
int AccountData::getMode() { return SessionState::getInstance()->get().mode; }

// --- Versions -----------------------------------------------------------------------

int AccountData::compareWithLatestVersion(const std::string& version, const std::string& key) {
  if (!versionInfo.isObject() || version.empty()) return 0;
  Version latest = parseVersion(getText(versionInfo, key.c_str()));
  Version current = parseVersion(version);
  // Only a newer latest version is worth an offer; an older or unreadable
  // one never is.
  for (int i = 0; i < 3; ++i) {
    if (latest.part[i] > current.part[i]) return i + 1;
    if (latest.part[i] < current.part[i]) return 0;
  }
  return 0;
}

bool AccountData::isVersionAtLeast(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  Version va = parseVersion(a);
  Version vb = parseVersion(b);
  // Prints b, the required version, before a.
  cocos2d::log(">>>>%ld,%ld,%ld---%ld,%ld,%ld", vb.part[0], vb.part[1], vb.part[2], va.part[0],
               va.part[1], va.part[2]);
  for (int i = 0; i < 3; ++i) {
    // The first differing part decides: 1.10.0 against 1.9.5 is true because 10 is compared with 9
    // as a number, not as text. Equal versions fall through to true.
    if (va.part[i] != vb.part[i]) return va.part[i] > vb.part[i];
  }
  return true;
}

// --- Credentials and user auth keys ---------------------------------------------------

void AccountData::saveCredentials(const std::string& username, const std::string& password) {
  // The password is not kept: automatic login uses the session token, and an
  // encrypted copy whose private key sits beside it would be a clear copy.
  // A value an older build left behind goes too.
  settings()->setStringForKey("Username", username);
  settings()->deleteValueForKey("Password");
  settings()->flush();
}

void AccountData::setUserAuthKey(int userId, const std::string& code) {
  // The entry depends on the account id at the time of the call, so setAccountId must have run.
  // After logout the id is 0 and the same user maps to another entry.
  SecretSettings::save(SecretSettings::securityCodeKey(getAccountId(), userId), code);
}

std::string AccountData::getUserAuthKey(int userId) {
  return SecretSettings::load(SecretSettings::securityCodeKey(getAccountId(), userId));
}

// --- Delayed calls ----------------------------------------------------------------------

bool AccountData::addDelayedCall(const std::string& name, std::function<void()> callback,
                                 float seconds) {
  // Calling an empty std::function throws, so one is refused here rather than failing later in
  // updateData.
  if (!callback) return false;
  ScopedLock guard(delayedLock_);
  // Names need not be unique. A second call under the same name is a separate entry and does not
  // replace the first.
  delayedCalls_.push_back(DelayedCall{name, std::move(callback), seconds});
  return true;
}

// Removes only the oldest entry with this name, so a name added twice must be cancelled twice. An
// unknown name does nothing.
void AccountData::cancelDelayedCall(const std::string& name) {
  ScopedLock guard(delayedLock_);
  for (auto it = delayedCalls_.begin(); it != delayedCalls_.end(); ++it) {
    if (it->name == name) {
      delayedCalls_.erase(it);
      return;
    }
  }
}

// --- Periodic job and logout ---------------------------------------------------------------

void AccountData::updateData(float dt) {
  jobSeconds_ += dt;
  if (jobSeconds_ > 1.0f) {
    // Subtracting keeps the remainder, so the job does not drift. After one tick of 3.5 s the
    // ageing runs once and 2.5 s stay over, and the following ticks catch up one run each.
    jobSeconds_ -= 1.0f;
    runLanAgeing();
  }
  GatewayLinkPort::get()->update(dt);

  // Due calls run after the lock is released, so a callback may add or
  // cancel delayed calls without deadlocking on the (non-recursive) lock.
  std::list<DelayedCall> due;
  {
    ScopedLock guard(delayedLock_);
    for (auto it = delayedCalls_.begin(); it != delayedCalls_.end();) {
      it->seconds -= dt;
      // A delay of 0.25 s at ticks of 0.1 s goes to 0.15, 0.05 and then -0.05, so it runs on the
      // third tick. The test is strict, so a call that lands exactly on 0 waits for the next tick.
      if (it->seconds < 0) {
        // The next position is taken first, because after the splice the iterator belongs to the
        // due list. splice moves the entry itself, so the callback is not copied.
        auto next = std::next(it);
        due.splice(due.end(), delayedCalls_, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  // These calls have already left delayedCalls_, so cancelling one from an earlier callback of the
  // same tick has no effect. A call added here is first counted down on the next tick.
  for (DelayedCall& call : due) call.callback();
}

void AccountData::logout() {
  // Runs before anything is cleared, so the host's workers end while the session they belong to is
  // still in place. The mode is written directly below and not through setMode, which is why the
  // hook is called here.
  endDeviceHost();
  jobSeconds_ = 0.0f;
  SessionState::getInstance()->update([](SessionSnapshot& s) {
    s.userId = 0;
    s.sessionUserId = -1;
    s.aesKey.clear();
    s.token.clear();
    s.socketId.clear();
    s.mode = kModeSignedOut;
  });
  writeProps([](Properties& p) {
    p.accountId = 0;
    p.alarmShown = false;
    p.deviceKey.clear();
    p.ftpPassword.clear();
  });
  if (securityHooks().signedOut) securityHooks().signedOut();

  // Resets the saved copies that parseLoginResponse wrote, together with the saved app server
  // address. The user name stored by saveCredentials stays.
  cocos2d::UserDefault* ud = settings();
  ud->setIntegerForKey("Mode", 0);
  SecretSettings::save(SecretSettings::kToken, "");
  ud->setIntegerForKey("UserId", 0);
  ud->setStringForKey("AppserverIp", "");
  ud->setIntegerForKey("AppserverPort", 0);
  ud->flush();

  clearSessionRecords();
}

// The next account to sign in on this PC must not inherit this one's keys,
// cloud credentials or records when its own login reply lacks them.
void AccountData::clearSessionRecords() {
  writeProps([](Properties& p) {
    p.userInfo = UserInfo();
    p.authKey.clear();
    p.serverKey.clear();
    p.region.clear();
    p.recordingType = kRecordingUnknown;
    p.localCamera = CameraInfo();
    p.localHubJson.clear();
  });
  {
    ScopedLock guard(propsLock_);
    // Lets the next session ask for its own cloud credentials.
    s3Requested_ = false;
  }
  {
    ScopedLock guard(s3Lock_);
    s3_ = S3Credentials();
  }
  {
    ScopedLock guard(regionLock_);
    regions_.clear();
  }
  accountIdText.clear();
  {
    ScopedLock guard(cameraLock_);
    cameras_.clear();
  }
  {
    ScopedLock guard(hubLock_);
    hubs_.clear();
  }
  {
    ScopedLock guard(lanLock_);
    lanDevices_.clear();
  }
  {
    ScopedLock guard(scheduleLock_);
    schedules_.clear();
  }
}

// --- Login reply ----------------------------------------------------------------------------

void AccountData::parseLoginResponse(const std::string& reply) {
  Json::Value v = stringToJsonObject(reply);
  // An unreadable reply returns before anything is changed, so the present session stays as it
  // was.
  if (v.isNull()) return;
  // The live mode before this reply. The reply's own mode goes only into the saved settings below;
  // the live one is changed by setMode.
  int modeBefore = getMode();

  setSocketId(getText(v, "socketId"));
  int userId = getInt(v, "userId");
  std::string token = getText(v, "token");
  cocos2d::UserDefault* ud = settings();
  ud->setIntegerForKey("Mode", getInt(v, "mode"));
  SecretSettings::save(SecretSettings::kToken, token);
  ud->setIntegerForKey("UserId", userId);
  ud->flush();
  ftpServerPort = getInt(v, "ftp_port");
  ftpServerHost = getText(v, "ftp_server");
  setUserId(userId);
  setSessionUserId(userId);

  const Json::Value& account = member(v, "accountInfo");
  if (account.isObject()) {
    setAccountId(getInt(account, "id"));
    setServerKey(hexStringToBytes(getText(account, "server_key")));
    setFtpPassword(getText(account, "ftp_password"));
    setRegion(getText(account, "region"));
    int type = recordingTypeOf(getText(account, "recording_type"));
    // A missing or unknown type leaves the current one in place. clearSessionRecords resets it at
    // sign-out, so it cannot come from an earlier account.
    if (type != kRecordingUnknown) setRecordingType(type);
  }

  const Json::Value& user = member(v, "userInfo");
  if (user.isObject()) {
    setAuthKey(getText(user, "auth_key"));
    // The live token is set only when the reply carries a user record, whereas the saved copy
    // above is written either way.
    setToken(token);
    setUserInfo(userFromJson(user));
  }

  // A panel state that does not read as two integers tells nothing: taken
  // as (0, 0) it would pass for a change and dismiss a sounding siren.
  Json::Value panel = stringToJsonObject(getText(member(v, "panel"), "status"));
  const Json::Value& armLevel = member(panel, "arm_level");
  const Json::Value& armStatus = member(panel, "arm_status");
  if (securityHooks().panelState && armLevel.isInt() && armStatus.isInt()) {
    securityHooks().panelState(armLevel.asInt(), armStatus.asInt());
  }

  // Must come after the account block, which sets the id this text is made from.
  accountIdText = std::to_string(getAccountId());

  const Json::Value& modeInfo = member(v, "modeInfo");
  if (modeInfo.isObject()) {
    const Json::Value& camera = member(modeInfo, "cameraInfo");
    // The camera record gets its defaults (and a password for the local
    // stream when it has none) and goes back to the server.
    if (camera.isObject()) getCameraData()->parseCameraInfo(jsonToString(modeInfo));
    const Json::Value& hub = member(modeInfo, "hubInfo");
    if (hub.isObject()) {
      setLocalHubInfo(jsonToString(hub));
      getHubData()->parseHubInfo(jsonToString(modeInfo));
    }
    // A list the reply leaves out is not touched, so the cameras or hubs already held are kept.
    if (modeInfo.isMember("cameraList")) setCameraList(modeInfo["cameraList"]);
    if (modeInfo.isMember("hubList")) setHubList(modeInfo["hubList"]);
  }
  sendLoginFollowUps(modeBefore);
}

// Sends the requests that follow every login reply, and the camera requests only when the PC was
// already in camera mode, as on a repeated login.
void AccountData::sendLoginFollowUps(int modeBefore) {
  GatewayLinkPort* link = GatewayLinkPort::get();
  link->sendFrame(FRAME_CMD_SCHEDULE_LIST, 0, "{}", kModeAes, kServerAddrId);
  link->sendFrame(FRAME_CMD_FIRMWARE_VERSIONS, 0, "{}", kModeAes, kServerAddrId);
  bool asked = false;
  if (modeBefore == kModeCamera) {
    link->sendFrame(FRAME_CMD_CAMERA_LIST, 0, "{}", kModeAes, kServerAddrId);
    Json::Value body;
    body["cameraId"] = getLocalCameraInfo().id;
    link->sendFrame(FRAME_CMD_IAM_GET_KEY, 0, jsonToString(body), kModeAes, kServerAddrId);
    asked = true;
  }
  ScopedLock guard(propsLock_);
  // Also sets the flag back to false when nothing was asked, so that a later setMode to camera
  // mode sends the request.
  s3Requested_ = asked;
}

// Takes effect in the order end host, store mode, set up P2P, send requests. Setting the same mode
// again does not end the device host, but it does repeat the P2P setup and, in camera mode, the
// camera list request.
void AccountData::setMode(int mode) {
  if (mode != getMode()) endDeviceHost();
  SessionState::getInstance()->update([&](SessionSnapshot& s) { s.mode = mode; });
  GatewayLinkPort* link = GatewayLinkPort::get();
  if (mode == kModeSignedOut) {
    link->stopP2P();
  } else {
    link->setP2PIndex(mode == kModeCamera ? 1 : 0);
  }
  if (mode != kModeCamera) return;
  link->sendFrame(FRAME_CMD_CAMERA_LIST, 0, "{}", kModeAes, kServerAddrId);
  // A first login in camera mode was parsed while the mode was still 0, so
  // the cloud credentials were not asked for: without them uploads fail.
  bool ask = false;
  {
    ScopedLock guard(propsLock_);
    // Test and set are one step under the lock, so only one caller sends the request. On a first
    // login sendLoginFollowUps leaves the flag false, the first setMode to camera mode asks, and a
    // second one sends only the camera list. The lock is released before the camera id is read and
    // the frame sent.
    ask = !s3Requested_;
    s3Requested_ = true;
  }
  if (!ask) return;
  Json::Value body;
  body["cameraId"] = getLocalCameraInfo().id;
  link->sendFrame(FRAME_CMD_IAM_GET_KEY, 0, jsonToString(body), kModeAes, kServerAddrId);
}

// --- Cloud-storage credentials --------------------------------------------------------------------

#define ORV_S3(Getter, Setter, field)                      \
  std::string AccountData::Getter() {                      \
    ScopedLock guard(s3Lock_);                             \
    return s3_.field;                                      \
  }                                                        \
  void AccountData::Setter(const std::string& value) {     \
    ScopedLock guard(s3Lock_);                             \
    s3_.field = value;                                     \
  }

// These values have their own lock, apart from propsLock_. Each call covers one field and getters
// return a copy, while clearSessionRecords replaces all the fields in one step.
ORV_S3(getS3AccessKeyId, setS3AccessKeyId, accessKeyId)
ORV_S3(getS3Bucket, setS3Bucket, bucket)
ORV_S3(getS3Region, setS3Region, region)
ORV_S3(getS3UserName, setS3UserName, userName)
ORV_S3(getS3SecretAccessKey, setS3SecretAccessKey, secretAccessKey)

#undef ORV_S3
