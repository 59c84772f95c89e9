// The door-lock panel (model 5): the Door Lock value, re-read from the hub at start and after each Access Control event, which (manual lock 1, manual unlock 2) also moves the look at once. UI thread only.
#pragma once

#include "zwave/models/ZWaveTwoButtonPanel.h"

class ZWaveModelLockAll : public ZWaveTwoButtonPanel {
 public:
  // Autoreleased; null when the device is not stored.
  static ZWaveModelLockAll* create(int deviceId);
 private:
  void onOtherReport(const Json::Value& data) override;
};
