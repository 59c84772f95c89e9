// The shared pieces of the standard settings rows: title, value text,
// arrow and bottom line at their fixed places in a 100-high row. Stateless;
// UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class StdRowParts {
 public:
  static constexpr float kRowHeight = 100;
  static constexpr float kMidY = 50;

  static cocos2d::ui::Text* addTitle(cocos2d::Node* row, const std::string& title, const cocos2d::Color4B& colour);
  // A title left in the engine's default text colour.
  static cocos2d::ui::Text* addPlainTitle(cocos2d::Node* row, const std::string& title);
  static cocos2d::ui::Text* addValueText(cocos2d::Node* row, const std::string& text);
  static cocos2d::ui::Button* addArrow(cocos2d::Node* row);
  static void addBottomLine(cocos2d::Node* row, const cocos2d::Color3B& colour);
  // Room for the value between the title and the arrow.
  static float valueWidth(const cocos2d::Node* row, const cocos2d::ui::Text* title);
};
