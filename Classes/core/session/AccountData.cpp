#include "core/session/AccountData.h"

#include <chrono>
#include <ctime>
#include <utility>

#include "cocos2d.h"
#include "core/session/CameraData.h"
#include "core/session/HubData.h"
#include "core/base/ByteStrings.h"
#include "core/base/DayMask.h"
#include "core/base/FrameCmd.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/base/SecretSettings.h"
#include "core/base/TextOps.h"
#include "core/lan/LanDatagram.h"
#include "core/link/GatewayFrame.h"
#include "core/link/GatewayLinkPort.h"
#include "core/link/SessionState.h"

using jsonfields::getBool;
using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::member;
using GatewayFrame::kModeAes;
using GatewayFrame::kServerAddrId;

namespace {

AccountData* instance = nullptr;

cocos2d::UserDefault* settings() { return cocos2d::UserDefault::getInstance(); }

// A camera's "parameters" is a JSON text; accept an object too.
std::string parametersText(const Json::Value& record) {
  const Json::Value& p = member(record, "parameters");
  if (p.isString()) return p.asString();
  if (p.isObject()) return jsonToString(p);
  return "";
}

Json::Value parseObject(const std::string& text) {
  bool wellFormed = false;
  Json::Value value = stringToJson(text, &wellFormed);
  return wellFormed && value.isObject() ? value : Json::Value();
}

CameraInfo cameraFromJson(const Json::Value& v) {
  CameraInfo c;
  c.id = getInt(v, "id");
  c.camera_handler_id = getInt(v, "camera_handler_id");
  c.type = getInt(v, "type");
  c.name = getText(v, "name");
  c.username = getText(v, "username");
  c.password = getText(v, "password");
  c.ip_address = getText(v, "ip_address");
  c.http_port = getInt(v, "http_port");
  c.rtsp_port = getInt(v, "rtsp_port");
  c.parameters = parametersText(v);
  c.date_created = getText(v, "date_created");
  c.date_updated = getText(v, "date_updated");
  c.addr_id = getInt(v, "addr_id");
  c.hub_id = getInt(v, "hub_id");
  c.json = jsonToString(v);
  return c;
}

HubInfo hubFromJson(const Json::Value& v, const char* idKey) {
  HubInfo h;
  h.id = getInt(v, idKey, -1);
  h.account_id = getInt(v, "account_id");
  h.type = getInt(v, "type");
  h.name = getText(v, "name");
  h.parameters = parametersText(v);
  h.addr_id = getInt(v, "addr_id");
  h.is_activated = getInt(v, "is_activated");
  return h;
}

ScheduleInfo scheduleFromJson(const Json::Value& v) {
  ScheduleInfo s;
  s.id = getInt(v, "id", -1);
  s.account_id = getInt(v, "account_id");
  s.camera_id = getInt(v, "camera_id");
  s.name = getText(v, "name");
  s.from = getText(v, "from");
  s.to = getText(v, "to");
  s.schedule_mask = static_cast<uint16_t>(getInt(v, "schedule_mask") & 0xFFFF);
  return s;
}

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
  u.has_password = password.isNumeric() && password.asDouble() != 0.0;
  u.is_verify = getInt(v, "is_verify");
  u.date_created = getText(v, "date_created");
  u.date_updated = getText(v, "date_updated");
  return u;
}

