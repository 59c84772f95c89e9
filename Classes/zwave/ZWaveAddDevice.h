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

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/BaseLayout.h"
#include "zwave/ZWaveCategory.h"

class ZWaveAddDevice : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveAddDevice";
  static constexpr int kOverlaySeconds = 120;
  // The hub ends an inclusion nobody joins after 60 s; twice that without
  // any progress means its reports are lost.
  static constexpr float kWaitTimeout = 120.0f;
  // The interview of a new node takes seconds to a minute.
  static constexpr float kAddTimeout = 100.0f;
  static constexpr const char* kTimeoutKey = "ActionOverTime";
  static constexpr int kCommandAddNode = 1;
  static constexpr int kStateWaiting = 4;
  static constexpr int kStateDone = 7;
  static constexpr int kStateFailed = 8;

  static ZWaveAddDevice* create(const cocos2d::Size& size, int addrId, uint32_t homeId);

  virtual bool initWithController(const cocos2d::Size& size, int addrId, uint32_t homeId);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);

  void showStep(int step);
  void onTimeout();
  void onCategoryPicked(size_t index);

  int getStep() const { return step; }
  int getNewDeviceId() const { return newDeviceId; }
  bool onRecommendPage() const { return recommendPage; }
  std::string statusText() const;
  bool isSpinning() const;

 protected:
  ZWaveAddDevice() = default;
  ~ZWaveAddDevice() override;

 private:
  void onProgress(const Json::Value& data);
  void onNodeAdded(const Json::Value& body);
  void onDeviceChanged(const Json::Value& body);
  void onReady(const Json::Value& body);
  void onDeviceRecord(const Json::Value& body);
  void chooseCategory();
  void showRecommendPage(const std::vector<ZWaveCategory>& list);
  void openSetup(const ZWaveCategory& category);
  void returnToMenu();
  static void openMenu(int addrId, uint32_t homeId);
  void stopInclusion();
  void armTimeout(float seconds);
  void cancelTimeout();
  cocos2d::Node* appendSpinner();

  int addrId = 0;
  uint32_t homeId = 0;
  int step = 0;
  bool awaitingStart = false;
  bool awaitingRecord = false;
  bool finished = false;  // the setup opened: the hub is out of inclusion mode
  bool readyReported = false;
  bool changeReported = false;
  bool recommendPage = false;
  int newDeviceId = 0;
  std::vector<ZWaveCategory> productCategories, specificCategories, genericCategories;
  std::vector<ZWaveCategory> offered;  // the RECOMMEND page's rows
  std::vector<int> deviceClasses;
  cocos2d::ui::ListView* listView = nullptr;
  cocos2d::ui::Text* status = nullptr;
  cocos2d::Node* spinner = nullptr;
};
