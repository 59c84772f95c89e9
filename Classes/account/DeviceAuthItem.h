// One row of the associated-devices screen: the device's name, last login
// time and address, its activated flag and the delete and activation
// actions. Tagged with the device's address id. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class DeviceAuthItem : public cocos2d::ui::Layout {
 public:
  using Callback = std::function<void(DeviceAuthItem*)>;

  static DeviceAuthItem* create(const cocos2d::Size& size, const std::string& name, const std::string& lastLoginTime,
                                const std::string& lastLoginIp, bool activated);
  bool init(const cocos2d::Size& size, bool activated);

  // (Not setName: that names the node for look-ups.)
  void setDeviceName(const std::string& name);
  void setLastLoginTime(const std::string& time);
  void setLastLoginIp(const std::string& ip);
  void setDeleteCallback(const Callback& callback) { deleteCallback = callback; }
  void setActivatedCallback(const Callback& callback) { activatedCallback = callback; }
  bool isActivated() const { return activated; }

  cocos2d::ui::Text* nameText = nullptr;
  cocos2d::ui::Text* timeText = nullptr;
  cocos2d::ui::Text* ipText = nullptr;
  cocos2d::ui::Button* deleteButton = nullptr;

 private:
  cocos2d::ui::Text* addText(float size, float y);

  bool activated = false;
  Callback deleteCallback;
  Callback activatedCallback;
};