// "hhmm" as minutes of the day; -1 unless four digits with hh <= 24, mm < 60.
int minutesOf(const std::string& hhmm) {
  if (hhmm.size() != 4) return -1;
  for (char c : hhmm) {
    if (c < '0' || c > '9') return -1;
  }
  int hours = (hhmm[0] - '0') * 10 + (hhmm[1] - '0');
  int minutes = (hhmm[2] - '0') * 10 + (hhmm[3] - '0');
  if (hours > 24 || minutes >= 60) return -1;
  return hours * 60 + minutes;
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

int recordingTypeOf(const std::string& text) {
  if (text == "s3_remote") return kRecordingS3Remote;
  if (text == "s3_local") return kRecordingS3Local;
  if (text == "b2") return kRecordingB2;
  if (text == "google_drive") return kRecordingGoogleDrive;
  return kRecordingUnknown;
}

// LAN detection names and the kinds they stand for.
int lanKindOf(const std::string& name) {
  if (name == "quillmarsh_camera-mode_3") return kLanDeviceCameraMode3;
  if (name == "quillmarsh_camera-ring") return kLanDeviceCameraRing;
  if (name == "quillmarsh_appletv") return kLanDeviceAppleTv;
  if (name == "quillmarsh_googletv") return kLanDeviceGoogleTv;
  if (name == "quillmarsh_camera") return kLanDevicePcCamera;
  return kLanDeviceUnknown;
}

// A camera's own hotspot address: its detection datagrams describe the
// set-up network, not a camera reachable on this LAN.
const char* const kIgnoredLanAddress = "192.168.43.1";

// Registry ageing: fresh for 7 s after the last datagram, gone after 10 s
// (the pass runs once a second, so 7-8 s and 10-11 s in practice).
constexpr int64_t kLanFreshMs = 7000;
constexpr int64_t kLanRemoveMs = 10000;

}  // namespace

// --- Instance ------------------------------------------------------------------

AccountData* AccountData::getInstance() {
  if (!instance) {
    instance = new AccountData();
    instance->init();
  }
  return instance;
}

void AccountData::resetInstanceForTest() {
  delete instance;
  instance = nullptr;
  getInstance();
  // A fresh session starts from a signed-out security state, as before.
  if (securityHooks().signedOut) securityHooks().signedOut();
}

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
  cocos2d::Director::getInstance()->getScheduler()->unschedule("updateData", this);
}

bool AccountData::init() {
  cocos2d::Director::getInstance()->getScheduler()->schedule(
      [this](float dt) { updateData(dt); }, this, 0.1f, false, "updateData");
  setRecordingType(kRecordingUnknown);
  cocos2d::UserDefault* ud = settings();
  if (ud->getStringForKey("VERSION") != appVersion) ud->setStringForKey("VERSION", appVersion);
  if (ud->getIntegerForKey("VERSIONCODE") != appVersionCode) {
    ud->setIntegerForKey("VERSIONCODE", appVersionCode);
  }
  if (ud->getIntegerForKey("version_0") != appVersionCode) {
    ud->setIntegerForKey("version_2", ud->getIntegerForKey("version_1"));
    ud->setIntegerForKey("version_1", ud->getIntegerForKey("version_0"));
    ud->setIntegerForKey("version_0", appVersionCode);
  }
  return true;
}

// --- Properties ------------------------------------------------------------------

template <typename T, typename F>
T AccountData::readProps(F f) {
  ScopedLock guard(propsLock_);
  return f(props_);
}

template <typename F>
void AccountData::writeProps(F f) {
  ScopedLock guard(propsLock_);
  f(props_);
}

#define ORV_PROP(Type, Getter, Setter, field)                                              \
  Type AccountData::Getter() {                                                             \
    return readProps<Type>([](Properties& p) { return p.field; });                         \
  }                                                                                        \
  void AccountData::Setter(Type value) {                                                   \
    writeProps([&](Properties& p) { p.field = value; });                                   \
  }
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

void AccountData::setLocalDeviceController(CameraController* controller) {
  std::lock_guard<std::recursive_mutex> use(controllerUseLock_);
  writeProps([&](Properties& p) { p.localDeviceController = controller; });
}

void AccountData::clearLocalDeviceController(CameraController* controller) {
  std::lock_guard<std::recursive_mutex> use(controllerUseLock_);
  writeProps([&](Properties& p) {
    if (p.localDeviceController == controller) p.localDeviceController = nullptr;
  });
}

