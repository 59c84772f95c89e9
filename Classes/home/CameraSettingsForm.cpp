#include "home/CameraSettingsForm.h"

#include <algorithm>

#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"

namespace {

Json::Value parametersOf(const CameraInfo& camera) {
  Json::Value p = stringToJson(camera.parameters);
  return p.isObject() ? p : Json::Value(Json::objectValue);
}

int clamped(const Json::Value& p, const char* key, int last) {
  return std::clamp(jsonfields::getInt(p, key), 0, last);
}

}  // namespace

bool CameraSettingsForm::hasVideoSizeList(const CameraInfo& camera) {
  return camera.type == 1 && jsonfields::has(parametersOf(camera), "cameraVideoSizes");
}

CameraSettingsForm CameraSettingsForm::fromCamera(const CameraInfo& camera) {
  Json::Value p = parametersOf(camera);
  CameraSettingsForm f;
  f.name = camera.name;
  f.ip = camera.ip_address;
  f.hasVideoSizes = hasVideoSizeList(camera);
  f.live = jsonfields::getInt(p, "is_live") != 0;
  f.audio = jsonfields::getBool(p, "has_audio");
  f.flip = jsonfields::getBool(p, "IsOvertrunCamera");
  // A camera that never reported detection has it on.
  f.motionDetect = !jsonfields::has(p, "motion_detect") || jsonfields::getInt(p, "motion_detect", 1) != 0;
  f.soundDetect = !jsonfields::has(p, "sound_detect") || jsonfields::getInt(p, "sound_detect", 1) != 0;
  f.motionSensitivity = clamped(p, "motion_sensitivity", 10);
  f.soundSensitivity = clamped(p, "sound_sensitivity", 10);
  f.hasTorchRow = !f.hasVideoSizes && jsonfields::getInt(p, "use_back_camera") == 1 &&
                  jsonfields::getBool(p, "flash_light");
  f.torchMode = clamped(p, "torch_mode", 1);
  f.alarmMode = clamped(p, "alarm_mode", 4);
  f.sensorType = clamped(p, "sensor_type", 2);
  f.bandwidth = clamped(p, "video_bandwidth", 1);
  f.level = clamped(p, "video_level", 2);
  if (f.hasVideoSizes) {
    f.shownNtscKey = jsonfields::getInt(p, "ntsc_pal") == 1 ? kPal : kNtsc;
    f.ntscKey = f.shownNtscKey;
    if (jsonfields::getBool(p, "e2ee_storage")) f.storageChoice = kEncryptedStorage;
    if (jsonfields::getInt(p, "video_save_local") == 1) f.storageChoice = kLocalStorage;
  }
  if (jsonfields::getInt(p, "video_save_local") == 1)
    f.recordingTypeKey = jsonfields::getInt(p, "recording_type") == 1 ? "1" : "0";
  return f;
}

Json::Value CameraSettingsForm::body(const CameraInfo& camera, const std::string& macAddress,
                                     bool* rebootNeeded) const {
  Json::Value p = parametersOf(camera);
  p["is_live"] = live ? 1 : 0;
  p["has_audio"] = audio ? 1 : 0;
  // Nothing chosen in the storage row: the stored target stays as it is.
  if (storageChoice != kNoStorage) {
    p["video_save_local"] = storageChoice == kLocalStorage ? 1 : 0;
    p["e2ee_storage"] = storageChoice == kEncryptedStorage;
  }
  p["torch_mode"] = hasTorchRow ? torchMode : 0;
  p["motion_sensitivity"] = motionSensitivity;
  p["sound_sensitivity"] = soundSensitivity;
  p["motion_detect"] = motionDetect ? 1 : 0;
  p["sound_detect"] = soundDetect ? 1 : 0;
  // Compared with what the row showed, not the stored value: a camera that
  // never stored "ntsc_pal" is not rebooted by every save.
  bool ntscChanged = !ntscKey.empty() && ntscKey != shownNtscKey && (ntscKey == kPal || ntscKey == kNtsc);
  if (ntscChanged) p["ntsc_pal"] = ntscKey == kPal ? 1 : 2;
  if (rebootNeeded) *rebootNeeded = ntscChanged;
  p["alarm_mode"] = alarmMode;
  p["recording"] = 2;
  p["sensor_type"] = sensorType;
  p["IsOvertrunCamera"] = flip;
  p["video_bandwidth"] = bandwidth;
  if (bandwidth == 0) p["video_level"] = level;
  if (!recordingTypeKey.empty()) p["recording_type"] = recordingTypeKey == "1" ? 1 : 0;

  Json::Value b(Json::objectValue);
  b["cameraId"] = static_cast<Json::UInt>(std::max(camera.id, 0));
  b["name"] = name;
  b["username"] = camera.username;
  b["password"] = camera.password;
  // A camera without a hub keeps the server's own marker for that.
  if (camera.hub_id >= 0) b["hub_id"] = static_cast<Json::UInt>(camera.hub_id);
  else b["hub_id"] = camera.hub_id;
  b["mac_address"] = macAddress;
  b["ip_address"] = camera.ip_address;
  b["http_port"] = 0;
  b["rtsp_port"] = camera.rtsp_port;
  b["type"] = 1;
  b["parameters"] = jsonToString(p);
  return b;
}
