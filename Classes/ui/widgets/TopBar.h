// A screen's title bar: a centred title and a left and a right widget slot.
// UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class TopBar : public cocos2d::ui::Layout {
 public:
  static TopBar* create();
  static TopBar* createWithTitle(const std::string& title);
  bool init() override;

  void setTitle(const std::string& title);
  // A null widget empties the slot.
  void setLeftButton(cocos2d::ui::Widget* widget, float dx = 0, float dy = 0);
  void setRightButton(cocos2d::ui::Widget* widget, float dx = 0, float dy = 0);
  void setLeftButtonVisible(bool visible);
  void setRightButtonVisible(bool visible);
  // Touch off and on again for both slots.
  void resetButtonsTouch();

  cocos2d::ui::Text* titleText = nullptr;
  cocos2d::ui::Widget* rightButton = nullptr;
  cocos2d::ui::Widget* leftButton = nullptr;

 private:
  void replaceSlot(cocos2d::ui::Widget*& slot, cocos2d::ui::Widget* widget, const cocos2d::Vec2& centre);
};
