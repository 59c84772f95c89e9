// One selectable row of a pick list: a background the row's size, an empty
// and a ticked mark, and the text. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class PopListItem : public cocos2d::ui::Layout {
 public:
  static PopListItem* create(const std::string& text);
  bool init() override;
  // A row of the given size (a plain pick-list row is the dialog's width).
  virtual bool initWithSize(const cocos2d::Size& size);

  void setSelected(bool flag);
  bool isSelected() const { return selected; }
  std::string getText() const;

  cocos2d::ui::Button* background = nullptr;
  cocos2d::ui::ImageView* unselectedIcon = nullptr;
  cocos2d::ui::ImageView* selectedIcon = nullptr;
  cocos2d::ui::Text* text = nullptr;

  static constexpr float kRowHeight = 70;

 private:
  void build(const cocos2d::Size& size);

  bool selected = false;
};
