/*
 * Lays text out and renders it lazily. Setters only raise dirty flags and ask for a redraw; the
 * first size or line query, or the next draw, wraps and measures the text, and only drawing
 * renders it to a texture. That texture is then reused until the text, font, box or alignment
 * changes.
 */
#include "2d/Label.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "renderer/FontManager.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace cocos2d {

Label::Label() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

Label::~Label() {
  if (texture_) texture_->release();
}

Label* Label::create() {
  auto* l = new (std::nothrow) Label();
  if (l && l->init()) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
  Label* l = create();
  if (!l) return nullptr;
  l->ttf_ = TTFConfig(fontFilePath, fontSize);
  l->dimensions_ = dimensions;
  l->hAlign_ = hAlignment;
  l->vAlign_ = vAlignment;
  // The fields above are set without marking anything, because a new label starts with both flags
  // raised.
  l->setString(text);
  return l;
}

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth) {
  return createWithTTF(text, config.fontFilePath, config.fontSize, Size(static_cast<float>(maxLineWidth), 0),
                       hAlignment, TextVAlignment::TOP);
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment) {
  // The font name takes the place of the font path, so both kinds of label share one way through.
  return createWithTTF(text, font, fontSize, dimensions, hAlignment, vAlignment);
}

void Label::markDirty() {
  layoutDirty_ = true;
  textureDirty_ = true;
  Renderer::invalidate();
}

void Label::setString(const std::string& text) {
  // Equal text is skipped only when the layout is current.
  if (text == text_ && !layoutDirty_) return;
  text_ = text;
  markDirty();
}

// Makes no comparison, so setting the same config again still costs a new layout and texture.
bool Label::setTTFConfig(const TTFConfig& config) {
  ttf_ = config;
  markDirty();
  return true;
}

void Label::setSystemFontName(const std::string& font) {
  if (font == ttf_.fontFilePath) return;
  ttf_.fontFilePath = font;
  markDirty();
}

void Label::setSystemFontSize(float size) {
  if (size == ttf_.fontSize) return;
  ttf_.fontSize = size;
  markDirty();
}

void Label::setDimensions(float width, float height) {
  if (width == dimensions_.width && height == dimensions_.height) return;
  dimensions_ = Size(width, height);
  markDirty();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
  if (h == hAlign_ && v == vAlign_) return;
  hAlign_ = h;
  vAlign_ = v;
  // Alignment moves text inside the box but changes neither the lines nor the size, so the layout
  // is kept.
  textureDirty_ = true;
  Renderer::invalidate();
}

void Label::setTextColor(const Color4B& color) {
  if (color == textColor_) return;
  // The colour is applied as a tint while drawing, so the texture stays valid.
  textColor_ = color;
  Renderer::invalidate();
}

void Label::layoutText() const {
  if (!layoutDirty_) return;
  // Cleared first, so a size query made during the layout returns instead of recursing.
  layoutDirty_ = false;
  FontManager* fm = FontManager::getInstance();
  lineHeight_ = fm->lineHeight(ttf_.fontFilePath, ttf_.fontSize);
  lines_.clear();
  Size size;
  if (!text_.empty()) {
    lines_ = fm->wrap(ttf_.fontFilePath, ttf_.fontSize, text_, dimensions_.width);
    float widest = 0;
    for (const auto& line : lines_) widest = std::max(widest, fm->measureWidth(ttf_.fontFilePath, ttf_.fontSize, line));
    size = Size(std::ceil(widest), lineHeight_ * static_cast<float>(lines_.size()));
  }
  // A fixed dimension replaces the measured one, even for empty text.
  if (dimensions_.width > 0) size.width = dimensions_.width;
  if (dimensions_.height > 0) size.height = dimensions_.height;
  const_cast<Label*>(this)->Node::setContentSize(size);
}

// Measures on demand; contentSize_ read directly may be out of date until this or another layout
// query runs.
const Size& Label::getContentSize() const {
  layoutText();
  return contentSize_;
}

int Label::getStringNumLines() const {
  layoutText();
  return static_cast<int>(lines_.size());
}

float Label::getLineHeight() const {
  layoutText();
  return lineHeight_;
}

void Label::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  drawInto(renderer, transform, displayedColor_, displayedOpacity_);
}

void Label::drawInto(Renderer* renderer, const AffineTransform& transform, const Color3B& color,
                     uint8_t opacity) {
  layoutText();
  int w = static_cast<int>(std::ceil(contentSize_.width));
  int h = static_cast<int>(std::ceil(contentSize_.height));
  // Empty text stops here with the texture flag still raised.
  if (lines_.empty() || w <= 0 || h <= 0) return;
  if (textureDirty_ || !texture_) {
    textureDirty_ = false;
    std::vector<uint8_t> px;
    if (!FontManager::getInstance()->render(ttf_.fontFilePath, ttf_.fontSize, lines_, w, h, hAlign_, vAlign_, &px)) {
      return;
    }
    // One texture object is kept for the label's life and refilled on each change.
    if (!texture_) texture_ = new Texture2D();
    texture_->initWithData(px.data(), static_cast<ssize_t>(px.size()), Texture2D::PixelFormat::RGBA8888, w, h,
                           Size(static_cast<float>(w), static_cast<float>(h)));
  }
  // Each channel is scaled by the node's: text 200 with node colour 128 gives 200 * 128 / 255 =
  // 100, and 255 leaves it unchanged.
  Color4B tint(static_cast<uint8_t>(textColor_.r * color.r / 255), static_cast<uint8_t>(textColor_.g * color.g / 255),
               static_cast<uint8_t>(textColor_.b * color.b / 255), static_cast<uint8_t>(textColor_.a * opacity / 255));
  renderer->drawTexture(texture_, Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), transform,
                        Rect(0, 0, static_cast<float>(w), static_cast<float>(h)), tint);
}

}  // namespace cocos2d
