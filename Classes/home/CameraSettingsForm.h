// What the settings rows of one of the service's own cameras show, read from
// its record, and the camera edit a save sends. A save changes only what the
// rows hold: a stored value no row offers (no storage chosen, no PAL/NTSC
// change, no recording type) passes through as stored, so an unrelated
// save never reboots the camera or switches its storage off. Value type;
// any thread.
#pragma once

#include <string>

#include <json/value.h>

#include "core/session/CameraInfo.h"

struct CameraSettingsForm {
  static constexpr int kLocalStorage = -10001;
  static constexpr int kEncryptedStorage = -10002;
  static constexpr int kNoStorage = -1;
  static constexpr const char* kPal = "1";
  static constexpr const char* kNtsc = "2";

  std::string name;
  std::string ip;
  bool live = false;
  bool audio = false;
  bool flip = false;
  bool motionDetect = true;
  bool soundDetect = true;
  int motionSensitivity = 0;  // 0..10
  int soundSensitivity = 0;   // 0..10
  bool hasTorchRow = false;
  int torchMode = 0;      // 0 Auto, 1 Manual
  int alarmMode = 0;      // 0 None .. 4 People
  int sensorType = 0;     // 0 Perimeter, 1 Interior, 2 None
  int bandwidth = 0;      // 0 Auto, 1 Manual
  int level = 0;          // 0 Low .. 2 High
  bool hasVideoSizes = false;
  std::string ntscKey;       // the PAL/NTSC row's key ("" without the row)
  std::string shownNtscKey;  // what that row showed when built
  int storageChoice = kNoStorage;
  std::string recordingTypeKey;  // "0", "1", or "" when the type row offers nothing

  // The camera's kind decides rows: a video-size list (type 1 with
  // "cameraVideoSizes") adds the device rows and local storage.
  static bool hasVideoSizeList(const CameraInfo& camera);

  // Stored indexes outside a row's choices are clamped into them.
  static CameraSettingsForm fromCamera(const CameraInfo& camera);

  // The camera edit body; `rebootNeeded` is set when PAL/NTSC changed.
  Json::Value body(const CameraInfo& camera, const std::string& macAddress, bool* rebootNeeded) const;
};
