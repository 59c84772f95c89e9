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

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/BaseLayout.h"

class ZWaveRemoveDevice : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveRemoveDevice";
  static constexpr int kOverlaySeconds = 120;
  // After the hub says the node is gone it reports the deletion within
  // seconds; 30 s without it means the report was lost.
  static constexpr float kDeleteTimeout = 30.0f;
  static constexpr const char* kTimeoutKey = "pImperfect_StopAction";
  // "command" and "commandStata" of a progress report.
  static constexpr int kCommandRemoveNode = 4;
  static constexpr int kStateWaiting = 4;
  static constexpr int kStateDone = 7;
  static constexpr int kStateFailed = 8;

  static ZWaveRemoveDevice* create(const cocos2d::Size& size, int addrId, uint32_t homeId);

  virtual bool initWithController(const cocos2d::Size& size, int addrId, uint32_t homeId);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);

  void showStep(int step);
  void onTimeout();
  void returnToMenu();

  int getStep() const { return step; }
  std::string statusText() const;
  bool isSpinning() const;

 protected:
  ZWaveRemoveDevice() = default;
  ~ZWaveRemoveDevice() override;

 private:
  void onProgress(const Json::Value& data);
  void onDeleted(const Json::Value& body);
  void stopSpinner();
  void stopExclusion();

  int addrId = 0;
  uint32_t homeId = 0;
  int step = 0;
  bool awaitingStart = false;
  bool finished = false;  // a device was removed, or the hub gave up: nothing to stop
  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Text* status = nullptr;
  cocos2d::Node* spinner = nullptr;
};
