// One choice of the timelapse step pop-up: a button over the whole item,
// the unselected and selected icons and its label; its tag holds the step
// in seconds. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class SelectTimeItem : public cocos2d::ui::Layout {
 public:
  static SelectTimeItem* create(const cocos2d::Size& size, const std::string& label);
  bool init(const cocos2d::Size& size, const std::string& label);

  void setClickCallback(std::function<void(cocos2d::Ref*)> callback) { click_ = std::move(callback); }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  cocos2d::ui::Button* button() const { return button_; }

 private:
  cocos2d::ui::Button* button_ = nullptr;
  cocos2d::ui::ImageView* unselectedIcon_ = nullptr;
  cocos2d::ui::ImageView* selectedIcon_ = nullptr;
  std::function<void(cocos2d::Ref*)> click_;
  bool selected_ = false;
};
