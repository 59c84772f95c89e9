/*
 * Turns a camera record into the values its settings rows show, and those values back into the
 * edit a save sends. fromCamera parses the record's parameters text, clamps stored indexes into
 * their rows' choices and picks the set of video keys before it reads the manual video values.
 * body parses the same text again and writes the form over it, so a key it does not set travels
 * through unchanged. Between the two, chooseResolution changes size, bitrate and frame rate
 * together. Both directions take the video keys from namesOf, which keeps them on the same ones.
 */
#include "home/CameraSettingsForm.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/base/BitrateChoices.h"
#include "core/base/JsonFields.h"
#include "core/base/JsonText.h"
#include "core/base/TextOps.h"

namespace {

// Text that does not parse to an object counts as an empty one, so body can still set its keys.
// The result is a separate value; changing it leaves the record alone.
Json::Value parametersOf(const CameraInfo& camera) {
  Json::Value p = stringToJson(camera.parameters);
  return p.isObject() ? p : Json::Value(Json::objectValue);
}

// `last` is inclusive: with 10, a stored 12 becomes 10 and a stored -3 becomes 0. It must not be
// negative, because std::clamp needs its bounds in order.
int clamped(const Json::Value& p, const char* key, int last) {
  return std::clamp(jsonfields::getInt(p, key), 0, last);
}

// The stored keys of each kind of camera's manual video settings.
struct VideoKeyNames {
  const char* size;
  const char* index;
  const char* bitrate;
  const char* frameRate;
  const char* list;
};

VideoKeyNames namesOf(CameraSettingsForm::VideoKeys keys) {
  switch (keys) {
    case CameraSettingsForm::VideoKeys::kCamera:
      return {"video_size", "video_quality", "video_bitrate", "video_framerate", "cameraVideoSizes"};
    case CameraSettingsForm::VideoKeys::kBack:
      return {"back_video_size", "back_video_index", "back_video_bitrate", "back_video_framerate", "backVideoSizes"};
    case CameraSettingsForm::VideoKeys::kFront: break;
  }
  return {"front_video_size", "front_video_index", "front_video_bitrate", "front_video_framerate", "frontVideoSizes"};
}

int bitrateChoices(const std::string& size) { return static_cast<int>(getBitrateNames(size).size()); }

// The manual rows as stored; indexes outside their choices are brought
// into them, and list elements that are no text are not offered.
void readManualVideo(const Json::Value& p, CameraSettingsForm* f) {
  VideoKeyNames names = namesOf(f->videoKeys);
  const Json::Value& list = jsonfields::member(p, names.list);
  if (list.isArray()) {
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      // The index from the stored list is kept, gaps included, because that index is what the
      // record stores for the chosen size.
      if (list[i].isString()) f->videoSizes.push_back({static_cast<int>(i), list[i].asString()});
    }
  }
  f->videoSize = jsonfields::getText(p, names.size);
  int choices = bitrateChoices(f->videoSize);
  // Without choices the upper bound would be -1, below the lower one, so the clamp is skipped.
  f->bitrate = choices > 0 ? clamped(p, names.bitrate, choices - 1) : 0;
  f->frameRate = clamped(p, names.frameRate, CameraSettingsForm::kLastFrameRate);
  // resolution stays -1 here, and body then leaves the stored size and index untouched.
  if (f->videoSizes.empty()) return;
  // Clamped against the whole stored list, which may hold elements that are not offered. If the
  // stored index is 1 and that element is no text, the loop finds no match and the first offered
  // size stays chosen.
  int stored = clamped(p, names.index, static_cast<int>(list.size()) - 1);
  f->resolution = f->videoSizes.front().index;
  for (const CameraSettingsForm::SizeChoice& c : f->videoSizes) {
    if (c.index == stored) f->resolution = stored;
  }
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
  // The torch row needs a camera without a size list that uses its back camera and reports a flash
  // light.
  f.hasTorchRow = !f.hasVideoSizes && jsonfields::getInt(p, "use_back_camera") == 1 &&
                  jsonfields::getBool(p, "flash_light");
  f.torchMode = clamped(p, "torch_mode", 1);
  f.alarmMode = clamped(p, "alarm_mode", 4);
  f.sensorType = clamped(p, "sensor_type", 2);
  f.bandwidth = clamped(p, "video_bandwidth", 1);
  f.level = clamped(p, "video_level", 2);
  if (f.hasVideoSizes) {
    // Any stored value other than 1 shows as NTSC. The shown key is kept beside the chosen one so
    // that body can tell a real change.
    f.shownNtscKey = jsonfields::getInt(p, "ntsc_pal") == 1 ? kPal : kNtsc;
    f.ntscKey = f.shownNtscKey;
    if (jsonfields::getBool(p, "e2ee_storage")) f.storageChoice = kEncryptedStorage;
    // Comes second on purpose of precedence: a record with both flags set shows local storage.
    if (jsonfields::getInt(p, "video_save_local") == 1) f.storageChoice = kLocalStorage;
  }
  if (jsonfields::getInt(p, "video_save_local") == 1)
    f.recordingTypeKey = jsonfields::getInt(p, "recording_type") == 1 ? "1" : "0";
  if (f.hasVideoSizes) f.videoKeys = VideoKeys::kCamera;
  else f.videoKeys = jsonfields::getInt(p, "use_back_camera") == 1 ? VideoKeys::kBack : VideoKeys::kFront;
  // Needs videoKeys, so it runs after the kind of camera has been decided.
  readManualVideo(p, &f);
  return f;
}

