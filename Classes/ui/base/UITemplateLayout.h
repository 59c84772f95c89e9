// Generic form pieces: rows of one text that size themselves to it, colour
// blocks, separator lines, spacers, vertical stacking and "..." shortening.
// UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"
#include "ui/base/CustomText.h"

class UITemplateLayout : public cocos2d::ui::Layout {
 public:
  static UITemplateLayout* create();
  bool init() override { return cocos2d::ui::Layout::init(); }

  static UITemplateLayout* createColorBlock(const cocos2d::Size& size, const cocos2d::Color3B& colour, int opacity);
  static UITemplateLayout* createLine(const cocos2d::Size& size, const cocos2d::Color3B& colour, int opacity,
                                      int inset);
  static cocos2d::ui::Layout* createSpacer(const cocos2d::Size& size);
  // Lays the children out top to bottom and makes the node as high as they are.
  static void stackChildren(cocos2d::Node* node);
  // The text, cut at a character boundary and ended with "..." when it is
  // wider than maxWidth.
  static std::string ellipsizeText(const std::string& text, const std::string& fontName, int fontSize,
                                   float maxWidth);

  // Rows of one text; a text too wide for the row wraps and the row grows.
  bool initTextRow(const cocos2d::Size& size, const std::string& text, int fontSize);
  bool initSmallTextRow(const cocos2d::Size& size, const std::string& text, int unused);
  bool initSmallLeftRow(const cocos2d::Size& size, const std::string& text, int unused);
  bool initLeftRow(const cocos2d::Size& size, const std::string& text, int unused);
  bool initMarginLeftRow(const cocos2d::Size& size, const std::string& text, int unused);
  bool initIndentedLeftRow(const cocos2d::Size& size, const std::string& text, int indent);
  bool initWrappedLeftRow(const cocos2d::Size& size, const std::string& text, int unused);

  void setTextColor(const cocos2d::Color3B& colour);
  void setTextFontSize(int size);
  void setTitleText(const std::string& text);
  void setTitleFontSize(int size);

  CustomText* titleText = nullptr;
  CustomText* text = nullptr;

 private:
  enum class Wrap { kWhenWider, kAlways };
  // anchorX 0.5 centres the text in the row, 0 starts it at x.
  CustomText* addRowText(const cocos2d::Size& size, const std::string& str, int fontSize, float anchorX, float x,
                         float wrapAbove, Wrap wrap, const cocos2d::Color4B& colour);
};
