// A two-state item: a transparent tap surface, a normal icon, an icon shown
// while selected and, in the left-aligned form, a caption. It reports taps
// only; its owner decides the state. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class SelectItem : public cocos2d::ui::Layout {
 public:
  // Left-aligned form: icon then caption on the line y = 30.
  static SelectItem* create(const cocos2d::Size& size, const std::string& caption, bool flushLeft,
                            const std::string& normalIconFile, const std::string& selectedIconFile);
  // Centred form: the two icons in the middle, no caption.
  static SelectItem* createCentered(const cocos2d::Size& size, const std::string& normalIconFile,
                                    const std::string& selectedIconFile);
  bool init() override;

  void setClickCallback(const std::function<void(cocos2d::Ref*)>& callback) { clickCallback = callback; }
  void setSelected(bool flag);
  bool isSelected() const { return selected; }
  // Takes effect at the next change of state.
  void setSwapIcons(bool flag) { swapIcons = flag; }
  void setIconGray();
  void setIconWhite();
  // Touch off and on again, so that the button registers anew.
  void resetTouch();

  cocos2d::ui::Button* button = nullptr;
  cocos2d::ui::ImageView* normalIcon = nullptr;
  cocos2d::ui::ImageView* selectedIcon = nullptr;
  cocos2d::ui::Text* caption = nullptr;

 private:
  void setupLeft(const cocos2d::Size& size, const std::string& captionText, bool flushLeft,
                 const std::string& normalIconFile, const std::string& selectedIconFile);
  void setupCentered(const cocos2d::Size& size, const std::string& normalIconFile,
                     const std::string& selectedIconFile);
  void onClick(cocos2d::Ref* sender);
  void refreshIcons();

  bool selected = false;
  bool swapIcons = false;
  std::function<void(cocos2d::Ref*)> clickCallback;
};

// True when the touch lies outside the node: 5 units of slack above and
// below, none at the sides.
bool isTouchOutsideNode(cocos2d::Node* node, cocos2d::Touch* touch);
