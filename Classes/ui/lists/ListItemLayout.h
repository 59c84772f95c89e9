// A list row: title at the left, grey value at the right, an optional arrow
// that reports taps, and a separator line. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class ListItemLayout : public cocos2d::ui::Layout {
 public:
  // A row with the arrow.
  static ListItemLayout* create(const cocos2d::Size& size, const std::string& title, const std::string& value);

  virtual bool initWithIcon(const cocos2d::Size& size, const std::string& iconImage, const std::string& text);
  virtual bool initWithArrow(const cocos2d::Size& size, const std::string& title, const std::string& value);
  virtual bool initWithValue(const cocos2d::Size& size, const std::string& title, const std::string& value);
  virtual bool initTwoLines(const cocos2d::Size& size, const std::string& title, const std::string& value);

  // An empty value shows the placeholder "Unknow".
  void setValue(const std::string& value);

  cocos2d::ui::ImageView* iconImage = nullptr;
  cocos2d::ui::Text* valueText = nullptr;
  cocos2d::ui::ImageView* arrowImage = nullptr;
  std::function<void(cocos2d::Ref*)> clickCallback;

 private:
  bool beginRow(const cocos2d::Size& size);
  void addTitle(const std::string& title);
  void addValue(float fontSize, float y);
  void addArrow();
  void addSeparator(const cocos2d::Color3B& colour);
};
