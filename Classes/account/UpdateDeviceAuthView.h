// The "ASSOCIATED DEVICES" screen of one user: owns the device records of
// the last reply 121 and their rows; deletes a device with request 122 (never
// this one). UI thread only.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/frame/BaseLayout.h"

class DeviceAuthItem;

struct DeviceLoginRecord {
  int userId = 0;
  int addrId = 0;
  bool activated = false;
  std::string lastLogin;
  std::string lastIp;
  std::string type;
  std::string name;
  std::string uuid;
};

class UpdateDeviceAuthView : public BaseLayout, public abm::EventCustomDelegate {
 public:
  static UpdateDeviceAuthView* create(const cocos2d::Size& size, int userId);
  bool initWithSize(const cocos2d::Size& size, int userId);

  void onEnter() override;
  void onExit() override;
  void onBack(cocos2d::Ref* sender) override;
  void onEvent(EventCustonServerFrame* frame) override;

  void deleteDevice(DeviceAuthItem* row);
  void setActivated(DeviceAuthItem* row);

  // The address as shown: an IPv4 address in IPv6 notation ("::ffff:a.b.c.d")
  // loses its prefix; any other address stays whole.
  static std::string shownAddress(const std::string& lastIp);
  const std::vector<DeviceLoginRecord>& getDevices() const { return devices; }

  cocos2d::ui::ListView* listView = nullptr;

 private:
  void onDeviceList(const Json::Value& reply);
  void onDeleted(const Json::Value& reply);
  void onActivated(const Json::Value& reply);
  static DeviceLoginRecord recordFrom(const Json::Value& v);
  static int ownAddrId();

  cocos2d::Size viewSize;
  int userId = 0;
  int pendingDelete = 0;
  DeviceAuthItem* pendingActivation = nullptr;  // a row of listView, or null
  std::vector<DeviceLoginRecord> devices;
};
