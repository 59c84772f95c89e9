// The device host's controller as callers outside the device host see it:
// alarm countdowns per camera and the P2P live-stream client. Detection
// threads raise alarms, the P2P thread starts and stops play, the UI thread
// ticks the countdowns ("HubContralupdateData"); each field group has a lock.
#pragma once

#include <map>
#include <string>

#include "core/base/LinuxLock.h"

class HubContral {
 public:
  // An alarm keeps running this long after its last rising edge.
  static constexpr float kAlarmSeconds = 3.0f;
  static constexpr const char* kUpdateJob = "HubContralupdateData";

  // Created on first use from any thread; never destroyed.
  static HubContral* getInstance();

  // Removes the P2P output of that camera's relay; unknown ids are ignored.
  void stopCameraP2P(int cameraId);
  // (Re)starts the camera's 3 s alarm countdown.
  void raiseAlarm(int cameraId);
  // Seconds left of the camera's alarm; 0 when none runs.
  float getAlarmCountdown(int cameraId);

  // Mark a running continuous recording as alarmed when this PC camera's
  // "alarm_mode" asks for that cause: motion 1 or 3, face 4, sound 2 or 3.
  void onMotionAlarm();
  void onFaceAlarm();
  void onSoundAlarm();
  static bool alarmModeCovers(int alarmMode, int cause);

  // The P2P live-stream client of this PC's camera.
  void startP2PPlay();
  void stopP2PPlay();
  void p2pPlayAck();
  bool isP2PPlaying();

  // The UI thread's 0.1 s job: counts the alarms down.
  void updateData(float dt);
  // Test hook: no alarms, no play.
  void resetForTest();

  enum AlarmCause { kCauseMotion = 1, kCauseSound = 2, kCauseFace = 4 };

 private:
  HubContral();
  void markAlarmedRecording(int cause);

  LinuxLock alarmLock_;
  std::map<int, float> alarms_;  // camera id -> seconds left

  LinuxLock p2pLock_;
  bool p2pPlaying_ = false;
  int p2pIdleCount_ = 0;
};