bool AccountData::withLocalDeviceController(const std::function<void(CameraController&)>& fn) {
  std::lock_guard<std::recursive_mutex> use(controllerUseLock_);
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

// --- This PC's own device records ---------------------------------------------

CameraData* AccountData::getCameraData() {
  static CameraData* data = new CameraData();
  return data;
}

HubData* AccountData::getHubData() {
  static HubData* data = new HubData();
  return data;
}

CameraInfo AccountData::getLocalCameraInfo() {
  return readProps<CameraInfo>([](Properties& p) { return p.localCamera; });
}

void AccountData::setLocalCameraInfo(const std::string& cameraJson) {
  Json::Value v = parseObject(cameraJson);
  if (v.isNull()) return;
  CameraInfo c = cameraFromJson(v);
  Json::Value params = parseObject(c.parameters);
  c.is_live = getBool(params, "is_live", getBool(v, "is_live"));
  c.motion_detect = getBool(params, "motion_detect", getBool(v, "motion_detect", true));
  c.sound_detect = getBool(params, "sound_detect", getBool(v, "sound_detect", true));
  writeProps([&](Properties& p) { p.localCamera = std::move(c); });
}

std::string AccountData::getHubInfoJson() {
  return readProps<std::string>([](Properties& p) { return p.localHubJson; });
}

void AccountData::setLocalHubInfo(const std::string& hubJson) {
  writeProps([&](Properties& p) { p.localHubJson = hubJson; });
}

// --- Camera list ---------------------------------------------------------------

void AccountData::setCameraList(const Json::Value& list) {
  if (!list.isArray()) return;
  std::list<CameraInfo> fresh;
  for (const Json::Value& element : list) {
    if (element.isObject()) fresh.push_back(cameraFromJson(element));
  }
  ScopedLock guard(cameraLock_);
  cameras_.swap(fresh);
}

void AccountData::parseCameraListReply(const std::string& reply) {
  setCameraList(member(parseObject(reply), "list"));
}

void AccountData::updateCamera(const Json::Value& camera) {
  if (!camera.isObject()) return;
  CameraInfo c = cameraFromJson(camera);
  ScopedLock guard(cameraLock_);
  for (CameraInfo& existing : cameras_) {
    if (existing.id == c.id) {
      existing = std::move(c);
      return;
    }
  }
  cameras_.push_back(std::move(c));
}

void AccountData::removeCamera(int id) {
  ScopedLock guard(cameraLock_);
  for (auto it = cameras_.begin(); it != cameras_.end(); ++it) {
    if (it->id == id) {
      cameras_.erase(it);
      return;
    }
  }
}

std::list<CameraInfo> AccountData::getCameraList() {
  ScopedLock guard(cameraLock_);
  return cameras_;
}

CameraInfo AccountData::getCameraInfoById(int id) {
  ScopedLock guard(cameraLock_);
  for (const CameraInfo& c : cameras_) {
    if (c.id == id) return c;
  }
  return CameraInfo();
}

CameraInfo AccountData::getCameraInfoBySerial(const std::string& serial) {
  std::list<CameraInfo> cameras = getCameraList();
  for (const CameraInfo& c : cameras) {
    Json::Value params = parseObject(c.parameters);
    const Json::Value& s = member(params, "serial_number");
    if (s.isString() && s.asString() == serial) return c;
  }
  return CameraInfo();
}

bool AccountData::isCameraAddrIdUnused(int addrId) {
  ScopedLock guard(cameraLock_);
  for (const CameraInfo& c : cameras_) {
    if (c.addr_id == addrId) return false;
  }
  return true;
}

bool AccountData::isCameraRecordingOn(int cameraId) {
  CameraInfo own = getLocalCameraInfo();
  if (own.id != 0 && own.id == cameraId) {
    int type = getInt(parseObject(own.parameters), "recording_type");
    cocos2d::log("recording_type:%d", type);
    cocos2d::log("iCameraId:%d recording_type %d", cameraId, type == 1 ? 1 : 0);
    return type == 1;
  }
  std::string parameters;
  {
    ScopedLock guard(cameraLock_);
    bool found = false;
    for (const CameraInfo& c : cameras_) {
      if (c.id == cameraId) {
        parameters = c.parameters;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return getInt(parseObject(parameters), "recording_type") == 1;
}

void AccountData::removeCameraSnapshot(int a, int b) {
  std::string path = cameraSnapshotPath(a, b);
  if (!path.empty()) cocos2d::FileUtils::getInstance()->removeFile(path);
}

std::string AccountData::cameraSnapshotPath(int cameraId, int addrId) {
  const std::string& account = accountIdText;
  if (account.empty() || account.find_first_not_of("0123456789") != std::string::npos) return "";
  std::string base = writablePath.empty() ? cocos2d::FileUtils::getInstance()->getWritablePath()
                                          : writablePath;
  // The "_" between the numbers keeps (1, 23) and (12, 3) apart.
  return base + account + "_pub_" + std::to_string(cameraId) + "_" + std::to_string(addrId) + ".png";
}

// --- Hub list ---------------------------------------------------------------------

void AccountData::setHubList(const Json::Value& list) {
  if (!list.isArray()) return;
  std::list<HubInfo> fresh;
  for (const Json::Value& element : list) {
    if (element.isObject()) fresh.push_back(hubFromJson(element, "id"));
  }
  ScopedLock guard(hubLock_);
  hubs_.swap(fresh);
}

void AccountData::parseHubListReply(const std::string& reply) {
  setHubList(member(parseObject(reply), "list"));
}

void AccountData::updateHub(const Json::Value& hub) {
  if (!hub.isObject()) return;
  HubInfo h = hubFromJson(hub, "hubId");
  ScopedLock guard(hubLock_);
  for (HubInfo& existing : hubs_) {
    if (existing.id == h.id) {
      existing = std::move(h);
      return;
    }
  }
  hubs_.push_back(std::move(h));
}

void AccountData::removeHub(int id) {
  ScopedLock guard(hubLock_);
  for (auto it = hubs_.begin(); it != hubs_.end(); ++it) {
    if (it->id == id) {
      hubs_.erase(it);
      return;
    }
  }
}

std::list<HubInfo> AccountData::getHubList() {
  ScopedLock guard(hubLock_);
  return hubs_;
}

HubInfo AccountData::getHubInfoById(int id) {
  ScopedLock guard(hubLock_);
  for (const HubInfo& h : hubs_) {
    if (h.id == id) return h;
  }
  return HubInfo();
}

// --- Schedules ------------------------------------------------------------------------

void AccountData::setScheduleList(const std::string& reply) {
  Json::Value v = parseObject(reply);
  const Json::Value& data = member(v, "data");
  if (!jsonfields::isStatusOk(v) || !data.isArray()) return;
  std::list<ScheduleInfo> fresh;
  for (const Json::Value& element : data) {
    if (element.isObject()) fresh.push_back(scheduleFromJson(element));
  }
  ScopedLock guard(scheduleLock_);
  schedules_.swap(fresh);
}

void AccountData::updateSchedule(const Json::Value& schedule) {
  if (!jsonfields::has(schedule, "schedule_mask")) return;
  ScheduleInfo s = scheduleFromJson(schedule);
  if (s.camera_id == 0) s.camera_id = getInt(schedule, "cameraId");
  ScopedLock guard(scheduleLock_);
  for (ScheduleInfo& existing : schedules_) {
    if (existing.id == s.id) {
      existing = std::move(s);
      return;
    }
  }
  schedules_.push_back(std::move(s));
}

void AccountData::removeSchedule(int id) {
  ScopedLock guard(scheduleLock_);
  for (auto it = schedules_.begin(); it != schedules_.end(); ++it) {
    if (it->id == id) {
      schedules_.erase(it);
      return;
    }
  }
}

std::list<ScheduleInfo> AccountData::getScheduleList() {
  ScopedLock guard(scheduleLock_);
  return schedules_;
}

ScheduleInfo AccountData::getScheduleById(int id) {
  ScopedLock guard(scheduleLock_);
  for (const ScheduleInfo& s : schedules_) {
    if (s.id == id) return s;
  }
  return ScheduleInfo();
}

bool AccountData::hasScheduleForCamera(int cameraId) {
  ScopedLock guard(scheduleLock_);
  for (const ScheduleInfo& s : schedules_) {
    if (s.camera_id == cameraId) return true;
  }
  return false;
}

bool AccountData::isCameraInSchedule(int cameraId) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  int weekday = local.tm_wday == 0 ? 7 : local.tm_wday;  // Monday = 1
  return isCameraInScheduleAt(cameraId, weekday, local.tm_hour * 60 + local.tm_min);
}

bool AccountData::isCameraInScheduleAt(int cameraId, int weekday, int minuteOfDay) {
  ScopedLock guard(scheduleLock_);
  bool result = true;  // no schedule: always recording
  for (const ScheduleInfo& s : schedules_) {
    if (s.camera_id != cameraId) continue;
    result = false;
    if (!testMaskBit(s.schedule_mask, weekday)) continue;
    // Schedules come from the server; a malformed time never matches.
    int from = minutesOf(s.from);
    int to = minutesOf(s.to);
    if (from < 0 || to < 0) continue;
    if (from <= minuteOfDay && minuteOfDay <= to) return true;
  }
  return result;
}

// --- Regions --------------------------------------------------------------------------

void AccountData::setStorageRegions(const Json::Value& regions) {
  if (!regions.isArray()) return;
  std::vector<SelectOption> fresh;
  for (const Json::Value& element : regions) {
    fresh.push_back(SelectOption{getText(element, "region"), getText(element, "name")});
  }
  ScopedLock guard(regionLock_);
  regions_.swap(fresh);
}

std::vector<SelectOption> AccountData::getStorageRegions() {
  ScopedLock guard(regionLock_);
  return regions_;
}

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
  cocos2d::log(">>>>%ld,%ld,%ld---%ld,%ld,%ld", vb.part[0], vb.part[1], vb.part[2], va.part[0],
               va.part[1], va.part[2]);
  for (int i = 0; i < 3; ++i) {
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
  SecretSettings::save(SecretSettings::securityCodeKey(getAccountId(), userId), code);
}

std::string AccountData::getUserAuthKey(int userId) {
  return SecretSettings::load(SecretSettings::securityCodeKey(getAccountId(), userId));
}

// --- Delayed calls ----------------------------------------------------------------------

bool AccountData::addDelayedCall(const std::string& name, std::function<void()> callback,
                                 float seconds) {
  if (!callback) return false;
  ScopedLock guard(delayedLock_);
  delayedCalls_.push_back(DelayedCall{name, std::move(callback), seconds});
  return true;
}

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
      if (it->seconds < 0) {
        auto next = std::next(it);
        due.splice(due.end(), delayedCalls_, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  for (DelayedCall& call : due) call.callback();
}

void AccountData::logout() {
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
  Json::Value v = parseObject(reply);
  if (v.isNull()) return;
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
    if (type != kRecordingUnknown) setRecordingType(type);
  }

  const Json::Value& user = member(v, "userInfo");
  if (user.isObject()) {
    setAuthKey(getText(user, "auth_key"));
    setToken(token);
    setUserInfo(userFromJson(user));
  }

  // A panel state that does not read as two integers tells nothing: taken
  // as (0, 0) it would pass for a change and dismiss a sounding siren.
  Json::Value panel = parseObject(getText(member(v, "panel"), "status"));
  const Json::Value& armLevel = member(panel, "arm_level");
  const Json::Value& armStatus = member(panel, "arm_status");
  if (securityHooks().panelState && armLevel.isInt() && armStatus.isInt()) {
    securityHooks().panelState(armLevel.asInt(), armStatus.asInt());
  }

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
    if (modeInfo.isMember("cameraList")) setCameraList(modeInfo["cameraList"]);
    if (modeInfo.isMember("hubList")) setHubList(modeInfo["hubList"]);
  }
  sendLoginFollowUps(modeBefore);
}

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
  s3Requested_ = asked;
}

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
    ask = !s3Requested_;
    s3Requested_ = true;
  }
  if (!ask) return;
  Json::Value body;
  body["cameraId"] = getLocalCameraInfo().id;
  link->sendFrame(FRAME_CMD_IAM_GET_KEY, 0, jsonToString(body), kModeAes, kServerAddrId);
}

