// Removing a device from one controller: the hub is put in exclusion mode
// (146), its progress reports for "remove a node" move the page on, and the
// hub's "device deleted" report names the device that went. Leaving before
// a device was removed takes the hub out of exclusion mode (147), however
// the screen is left, so it does not stay open to remove any device.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "zwave/screens/ZWaveHubModeScreen.h"

class ZWaveRemoveDevice : public ZWaveHubModeScreen {
 public:
  static constexpr const char* kViewName = "ZWaveRemoveDevice";
  // After the hub says the node is gone it reports the deletion within
  // seconds; 30 s without it means the report was lost.
  static constexpr float kDeleteTimeout = 30.0f;
  static constexpr const char* kTimeoutKey = "pImperfect_StopAction";
  // "command" of a progress report.
  static constexpr int kCommandRemoveNode = 4;

  static ZWaveRemoveDevice* create(const cocos2d::Size& size, int addrId, uint32_t homeId);

  virtual bool initWithController(const cocos2d::Size& size, int addrId, uint32_t homeId);

  void showStep(int step) override;
  void onTimeout() override;

 protected:
  ZWaveRemoveDevice();
  void onStartReply(bool ok) override;
  void onHubFrame(EventCustonServerFrame* frame) override;

 private:
  void onProgress(const Json::Value& data);
  void onDeleted(const Json::Value& body);
};
