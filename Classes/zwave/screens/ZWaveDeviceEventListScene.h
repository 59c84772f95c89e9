// The events the server logged for one Z-Wave device, one local day at a
// time, opened from the device's screen and leading back to it. A row with
// a camera recording opens the video one second before the event, through
// the opener the application installs (the player is another room).
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/events/EventDayList.h"

class ZWaveDeviceEventListScene : public EventDayList {
 public:
  static constexpr const char* kViewName = "ZWaveDeviceEventListScene";
  using RecordingOpener = std::function<bool(const CameraInfo& camera, int64_t startMs)>;
  static void setRecordingOpener(RecordingOpener opener);

  // Autoreleased; null when its initialisation fails.
  static ZWaveDeviceEventListScene* create(const cocos2d::Size& size, int deviceId);
  virtual bool initWithDevice(const cocos2d::Size& size, int deviceId);

  void onBack(cocos2d::Ref* sender) override;
  int getDeviceId() const { return deviceId; }

 protected:
  ZWaveDeviceEventListScene() = default;

  Json::Value pageBody(const std::string& date, int32_t afterId) const override;
  void openRecording(const CameraInfo& camera, int64_t startMs) override;

 private:
  int deviceId = 0;
};
