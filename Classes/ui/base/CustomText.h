// A text that can make its height follow its wrapped content. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class CustomText : public cocos2d::ui::Text {
 public:
  static CustomText* create(const std::string& text, const std::string& fontName, int fontSize);

  void setAutoHeight(bool autoHeight);
  bool isAutoHeight() const { return autoHeight; }
  // With auto height, the given height is replaced by the wrapped height.
  virtual void setTextAreaSize(const cocos2d::Size& size);
  virtual void setFontName(const std::string& name);
  virtual void setFontSize(int size);
  // The height of the current text wrapped at the given width.
  float measureHeight(float width);

 private:
  void remeasure();

  bool autoHeight = false;
};
