/*
 * Turns server JSON into plain records and answers look-ups from lists held in memory, each under
 * its own lock. A full list is parsed before the lock is taken and then swapped in; a single
 * update replaces the record with the same id or is appended. Getters return copies, with a
 * default record for "not found". This device's own camera and hub are kept apart from the lists,
 * behind readProps and writeProps, and isCameraRecordingOn asks that own camera record first.
 */
#include "core/session/AccountData.h"

#include <ctime>
#include <utility>

#include "cocos2d.h"
#include "core/base/DayMask.h"
#include "core/base/GlobalValues.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/ScopedLock.h"
#include "core/session/CameraData.h"
#include "core/session/HubData.h"

using jsonfields::getBool;
using jsonfields::getInt;
using jsonfields::getText;
using jsonfields::member;

// The account's records: cameras, hubs, schedules and storage regions as the
// server lists them, with the look-ups the screens and the device host make.

namespace {

// A camera's "parameters" is a JSON text; accept an object too.
std::string parametersText(const Json::Value& record) {
  // A value of another type, or none, gives an empty text.
  const Json::Value& p = member(record, "parameters");
  if (p.isString()) return p.asString();
  if (p.isObject()) return jsonToString(p);
  return "";
}

// Leaves is_live, motion_detect and sound_detect at their defaults; only setLocalCameraInfo fills
// them. The whole record is also kept as text in json, so fields not copied here stay available.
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

// idKey is the caller's choice because hub lists name the id "id" and single updates "hubId". A
// missing id becomes -1.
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
  // Keeps the low 16 bits: 0x1003E becomes 0x003E.
  s.schedule_mask = static_cast<uint16_t>(getInt(v, "schedule_mask") & 0xFFFF);
  return s;
}

// "hhmm" as minutes of the day; -1 unless four digits with hh <= 24, mm < 60.
int minutesOf(const std::string& hhmm) {
  if (hhmm.size() != 4) return -1;
  for (char c : hhmm) {
    if (c < '0' || c > '9') return -1;
  }
  // "0830" gives 8 * 60 + 30 = 510. "2400" gives 1440, one past the last minute of the day (1439),
  // so a schedule can run to midnight.
  int hours = (hhmm[0] - '0') * 10 + (hhmm[1] - '0');
  int minutes = (hhmm[2] - '0') * 10 + (hhmm[3] - '0');
  if (hours > 24 || minutes >= 60) return -1;
  return hours * 60 + minutes;
}

}  // namespace

// The static is built once, even when several threads ask first at the same moment, and is never
// deleted; callers must not delete it either.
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

// CameraData::publish ends here. A text that parses to null leaves the previous record in place.
void AccountData::setLocalCameraInfo(const std::string& cameraJson) {
  Json::Value v = stringToJsonObject(cameraJson);
  if (v.isNull()) return;
  CameraInfo c = cameraFromJson(v);
  Json::Value params = stringToJsonObject(c.parameters);
  // Each flag is looked up in the parameters first, then in the record itself, then falls back to
  // a default: off for live, on for both detectors. With no motion_detect in the parameters but
  // false in the record, the result is false.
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
  // Anything but an array leaves the old list standing, while an empty array clears it.
  if (!list.isArray()) return;
  std::list<CameraInfo> fresh;
  for (const Json::Value& element : list) {
    if (element.isObject()) fresh.push_back(cameraFromJson(element));
  }
  ScopedLock guard(cameraLock_);
  // After the swap fresh holds the old records. It was declared before the guard, so they are
  // freed after the lock is released.
  cameras_.swap(fresh);
}

void AccountData::parseCameraListReply(const std::string& reply) {
  // The parsed reply is a temporary that lives until setCameraList returns, so the reference taken
  // from it stays valid during the call.
  setCameraList(member(stringToJsonObject(reply), "list"));
}

