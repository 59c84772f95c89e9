// A text widget: a label measured and drawn with the shared wrap rule, its
// size following the text unless a text area is imposed. UI thread.
#pragma once

#include <string>

#include "ui/Widget.h"

namespace cocos2d {

class Label;

namespace ui {

class Text : public Widget {
 public:
  enum class Type { SYSTEM, TTF };

  static Text* create();
  static Text* create(const std::string& textContent, const std::string& fontName, float fontSize);
  bool init() override;
  virtual bool init(const std::string& textContent, const std::string& fontName, float fontSize);
  ~Text() override;

  virtual void setString(const std::string& text);
  virtual const std::string& getString() const;
  ssize_t getStringLength() const;
  virtual void setFontSize(float size);
  virtual float getFontSize() const;
  virtual void setFontName(const std::string& name);
  virtual const std::string& getFontName() const;
  Type getType() const { return type_; }
  void setTouchScaleChangeEnabled(bool enabled) { touchScaleChange_ = enabled; }
  bool isTouchScaleChangeEnabled() const { return touchScaleChange_; }

  // Width > 0 wraps the text at that width; height > 0 fixes the height.
  virtual void setTextAreaSize(const Size& size);
  virtual const Size& getTextAreaSize() const;
  void setTextHorizontalAlignment(TextHAlignment alignment);
  TextHAlignment getTextHorizontalAlignment() const;
  void setTextVerticalAlignment(TextVAlignment alignment);
  TextVAlignment getTextVerticalAlignment() const;
  void setTextColor(const Color4B& color);
  const Color4B& getTextColor() const;
  void enableShadow(const Color4B& = Color4B::BLACK, const Size& = Size(2, -2), int = 0) {}
  void enableOutline(const Color4B&, int = 1) {}
  void disableEffect() {}
  Size getAutoRenderSize();

  Size getVirtualRendererSize() const override;
  Node* getVirtualRenderer() override;
  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
  std::string getDescription() const override;

 protected:
  Text();
  void onSizeChanged() override;
  void textChanged();

  Label* label_ = nullptr;  // one reference; drawn by this widget, not a child
  Type type_ = Type::SYSTEM;
  bool touchScaleChange_ = false;
  mutable Size textAreaSize_;
};

}  // namespace ui
}  // namespace cocos2d
