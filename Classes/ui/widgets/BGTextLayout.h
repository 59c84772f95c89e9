// A text on a tinted white panel that grows to fit a text too long for one
// line. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class BGTextLayout : public cocos2d::ui::Layout {
 public:
  // Panel 0.8 of the height, text inset by 5% of the panel; grows.
  static BGTextLayout* createInset(const cocos2d::Size& size, const cocos2d::Color3B& panelColour, int opacity,
                                   const std::string& text, int fontSize, int extraHeight);
  // As createInset with the text 4 units from the panel's edge.
  static BGTextLayout* createFlush(const cocos2d::Size& size, const cocos2d::Color3B& panelColour, int opacity,
                                   const std::string& text, int fontSize, int extraHeight);
  // Panel of the full height; the layout keeps its height.
  static BGTextLayout* createFitted(const cocos2d::Size& size, const cocos2d::Color3B& panelColour, int opacity,
                                    const std::string& text, int fontSize, int extraHeight);
  bool init() override { return cocos2d::ui::Layout::init(); }

  cocos2d::ui::ImageView* panel = nullptr;
  cocos2d::ui::Text* text = nullptr;

 private:
  enum class Style { kInset, kFlush, kFitted };
  static BGTextLayout* createStyled(Style style, const cocos2d::Size& size, const cocos2d::Color3B& panelColour,
                                    int opacity, const std::string& text, int fontSize, int extraHeight);
  void build(Style style, const cocos2d::Size& size, const cocos2d::Color3B& panelColour, int opacity,
             const std::string& text, int fontSize, int extraHeight);
};