// Searches by stored index, since positions differ once an element was left out. The pointer leads
// into videoSizes and is valid only while that list is unchanged.
const CameraSettingsForm::SizeChoice* CameraSettingsForm::chosenSize() const {
  for (const SizeChoice& c : videoSizes) {
    if (c.index == resolution) return &c;
  }
  return nullptr;
}

void CameraSettingsForm::chooseResolution(int index) {
  resolution = index;
  const SizeChoice* chosen = chosenSize();
  if (!chosen) {
    // An index that is not offered clears the choice but leaves size, bitrate and frame rate as
    // they were.
    resolution = -1;
    return;
  }
  videoSize = chosen->text;
  bitrate = 1;
  frameRate = 9;
  std::vector<std::string> sides = splitString(videoSize, ":");
  // "1280:720" keeps bitrate index 1, while "640:480" gets index 3. A size with fewer bitrates is
  // covered by the clamp in body.
  if (sides.size() == 2 && std::strtol(sides[1].c_str(), nullptr, 10) < 720) bitrate = 3;
}

int CameraSettingsForm::monthlyGigabytes(const std::string& size, int bitrateIndex) {
  std::vector<int> values = getBitrateValues(size);
  if (values.empty()) return -1;
  bool inside = bitrateIndex >= 0 && bitrateIndex < static_cast<int>(values.size());
  // 64 bits are needed: from 6629 kbits on, the product with 324000 no longer fits a 32-bit int.
  // 2048 kbits gives 663552000 / 1048576, which is 632 once the fraction is dropped.
  int64_t kbits = values[inside ? static_cast<size_t>(bitrateIndex) : 0];
  return static_cast<int>(kbits * 3600 * 90 / 1048576);
}

Json::Value CameraSettingsForm::body(const CameraInfo& camera, const std::string& macAddress,
                                     bool* rebootNeeded) const {
  Json::Value p = parametersOf(camera);
  p["is_live"] = live ? 1 : 0;
  p["has_audio"] = audio ? 1 : 0;
  // Nothing chosen in the storage row: the stored target stays as it is.
  if (storageChoice != kNoStorage) {
    // Both flags are written together, so choosing one target also switches the other off.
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
  // Null is allowed, for callers that want only the body, such as the comparison in sendEdit.
  if (rebootNeeded) *rebootNeeded = ntscChanged;
  p["alarm_mode"] = alarmMode;
  p["recording"] = 2;
  p["sensor_type"] = sensorType;
  p["IsOvertrunCamera"] = flip;
  p["video_bandwidth"] = bandwidth;
  // Sent only in Auto; a save in Manual leaves the stored level for a later return to Auto.
  if (bandwidth == 0) p["video_level"] = level;
  if (bandwidth == 1) {
    // A value no row offers (no resolution listed, no bitrates for the
    // size) stays as stored.
    VideoKeyNames names = namesOf(videoKeys);
    if (const SizeChoice* chosen = chosenSize()) {
      p[names.size] = chosen->text;
      p[names.index] = chosen->index;
    }
    // The upper bound follows the current size: index 3 on a size with two bitrates is sent as 1.
    if (bitrateChoices(videoSize) > 0) p[names.bitrate] = std::clamp(bitrate, 0, bitrateChoices(videoSize) - 1);
    p[names.frameRate] = std::clamp(frameRate, 0, kLastFrameRate);
  }
  if (!recordingTypeKey.empty()) p["recording_type"] = recordingTypeKey == "1" ? 1 : 0;

  Json::Value b(Json::objectValue);
  // A negative id becomes 0; cast directly, it would wrap to a huge unsigned number.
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
  // The parameters travel as JSON text inside the JSON body, the same form the record holds, so
  // afterSave can copy them straight into camera_.
  b["parameters"] = jsonToString(p);
  return b;
}