void AccountData::updateCamera(const Json::Value& camera) {
  if (!camera.isObject()) return;
  CameraInfo c = cameraFromJson(camera);
  ScopedLock guard(cameraLock_);
  for (CameraInfo& existing : cameras_) {
    if (existing.id == c.id) {
      // The whole record is replaced, not merged: a field missing from the update falls back to
      // its default. The entry keeps its place in the list.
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
      // Leaves at once, because erase has made the iterator invalid. An unknown id changes
      // nothing.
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
  // The serial number sits inside the parameters text, so each camera needs a JSON parse. Working
  // on a copy keeps the lock free meanwhile.
  std::list<CameraInfo> cameras = getCameraList();
  for (const CameraInfo& c : cameras) {
    Json::Value params = stringToJsonObject(c.parameters);
    const Json::Value& s = member(params, "serial_number");
    // Only a serial stored as a string can match; a number is passed over.
    if (s.isString() && s.asString() == serial) return c;
  }
  return CameraInfo();
}

// Looks at the camera list only; ids used by hubs are not considered.
bool AccountData::isCameraAddrIdUnused(int addrId) {
  ScopedLock guard(cameraLock_);
  for (const CameraInfo& c : cameras_) {
    if (c.addr_id == addrId) return false;
  }
  return true;
}

bool AccountData::isCameraRecordingOn(int cameraId) {
  CameraInfo own = getLocalCameraInfo();
  // The own record answers for this device's camera, whatever the list says of it. Id 0 means
  // there is no own camera yet, so a query for 0 goes on to the list.
  if (own.id != 0 && own.id == cameraId) {
    int type = getInt(stringToJsonObject(own.parameters), "recording_type");
    cocos2d::log("recording_type:%d", type);
    cocos2d::log("iCameraId:%d recording_type %d", cameraId, type == 1 ? 1 : 0);
    return type == 1;
  }
  // Only the text is copied under the lock; the parse follows after its release. A camera not in
  // the list counts as not recording.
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
  return getInt(stringToJsonObject(parameters), "recording_type") == 1;
}

void AccountData::removeCameraSnapshot(int a, int b) {
  std::string path = cameraSnapshotPath(a, b);
  // An empty path means there is no usable account id, so there is nothing to remove.
  if (!path.empty()) cocos2d::FileUtils::getInstance()->removeFile(path);
}

std::string AccountData::cameraSnapshotPath(int cameraId, int addrId) {
  const std::string& account = accountIdText;
  // The account id becomes part of a file name: with digits only, no path separator can get in.
  if (account.empty() || account.find_first_not_of("0123456789") != std::string::npos) return "";
  // The name is appended directly, so writablePath must end with a separator. Account 42, camera 7
  // and address id 3 give "42_pub_7_3.png" below it.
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
  // Taken only after parsing, so readers wait for no more than the swap.
  ScopedLock guard(hubLock_);
  hubs_.swap(fresh);
}

void AccountData::parseHubListReply(const std::string& reply) {
  setHubList(member(stringToJsonObject(reply), "list"));
}

void AccountData::updateHub(const Json::Value& hub) {
  if (!hub.isObject()) return;
  // Read under "id", a single update would get -1 and miss the entry it is meant to replace.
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
  Json::Value v = stringToJsonObject(reply);
  // data refers into v, so v has to outlive the loop below.
  const Json::Value& data = member(v, "data");
  // A failed reply keeps the schedules already known.
  if (!jsonfields::isStatusOk(v) || !data.isArray()) return;
  std::list<ScheduleInfo> fresh;
  for (const Json::Value& element : data) {
    if (element.isObject()) fresh.push_back(scheduleFromJson(element));
  }
  ScopedLock guard(scheduleLock_);
  schedules_.swap(fresh);
}

void AccountData::updateSchedule(const Json::Value& schedule) {
  // Without this test a record lacking the mask would replace a good schedule by one with mask 0.
  if (!jsonfields::has(schedule, "schedule_mask")) return;
  ScheduleInfo s = scheduleFromJson(schedule);
  // Some records name the camera "cameraId"; 0 here means "camera_id" was missing or zero.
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
  // The _r form writes to the caller's struct rather than a buffer shared between threads.
  localtime_r(&now, &local);
  // tm_wday counts from Sunday = 0, so only Sunday needs moving, to 7.
  int weekday = local.tm_wday == 0 ? 7 : local.tm_wday;  // Monday = 1
  return isCameraInScheduleAt(cameraId, weekday, local.tm_hour * 60 + local.tm_min);
}

bool AccountData::isCameraInScheduleAt(int cameraId, int weekday, int minuteOfDay) {
  ScopedLock guard(scheduleLock_);
  bool result = true;  // no schedule: always recording
  for (const ScheduleInfo& s : schedules_) {
    if (s.camera_id != cameraId) continue;
    // One schedule for the camera is enough to turn the default to false, even if it is for
    // another day or has a malformed time. From then on only a matching window gives true.
    result = false;
    if (!testMaskBit(s.schedule_mask, weekday)) continue;
    // Schedules come from the server; a malformed time never matches.
    int from = minutesOf(s.from);
    int to = minutesOf(s.to);
    if (from < 0 || to < 0) continue;
    // Both ends belong to the window: "0830" to "1700" is 510 to 1020 and matches at 510 and at
    // 1020.
    if (from <= minuteOfDay && minuteOfDay <= to) return true;
  }
  return result;
}

// --- Regions --------------------------------------------------------------------------

void AccountData::setStorageRegions(const Json::Value& regions) {
  // As with the other lists, a wrong type keeps the regions already held.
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
