// The setup of a device the hub has just added: its name, its hub (read
// only) and, for an alarm sensor, its alarm type; "Done" saves them on the
// server (153) and the device's screen follows once the save is confirmed.
// Only the reply to its own save and a deletion of its own device act here.
// UI thread only.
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

class ZWaveAddDeviceSetting : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static constexpr const char* kViewName = "ZWaveAddDeviceSetting";
  static constexpr const char* kSavedText = ZWaveDeviceSaveWait::kSavedText;

  static ZWaveAddDeviceSetting* create(const cocos2d::Size& size, int deviceId, int addrId, uint32_t homeId,
                                       const std::vector<int>& deviceClasses,
                                       const std::vector<ZWaveCategory>& categories);

  virtual bool initWithDevice(const cocos2d::Size& size, int deviceId, int addrId, uint32_t homeId,
                              const std::vector<int>& deviceClasses, const std::vector<ZWaveCategory>& categories);
  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref*) override {}  // no way back into the inclusion
  void onEvent(EventCustonServerFrame* frame) override;
  void onServerEvent(EventCustonServerFrame* frame);

  void save();
  void openDeviceScreen();
  static void showDevice(int deviceId);

  bool isAlarmSensor() const { return alarmSensor; }
  bool alarmTypeShown() const;
  ItemPopEditBox* getNameRow() const { return nameRow; }
  ItemSelectListStd* getAlarmTypeRow() const { return alarmTypeRow; }
  bool isSaveConfirmed() const { return saving.isConfirmed(); }

 protected:
  ZWaveAddDeviceSetting() = default;
  ~ZWaveAddDeviceSetting() override;

 private:
  void buildRows();
  void onDeleted(const Json::Value& body);

  int deviceId = 0;
  int addrId = 0;
  uint32_t homeId = 0;
  std::vector<int> deviceClasses;
  std::vector<ZWaveCategory> categories;
  bool alarmSensor = false;
  ZWaveDeviceSaveWait saving;
  cocos2d::ui::ListView* listView = nullptr;
  ItemPopEditBox* nameRow = nullptr;
  ItemSelectListStd* alarmTypeRow = nullptr;
};
