// The home-screen button of a door lock: the lock value, re-read from the hub, and the Access Control events manual lock (1) and unlock (2). UI thread only.
#pragma once

#include "zwave/icons/ZWaveMainIcon.h"

class ZWaveIconLockAll : public ZWaveMainIcon {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveIconLockAll* create(int deviceId) { return make<ZWaveIconLockAll>(deviceId); }
  bool initWithDevice(int deviceId);
  void onEvent(EventCustonServerFrame* frame) override;
  bool isLocked() const { return locked; }

 private:
  void redraw();
  bool locked = false;
};
