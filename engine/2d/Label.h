// A text node: the string laid out in lines by the shared wrap rule of the
// font manager, measured and drawn with the same face. UI thread.
#pragma once

#include <string>
#include <vector>

#include "2d/Node.h"

namespace cocos2d {

class Texture2D;

// The face and size used for both measuring and rendering. A plain string converts to a config of
// size 12.
struct TTFConfig {
  std::string fontFilePath;
  float fontSize = 12;
  TTFConfig(const std::string& path = "", float size = 12) : fontFilePath(path), fontSize(size) {}
};

// Content size follows from the text unless dimensions fix it, so it is worked out when asked for.
// The const getters may therefore run a layout and change the mutable members below.
class Label : public Node {
 public:
  static Label* create();
  static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                              const Size& dimensions = Size::ZERO,
                              TextHAlignment hAlignment = TextHAlignment::LEFT,
                              TextVAlignment vAlignment = TextVAlignment::TOP);
  // A maxLineWidth above 0 also becomes the label's fixed width, even when the text is narrower;
  // the height stays free.
  static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                              TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
  // Same as createWithTTF, with the font name used as the path.
  static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                     const Size& dimensions = Size::ZERO,
                                     TextHAlignment hAlignment = TextHAlignment::LEFT,
                                     TextVAlignment vAlignment = TextVAlignment::TOP);
  ~Label() override;

  virtual void setString(const std::string& text);
  virtual const std::string& getString() const { return text_; }
  // Always returns true; a font that can't be used is not reported here.
  bool setTTFConfig(const TTFConfig& config);
  const TTFConfig& getTTFConfig() const { return ttf_; }
  void setSystemFontName(const std::string& font);
  const std::string& getSystemFontName() const { return ttf_.fontFilePath; }
  void setSystemFontSize(float size);
  float getSystemFontSize() const { return ttf_.fontSize; }
  // Same value as getSystemFontName(), since one config serves both kinds of font.
  const std::string& getFontName() const { return ttf_.fontFilePath; }
  float getFontSize() const { return ttf_.fontSize; }

  // Width > 0 wraps lines at that width; height > 0 fixes the height.
  void setDimensions(float width, float height);
  // The requested box, where 0 means unset; getContentSize() gives the resulting size.
  Size getDimensions() const { return dimensions_; }
  void setWidth(float width) { setDimensions(width, dimensions_.height); }
  void setHeight(float height) { setDimensions(dimensions_.width, height); }
  // Same effect as setWidth(): the maximum is also the width the label takes.
  void setMaxLineWidth(float width) { setDimensions(width, dimensions_.height); }
  float getMaxLineWidth() const { return dimensions_.width; }
  void setAlignment(TextHAlignment h, TextVAlignment v);
  void setAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }
  void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }
  void setVerticalAlignment(TextVAlignment v) { setAlignment(hAlign_, v); }
  TextHAlignment getHorizontalAlignment() const { return hAlign_; }
  TextVAlignment getVerticalAlignment() const { return vAlign_; }
  void setTextColor(const Color4B& color);
  const Color4B& getTextColor() const { return textColor_; }
  // The effect and line break calls are accepted but change nothing.
  void enableOutline(const Color4B&, int = -1) {}
  void enableShadow(const Color4B& = Color4B::BLACK, const Size& = Size(2, -2), int = 0) {}
  void disableEffect() {}
  void setLineBreakWithoutSpace(bool) {}

  // Counts lines after wrapping, running a pending layout first; empty text has 0.
  int getStringNumLines() const;
  float getLineHeight() const;
  const Size& getContentSize() const override;

  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
  // Draws the text into a box of the given size (text widgets own a label
  // without making it a child). Colour and opacity are the final ones.
  void drawInto(Renderer* renderer, const AffineTransform& transform, const Color3B& color, uint8_t opacity);

 protected:
  Label();
  // For changes that affect wrapping or size; it makes both the layout and the texture stale.
  void markDirty();
  void layoutText() const;

  std::string text_;
  TTFConfig ttf_{"fonts/arial.ttf", 12};
  // 0 in either direction leaves that side to be measured from the text.
  Size dimensions_;
  TextHAlignment hAlign_ = TextHAlignment::LEFT;
  TextVAlignment vAlign_ = TextVAlignment::TOP;
  Color4B textColor_ = Color4B::WHITE;

  // Covers lines_, lineHeight_ and the content size, which are current only while this is false.
  mutable bool layoutDirty_ = true;
  mutable std::vector<std::string> lines_;
  mutable float lineHeight_ = 0;
  // One reference, released by the destructor; null until the first successful render.
  mutable Texture2D* texture_ = nullptr;
  // Separate from layoutDirty_, so an alignment change can redraw without wrapping again.
  mutable bool textureDirty_ = true;
};

}  // namespace cocos2d
