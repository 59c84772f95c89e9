// What the settings rows of one of the service's own cameras show, read from
// its record, and the camera edit a save sends. A save changes only what the
// rows hold: a stored value no row offers (no storage chosen, no PAL/NTSC
// change, no recording type) passes through as stored, so an unrelated
// save never reboots the camera or switches its storage off. Value type;
// any thread.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "core/session/CameraInfo.h"

struct CameraSettingsForm {
  static constexpr int kLocalStorage = -10001;
  static constexpr int kEncryptedStorage = -10002;
  static constexpr int kNoStorage = -1;
  // Recording to the user's own Google Drive: saved as cloud recording
  // (neither local nor end-to-end), and choosing it asks the server for
  // the Drive tokens.
  static constexpr int kDriveStorage = -10003;
  static constexpr int kLastFrameRate = 24;  // the rows offer 1..25 frames per second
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

  // The manual video rows: which stored keys they edit, the resolutions
  // offered (each text element of the stored list, by its index there),
  // and the chosen values. resolution -1: nothing chosen, the stored size
  // passes through.
  enum class VideoKeys { kCamera, kBack, kFront };
  struct SizeChoice {
    int index = 0;
    std::string text;
  };
  VideoKeys videoKeys = VideoKeys::kFront;
  std::vector<SizeChoice> videoSizes;
  int resolution = -1;
  std::string videoSize;  // the size the bitrate choices follow
  int bitrate = 0;        // index into getBitrateNames(videoSize)
  int frameRate = 0;      // frames per second minus one

  // The camera's kind decides rows: a video-size list (type 1 with
  // "cameraVideoSizes") adds the device rows and local storage.
  static bool hasVideoSizeList(const CameraInfo& camera);

  // Stored indexes outside a row's choices are clamped into them.
  static CameraSettingsForm fromCamera(const CameraInfo& camera);

  // A resolution picked in the rows: the bitrate and frame rate start again
  // from that size's defaults.
  void chooseResolution(int index);
  const SizeChoice* chosenSize() const;

  // Data a month of continuous recording takes at that size and bitrate
  // choice, in whole GB (the first choice when the index is outside them);
  // -1 when the size offers no bitrates.
  static int monthlyGigabytes(const std::string& size, int bitrateIndex);

  // The camera edit body; `rebootNeeded` is set when PAL/NTSC changed.
  Json::Value body(const CameraInfo& camera, const std::string& macAddress, bool* rebootNeeded) const;
};
