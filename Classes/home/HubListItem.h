// One camera row of the hub-mode home: the camera's icon and name, a
// subtitle (its address, or "This device") and its live state at the right.
// UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class HubListItem : public cocos2d::ui::Layout {
 public:
  // Autoreleased; null for a size without area.
  static HubListItem* create(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  void setCameraName(const std::string& name);
  // Placed right of the name, so set the name first.
  void setSubtitle(const std::string& text);
  void setState(const std::string& text);

  std::string cameraName() const { return nameText_->getString(); }
  std::string subtitle() const { return subtitleText_->getString(); }
  std::string state() const { return stateText_->getString(); }

 protected:
  HubListItem() = default;

 private:
  cocos2d::ui::Text* nameText_ = nullptr;
  cocos2d::ui::Text* subtitleText_ = nullptr;
  cocos2d::ui::Text* stateText_ = nullptr;
};
