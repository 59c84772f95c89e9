// The process-wide Z-Wave store: the device-class table read at start-up.
// UI thread only.
#pragma once

#include <string>

class ZWaveData {
 public:
  // Loads "zwave_device/config/device_classes.xml"; a missing or broken file
  // leaves the table empty and start-up goes on.
  ZWaveData();

  // The one instance start-up keeps (null until start-up creates it).
  static ZWaveData* getShared();
  static void setShared(ZWaveData* data);

  bool hasDeviceClasses() const { return classCount_ > 0; }
  int getDeviceClassCount() const { return classCount_; }

 private:
  int classCount_ = 0;
};
