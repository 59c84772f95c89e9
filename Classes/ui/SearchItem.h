// One row of the searchable pick list: the look of a pick-list row plus a
// click callback. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class SearchItem : public cocos2d::ui::Layout {
 public:
  static SearchItem* create(const cocos2d::Size& size, const std::string& text);
  virtual bool initWithSize(const cocos2d::Size& size);

  void setClickCallback(const std::function<void(cocos2d::Ref*)>& callback) { clickCallback = callback; }
  void setSelected(bool flag);
  bool isSelected() const { return selected; }
  std::string getText() const { return text ? text->getString() : std::string(); }

  cocos2d::ui::Button* background = nullptr;
  cocos2d::ui::ImageView* unselectedIcon = nullptr;
  cocos2d::ui::ImageView* selectedIcon = nullptr;
  cocos2d::ui::Text* text = nullptr;

 private:
  void build();

  bool selected = false;
  std::function<void(cocos2d::Ref*)> clickCallback;
};
