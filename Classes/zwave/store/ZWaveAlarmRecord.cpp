/*
 * Collects the alarm values of one node until they yield a sensor state. apply stores each value
 * by its index and lets onLevel or onEvent judge what has been gathered so far; a decision clears
 * the record, so the next one needs a fresh type and level.
 */
#include "zwave/store/ZWaveAlarmRecord.h"

void ZWaveAlarmRecord::clear() { *this = ZWaveAlarmRecord(); }

bool ZWaveAlarmRecord::lockEvent(uint8_t event, bool* locked) {
  if (event != kManualLock && event != kManualUnlock) return false;
  *locked = event == kManualLock;
  return true;
}

bool ZWaveAlarmRecord::apply(Sensor sensor, uint8_t index, uint8_t value, bool* state) {
  bool redraw = false;
  if (index == 0) {
    alarmType = value;
    hasType = true;
  } else if (index == 1) {
    alarmLevel = value;
    hasLevel = true;
    redraw = onLevel(state);
  } else if (index >= 3) {
    hasNotification = true;
    // Index 9, for example, gives notification type 6, and with value 22 it opens a contact once
    // type and level are both 0.
    notificationType = index - 3;
    hasEvent = true;
    event = value;
    redraw = onEvent(sensor, state);
  }
  if (redraw) clear();
  return redraw;
}

bool ZWaveAlarmRecord::onLevel(bool* state) {
  // Type 0 with level 0 decides nothing, which keeps the record for the event that follows.
  if (!hasType || !hasLevel || (alarmType == 0 && alarmLevel == 0)) return false;
  *state = alarmLevel != 0;
  return true;
}

// Events count only after a type and level of 0 (the notification form of
// the report); older hubs send the state in the level instead.
bool ZWaveAlarmRecord::onEvent(Sensor sensor, bool* state) {
  if (!hasType || !hasLevel || alarmType != 0 || alarmLevel != 0) return false;
  if (sensor == Sensor::Contact) {
    if (notificationType != kAccessControl) return false;
    if (event == kDoorOpen) *state = true;
    else if (event == kDoorClosed) *state = false;
    else return false;
    return true;
  }
  if (event == kUnknownEvent || notificationType == kAccessControl) return false;
  *state = event != 0;
  return true;
}
