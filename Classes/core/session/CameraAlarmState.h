// This PC camera's motion and sound alarm flags, turned from the detectors'
// verdicts into one report per rising edge, which also goes to the alarm
// listener (the device host's hub control, given by the application shell).
// Written by the video-detection thread (motion, face) and the audio thread
// (sound); read by the UI thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>

class CameraAlarmState {
 public:
  // "type" of the event body sent to the server.
  static constexpr int kTypeMotion = 1;
  static constexpr int kTypeSound = 2;
  static constexpr int kTypeFace = 5;

  // Created on first use from any thread; never destroyed.
  static CameraAlarmState* getInstance();

  // Called on the detecting thread with the camera's id and the event type.
  using AlarmListener = std::function<void(int cameraId, int type)>;
  void setAlarmListener(AlarmListener listener);

  bool isMotionAlarm();
  bool isSoundAlarm();

  void setMotion(bool detected);
  void setFace(bool detected);
  void setSound(bool loud);

  // Test hook: both flags cleared.
  void resetForTest();

 private:
  struct Flag {
    std::mutex mutex;
    bool value = false;
  };

  CameraAlarmState() = default;
  void onVerdict(Flag& flag, bool enabled, bool detected, int type);
  // True when the verdict changed the flag to true (a rising edge).
  static bool store(Flag& flag, bool detected);
  static void report(int type);

  std::mutex listenerMutex_;
  AlarmListener listener_;  // under listenerMutex_
  Flag motion_;
  Flag sound_;
  // No operation switches the detectors' reports off; kept for the flags'
  // clearing rule.
  const bool motionEnabled_ = true;
  const bool soundEnabled_ = true;
};
