// Adding a device to one controller: the hub is put in inclusion mode
// (145), its progress reports for "add a node" move the page on, the node
// it reports added is followed until the hub says it is ready, its server
// record is fetched (150) and a category is chosen for it before the
// new-device setup opens. Only reports from this controller's hub about the
// node it added count. Every waiting step has a watchdog, and a hub still in
// inclusion mode is told to stop (147) however the screen is left.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "zwave/screens/ZWaveHubModeScreen.h"
#include "zwave/store/ZWaveCategory.h"

class ZWaveAddDevice : public ZWaveHubModeScreen {
 public:
  static constexpr const char* kViewName = "ZWaveAddDevice";
  // The hub ends an inclusion nobody joins after 60 s; twice that without
  // any progress means its reports are lost.
  static constexpr float kWaitTimeout = 120.0f;
  // The interview of a new node takes seconds to a minute.
  static constexpr float kAddTimeout = 100.0f;
  static constexpr const char* kTimeoutKey = "ActionOverTime";
  static constexpr int kCommandAddNode = 1;

  static ZWaveAddDevice* create(const cocos2d::Size& size, int addrId, uint32_t homeId);

  virtual bool initWithController(const cocos2d::Size& size, int addrId, uint32_t homeId);

  void showStep(int step) override;
  void onTimeout() override;
  void onCategoryPicked(size_t index);

  int getNewDeviceId() const { return newDeviceId; }
  bool onRecommendPage() const { return recommendPage; }

 protected:
  ZWaveAddDevice();
  void onHubFrame(EventCustonServerFrame* frame) override;

 private:
  void onProgress(const Json::Value& data);
  void onNodeAdded(const Json::Value& body);
  void onDeviceChanged(const Json::Value& body);
  void onReady(const Json::Value& body);
  void onDeviceRecord(const Json::Value& body);
  void chooseCategory();
  void showRecommendPage(const std::vector<ZWaveCategory>& list);
  void openSetup(const ZWaveCategory& category);

  bool awaitingRecord = false;
  bool readyReported = false;
  bool changeReported = false;
  bool recommendPage = false;
  bool timedOut = false;  // 519 shown: later replies and reports are not taken
  int newDeviceId = 0;
  std::vector<ZWaveCategory> productCategories, specificCategories, genericCategories;
  std::vector<ZWaveCategory> offered;  // the RECOMMEND page's rows
  std::vector<int> deviceClasses;
};
