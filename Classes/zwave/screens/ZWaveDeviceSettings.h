// The settings of one stored device: name, hub (read only), icon among the
// categories of its generic class, its configuration parameters, alarm type
// for an alarm sensor, and the removal of a node the hub finds failed.
// "Done" saves on the server (153). A failed node is removed (155) only
// after this screen's own check (154) said so and the user confirmed; only
// the replies this screen waits for act on it. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"
#include "zwave/screens/ZWaveDeviceSaveWait.h"
#include "zwave/store/ZWaveCategory.h"

class ItemPopEditBox;
class ItemSelectListStd;

struct ZWaveDevice;

class ZWaveDeviceSettings : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveDeviceSettings";
  static constexpr const char* kFailedConfirm = "The device has failed. Remove it?";
  static constexpr int kOverlaySeconds = 120;
  // ZWaveControllerCommand / ZWaveControllerState of the failed-node answers.
  static constexpr int kCommandRemoveFailed = 5;
  static constexpr int kCommandCheckFailed = 6;
  static constexpr int kStateFailed = 8;
  static constexpr int kStateNodeWorks = 9;
  static constexpr int kStateNodeFailed = 10;

  static ZWaveDeviceSettings* create(const cocos2d::Size& size, int deviceId);

  virtual bool initWithDevice(const cocos2d::Size& size, int deviceId);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref*) override { openDeviceScreen(); }
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);

  void openDeviceScreen();
  void openConfigurationEditor();
  void checkFailedNode();
  void save();

  const std::vector<ZWaveCategory>& getCategories() const { return categories; }
  ItemPopEditBox* getNameRow() const { return nameRow; }
  ItemSelectListStd* getIconRow() const { return iconRow; }
  ItemSelectListStd* getAlarmTypeRow() const { return alarmTypeRow; }
  bool isAlarmSensor() const { return alarmSensor; }
  bool alarmTypeShown() const;
  bool isSaveConfirmed() const { return saving.isConfirmed(); }

 protected:
  ZWaveDeviceSettings() = default;
  ~ZWaveDeviceSettings() override;

 private:
  void buildRows();
  void addIconRow(const ZWaveDevice& device);
  void addConfigurationRow();
  void onProgress(const Json::Value& data);
  void onDeleted(const Json::Value& body);
  void confirmRemoval();
  void removeFailedNode();
  bool sendToHub(uint8_t cmd);
  void endWait(int textId);
  void stopWaits();

  int deviceId = 0;
  int addrId = 0;  // the device's hub when the screen was built
  bool alarmSensor = false;
  std::vector<ZWaveCategory> categories;
  // Each reply or report this screen waits for; only it may act.
  ZWaveDeviceSaveWait saving;
  bool awaitingCheck = false;
  bool awaitingRemoval = false;
  cocos2d::ui::ListView* listView = nullptr;
  ItemPopEditBox* nameRow = nullptr;
  ItemSelectListStd* iconRow = nullptr;
  ItemSelectListStd* alarmTypeRow = nullptr;
};
