// Device services of phones that a desktop does not have: accepted and
// ignored, except keeping the screen awake. UI thread.
#pragma once

namespace cocos2d {

class Device {
 public:
  static int getDPI() { return 96; }
  static void setAccelerometerEnabled(bool) {}
  static void setAccelerometerInterval(float) {}
  static void setKeepScreenOn(bool on);
  static void vibrate(float) {}
};

}  // namespace cocos2d
