// What the files of CameraSettingView share: the text table ids the screen
// shows and the small steps every page takes (ask the server, cover the
// screen while it answers). Only CameraSettingView's own files include it.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/FrameCmd.h"
#include "core/base/JsonText.h"
#include "core/link/GatewayFrame.h"
#include "core/session/AccountData.h"
#include "core/session/ServerChangeMgr.h"
#include "ui/dialogs/LoadingLayer.h"
#include "ui/texts/LanguageManager.h"

namespace camerasetting {

inline constexpr int kTextNext = 2;
inline constexpr int kTextNone = 13;
inline constexpr int kTextDone = 16;
inline constexpr int kTextIp = 23;
inline constexpr int kTextTitle = 290;
inline constexpr int kTextName = 291;
inline constexpr int kTextAlarmType = 303;
inline constexpr int kTextInterior = 306;
inline constexpr int kTextPerimeter = 307;
inline constexpr int kTextPalNtsc = 315;
inline constexpr int kTextPal = 316;
inline constexpr int kTextRebootNotice = 317;
inline constexpr int kTextNtsc = 318;
inline constexpr int kTextOnOff = 319;
inline constexpr int kTextAudio = 320;
inline constexpr int kTextFlip = 322;
inline constexpr int kTextTorch = 323;
inline constexpr int kTextAuto = 324;
inline constexpr int kTextManual = 325;
inline constexpr int kTextSensitivity = 326;
inline constexpr int kTextMotionDetect = 327;
inline constexpr int kTextSoundDetect = 328;
inline constexpr int kTextMotion = 329;
inline constexpr int kTextSound = 330;
inline constexpr int kTextMotionAndSound = 331;
inline constexpr int kTextPeople = 332;
inline constexpr int kTextMotionAlert = 333;
inline constexpr int kTextBandwidth = 338;
inline constexpr int kTextLevel = 339;
inline constexpr int kTextLow = 340;
inline constexpr int kTextMid = 341;
inline constexpr int kTextHigh = 342;
inline constexpr int kTextDelete = 353;
inline constexpr int kTextConfirmDelete = 354;
inline constexpr int kTextUpdateWifi = 364;
inline constexpr int kTextReboot = 371;
inline constexpr int kTextDeviceOffline = 378;
inline constexpr int kTextCameraOffline = 379;
inline constexpr int kTextSwitchToViewer = 26;
inline constexpr int kTextLogout = 27;
inline constexpr int kTextConfirmExitCameraMode = 383;
inline constexpr int kTextSomethingWrong = 616;
inline constexpr int kTextNoName = 384;
inline constexpr int kTextRecording = 334;
inline constexpr int kTextWifiAp = 447;
inline constexpr int kTextWifiPassword = 448;
// The one reply code among the text ids: onSaveReply compares it with the reply's "code" and then
// shows kTextCameraOffline, not the server's own message.
inline constexpr int kCodeCameraOffline = 37;
inline constexpr int kTextCancel = 5;
inline constexpr int kTextOk = 4;
inline constexpr int kTextContinuous = 294;
inline constexpr int kTextLocalStorage = 321;
inline constexpr int kTextType = 335;
inline constexpr int kTextResolution = 336;
inline constexpr int kTextDefaultStorage = 337;
// The level index is added to this id, so the three texts must stay next to each other in Low,
// Mid, High order. Level 2 gives 345; a level of 3 would already show kTextManualUsage.
inline constexpr int kTextLevelUsage = 343;  // 343, 344, 345: Low, Mid, High
// This text carries the placeholder "xxx", which manualUsage replaces with the number of
// gigabytes.
inline constexpr int kTextManualUsage = 346;
inline constexpr int kTextBitrate = 347;
inline constexpr int kTextFrameRate = 348;
inline constexpr int kTextUpdateFirmware = 365;
inline constexpr int kTextCurrentFirmware = 366;
inline constexpr int kTextLatestFirmware = 367;
inline constexpr int kTextFirmwareWait = 368;
inline constexpr int kTextUpdateNow = 369;
inline constexpr int kTextFirmwareWarning = 370;
inline constexpr int kTextSdCard = 373;
inline constexpr int kTextTryAgain = 612;

inline constexpr const char* kStorageRowName = "SelectCloundStorage";
inline constexpr const char* kTypeRowName = "m_pRecordingType";
inline constexpr const char* kMoreStorageKey = "0";
inline constexpr const char* kOpenCloudStorageKey = "CameraSettingView::cloudStorage";
inline constexpr const char* kMotionSlider = "Motion";
inline constexpr const char* kSoundSlider = "Sound";
// The form clamps the stored sensitivities to a 10 of its own when it reads a record. Change both
// together, or a value saved from the slider comes back different.
inline constexpr int kMaxSensitivity = 10;
inline constexpr float kDetectionPanelHeight = 300;
inline constexpr const char* kUpgradeFirst = "Please upgrade your camera's firmware to the latest version.";
inline constexpr const char* kConfirmFormat = "Are you sure to format your SD card? The data in the card will be erased!";
inline constexpr const char* kFormat = "Format";

inline constexpr const char* kRebootNow = "Reboot now";
inline constexpr const char* kLater = "Later";
inline constexpr const char* kRebootLater = "The new setting takes effect when the camera next restarts.";
inline constexpr int kTextConfirmReboot = 372;
inline constexpr const char* kWifiNoSsid = "Please input the Wi-Fi name!";
inline constexpr const char* kWifiSsidTooLong = "The Wi-Fi name is longer than 32 bytes!";
inline constexpr const char* kWifiBadPassword = "The Wi-Fi password must be 8 to 63 characters or 64 hex digits!";

inline constexpr float kRowHeight = 100;
// The overlay of a request ends after this long even without an answer,
// and with it every wait of the screen (CameraSettingView::coverScreen).
inline constexpr int kCoverSeconds = 120;
inline constexpr const char* kWaitClockKey = "CameraSettingView::wait";
inline constexpr int kTextCannotConnect = 611;

inline std::string text(int id) { return getLangString(id); }

// Read from the session at each call, so sendEdit and afterSave both decide by the mode of that
// moment and not by the one the screen opened with.
inline int mode() { return AccountData::getInstance()->getMode(); }

// The body is turned into text here, so a caller may change or drop its Json::Value afterwards.
// Nothing is returned: the caller raises its own pending flag, and the reply handlers ignore an
// answer whose flag is down. The target is an address id, such as the camera's own for a viewer's
// edit.
inline void queue(uint8_t cmd, const Json::Value& body, int cryptMode, int target) {
  ServerChangeMgr::getInstance()->addRequest(cmd, FRAME_CMD_REQ, jsonToString(body), cryptMode, target);
}

// For requests the server itself answers. An edit that goes straight to a camera calls queue
// instead, because it needs the plain mode and the camera's address.
inline void queueToServer(uint8_t cmd, const Json::Value& body) {
  queue(cmd, body, GatewayFrame::kModeAes, GatewayFrame::kServerAddrId);
}


// A whole decimal integer, sign allowed; false for anything else.
inline bool parseDecimal(const std::string& digits, int* out) {
  // strtol reads "" as 0 and leaves end on the terminator, so without this test an empty key would
  // pass as the number 0.
  if (digits.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would make a
  // good number fail.
  errno = 0;
  long v = std::strtol(digits.c_str(), &end, 10);
  // "12x" fails because end stops at the x. "3000000000" fails either way: where long has 32 bits
  // through errno, where it has 64 through the comparison with INT_MAX.
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  // The output is written only on success, so a caller's starting value, such as the -1 in
  // onVideoSizeChanged, survives a failed parse.
  return true;
}

}  // namespace camerasetting
