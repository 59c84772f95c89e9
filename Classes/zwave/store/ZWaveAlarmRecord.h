// The alarm reports of one sensor node gathered until they say something:
// an alarm type (index 0) and level (index 1) must both arrive before a
// level or a notification event (index 3 and up, notification type = index
// - 3) changes what the sensor shows, and every redraw asks for both again.
// Shared by the sensor panels and the home-screen sensor buttons. Value
// type; UI thread only.
#pragma once

#include <cstdint>

class ZWaveAlarmRecord {
 public:
  enum class Sensor { Contact, Motion };
  // Notification type 6 (Access Control): door and window events.
  static constexpr int kAccessControl = 6;
  static constexpr uint8_t kDoorOpen = 22;
  static constexpr uint8_t kDoorClosed = 23;
  static constexpr uint8_t kUnknownEvent = 254;
  // A door lock's Access Control events (its alarm index 9).
  static constexpr uint8_t kManualLock = 1;
  static constexpr uint8_t kManualUnlock = 2;

  // A lock's Access Control event: true, with *locked set, for a manual
  // lock or unlock; any other event leaves it.
  static bool lockEvent(uint8_t event, bool* locked);

  // One alarm report of the node. True when the sensor's state is now
  // *state (open for a contact, motion for a motion sensor) and it redraws;
  // the record is then cleared.
  bool apply(Sensor sensor, uint8_t index, uint8_t value, bool* state);
  void clear();

  bool hasType = false;
  int alarmType = 0;
  bool hasLevel = false;
  int alarmLevel = 0;
  bool hasNotification = false;
  int notificationType = 0;
  bool hasEvent = false;
  int event = 0;

 private:
  bool onLevel(bool* state);
  bool onEvent(Sensor sensor, bool* state);
};
