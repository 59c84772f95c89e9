// This PC's own camera record as the server keeps it: the record, its whole
// JSON text and the parameters the device host reads, with the rules for
// filling it from the login reply and for reporting each change (command
// 34, and 39 for the live state). UI thread mostly; the detection threads
// read copies; every field is under the record lock, which is never held
// while a frame is sent.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "core/base/LinuxLock.h"
#include "core/session/CameraInfo.h"

class CameraData {
 public:
  // A record without a password gets this user name and a new password,
  // which guards the local MJPEG stream.
  static constexpr const char* kDefaultUserName = "tamberlyn";
  static constexpr size_t kPasswordLength = 12;
  // The RTSP port reported for this PC's camera.
  static constexpr int kRtspPort = 22345;

  CameraData() = default;
  virtual ~CameraData() = default;
  CameraData(const CameraData&) = delete;
  CameraData& operator=(const CameraData&) = delete;

  virtual bool isCameraData() { return true; }
  virtual bool getFlag();
  virtual void setFlag(bool flag);

  // From the login reply's "modeInfo" text: the "cameraInfo" record with
  // its defaults, then reported. Nothing without "cameraInfo".
  void parseCameraInfo(const std::string& modeInfo);
  // A camera edit: the record's fields from the text ("cameraId" when "id"
  // is missing); the text becomes the camera text.
  void updateCameraInfo(const std::string& cameraJson);
  CameraInfo getCameraInfo();
  std::string getCameraText();
  bool isSaveLocally();
  int getAlarmMode();

  void setUseBackCamera(bool back);
  void setIsLive(bool live);
  // Stores the sizes each camera offers and, the first time, the default
  // choice of each (the smallest height); nothing when back is empty.
  void setVideoSizes(const std::vector<std::string>& back, const std::vector<std::string>& front);
  void sendCameraRecord();

  // Index of the entry "w:h" with the smallest height (the first on ties);
  // 0 when none has that form.
  static int defaultSizeIndex(const std::vector<std::string>& sizes);

 private:
  void fillFrom(const Json::Value& record);
  // Parameters text into the record and the camera text; the text sent.
  std::string storeParameters(const Json::Value& parameters);
  // Keeps the session's copy, which the detectors and the buffers read.
  void publish();
  static std::string newPassword();

  LinuxLock lock_;
  bool flag_ = false;
  CameraInfo camera_;
  std::string cameraText_;
  bool saveLocally_ = false;
};