// --- LAN devices --------------------------------------------------------------------------------

int64_t AccountData::nowMs() {
  if (clock_) return clock_();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void AccountData::setClockForTest(std::function<int64_t()> nowMs) { clock_ = std::move(nowMs); }

void AccountData::parseLanDatagram(uint8_t cmd, uint8_t type, const std::string& payload,
                                   const std::string& address) {
  if (!lanPairingMode_.load() && cmd != 2) return;
  if (payload.empty()) return;
  GatewayLinkPort* link = GatewayLinkPort::get();
  if (address == link->getLocalIp()) return;
  Json::Value v = parseObject(payload);
  if (v.isNull()) return;

  if (cmd == 2) {
    if (type != 3 || address == kIgnoredLanAddress) return;
    LanDeviceInfo info;
    info.address = address;
    info.publickey = getText(v, "publickey");
    info.association = getBool(v, "association") ? 1 : 0;
    info.serial_number = getText(v, "serial_number");
    info.kind = lanKindOf(getText(v, "name"));
    if (info.kind == kLanDeviceUnknown) return;
    addOrRefreshLanDevice(std::move(info));
    return;
  }
  if (type != 2 || !jsonfields::isStatusOk(v)) return;
  if (cmd == 1) {
    {
      ScopedLock guard(pairingLock_);
      if (lanPairingState_ != 1) return;
      lanPairingState_ = 2;
    }
    for (int i = 0; i < 3; ++i) link->sendLanMessage(1, 2, LanDatagram::kModePlain, "{}", address);
    return;
  }
  if (cmd == 4) link->sendLanMessage(4, 2, LanDatagram::kModePlain, "{}", address);
}

void AccountData::addOrRefreshLanDevice(LanDeviceInfo info) {
  info.last_seen = nowMs();
  info.fresh = true;
  ScopedLock guard(lanLock_);
  for (LanDeviceInfo& entry : lanDevices_) {
    bool same = info.serial_number.empty() ? entry.address == info.address
                                           : entry.serial_number == info.serial_number;
    if (!same) continue;
    // A device whose address changed (DHCP) must be reached at the new one.
    entry = std::move(info);
    return;
  }
  lanDevices_.push_back(std::move(info));
}

void AccountData::runLanAgeing() {
  int64_t now = nowMs();
  ScopedLock guard(lanLock_);
  for (auto it = lanDevices_.begin(); it != lanDevices_.end();) {
    int64_t d = now - it->last_seen;
    bool old = d < 0;
    if (it->fresh) {
      if (old || d > kLanFreshMs) it->fresh = false;
      ++it;
    } else if (old || d > kLanRemoveMs) {
      it = lanDevices_.erase(it);
    } else {
      ++it;
    }
  }
}

LanDeviceInfo AccountData::getLanDeviceByAddress(const std::string& address) {
  ScopedLock guard(lanLock_);
  for (const LanDeviceInfo& entry : lanDevices_) {
    if (entry.address == address) return entry;
  }
  return LanDeviceInfo();
}

LanDeviceInfo AccountData::getLanDeviceBySerial(const std::string& serial) {
  ScopedLock guard(lanLock_);
  for (const LanDeviceInfo& entry : lanDevices_) {
    if (entry.serial_number == serial) return entry;
  }
  return LanDeviceInfo();
}

std::list<LanDeviceInfo> AccountData::getLanDeviceList() {
  ScopedLock guard(lanLock_);
  return lanDevices_;
}

void AccountData::setLanPairingMode(bool on) { lanPairingMode_.store(on); }

int AccountData::getLanPairingState() {
  ScopedLock guard(pairingLock_);
  return lanPairingState_;
}

void AccountData::setLanPairingState(int state) {
  ScopedLock guard(pairingLock_);
  lanPairingState_ = state;
}

// --- Detection picture ---------------------------------------------------------------------------

bool AccountData::setSnapshotData(const unsigned char* bytes, size_t length, uint32_t width,
                                  uint32_t height) {
  // Readers size their copies from the dimensions: they must agree.
  uint64_t expected = static_cast<uint64_t>(width) * height * 4;
  if (expected != length || (length > 0 && !bytes)) {
    cocos2d::log("snapshot refused: %zu bytes for %ux%u", length, width, height);
    return false;
  }
  ScopedLock guard(pictureLock_);
  picture_.assign(reinterpret_cast<const char*>(bytes), length);
  pictureWidth_ = width;
  pictureHeight_ = height;
  return true;
}

std::string AccountData::getSnapshotData(uint32_t& width, uint32_t& height) {
  ScopedLock guard(pictureLock_);
  width = pictureWidth_;
  height = pictureHeight_;
  return picture_;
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

ORV_S3(getS3AccessKeyId, setS3AccessKeyId, accessKeyId)
ORV_S3(getS3Bucket, setS3Bucket, bucket)
ORV_S3(getS3Region, setS3Region, region)
ORV_S3(getS3UserName, setS3UserName, userName)
ORV_S3(getS3SecretAccessKey, setS3SecretAccessKey, secretAccessKey)

#undef ORV_S3
