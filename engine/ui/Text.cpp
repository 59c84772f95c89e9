/*
 * Shows a string through a Label that the widget owns and draws itself instead of adding as a
 * child. Text and font setters change the label first and then call textChanged, which passes the
 * label's new size on to the widget's size logic and asks for a redraw. With an imposed size the
 * flow runs the other way: onSizeChanged hands that size to the label for wrapping. Most methods
 * use label_ unchecked, so init must have succeeded before they are called.
 */
#include "ui/Text.h"

#include <new>

#include "2d/Label.h"
#include "renderer/Renderer.h"

namespace cocos2d {
namespace ui {

Text::Text() { ignoreSize_ = true; }

Text::~Text() { CC_SAFE_RELEASE(label_); }

Text* Text::create() {
  auto* t = new (std::nothrow) Text();
  if (t && t->init()) {
    t->autorelease();
    return t;
  }
  delete t;
  return nullptr;
}

Text* Text::create(const std::string& textContent, const std::string& fontName, float fontSize) {
  auto* t = new (std::nothrow) Text();
  if (t && t->init(textContent, fontName, fontSize)) {
    t->autorelease();
    return t;
  }
  delete t;
  return nullptr;
}

bool Text::init() {
  if (!Widget::init()) return false;
  // The check lets init run again without leaking the first label.
  if (!label_) {
    label_ = Label::create();
    if (!label_) return false;
    label_->retain();
    label_->setSystemFontSize(10);
    label_->setSystemFontName("");
  }
  return true;
}

bool Text::init(const std::string& textContent, const std::string& fontName, float fontSize) {
  if (!init()) return false;
  // The length test makes a bare ".ttf" a system font, while "a.ttf" counts as TTF. The match is
  // case-sensitive, and the type is only recorded: the label gets the name the same way in both
  // cases.
  type_ = fontName.size() > 4 && fontName.ends_with(".ttf") ? Type::TTF : Type::SYSTEM;
  label_->setSystemFontName(fontName);
  label_->setSystemFontSize(fontSize);
  // The text goes in last, so it is measured with the final font and size.
  setString(textContent);
  return true;
}

void Text::textChanged() {
  updateContentSizeWithTextureSize(label_->getContentSize());
  Renderer::invalidate();
}

void Text::setString(const std::string& text) {
  // Setting the same text again stops here and costs no measuring, layout or redraw.
  if (text == label_->getString()) return;
  label_->setString(text);
  textChanged();
}

const std::string& Text::getString() const { return label_->getString(); }

ssize_t Text::getStringLength() const {
  ssize_t n = 0;
  for (unsigned char c : label_->getString()) {
    // Counts UTF-8 code points by skipping continuation bytes, whose top bits are 10. The letter é
    // is the bytes C3 A9: C3 is counted and A9 is not, so the result is 1.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

void Text::setFontSize(float size) {
  label_->setSystemFontSize(size);
  textChanged();
}

float Text::getFontSize() const { return label_->getSystemFontSize(); }

void Text::setFontName(const std::string& name) {
  type_ = name.size() > 4 && name.ends_with(".ttf") ? Type::TTF : Type::SYSTEM;
  label_->setSystemFontName(name);
  textChanged();
}

const std::string& Text::getFontName() const { return label_->getSystemFontName(); }

void Text::setTextAreaSize(const Size& size) {
  textAreaSize_ = size;
  label_->setDimensions(size.width, size.height);
  // Has to precede textChanged, which applies customSize_ when the widget isn't adapting to its
  // content.
  if (!ignoreSize_) customSize_ = size;
  textChanged();
}

const Size& Text::getTextAreaSize() const {
  // Read back from the label because onSizeChanged can also alter its dimensions; the member
  // exists so that a reference can be returned.
  textAreaSize_ = label_->getDimensions();
  return textAreaSize_;
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment) { label_->setHorizontalAlignment(alignment); }
TextHAlignment Text::getTextHorizontalAlignment() const { return label_->getHorizontalAlignment(); }
void Text::setTextVerticalAlignment(TextVAlignment alignment) { label_->setVerticalAlignment(alignment); }
TextVAlignment Text::getTextVerticalAlignment() const { return label_->getVerticalAlignment(); }
void Text::setTextColor(const Color4B& color) { label_->setTextColor(color); }
const Color4B& Text::getTextColor() const { return label_->getTextColor(); }

Size Text::getAutoRenderSize() {
  Size s = label_->getContentSize();
  return s;
}

Size Text::getVirtualRendererSize() const { return label_ ? label_->getContentSize() : Size::ZERO; }
Node* Text::getVirtualRenderer() { return label_; }

void Text::onSizeChanged() {
  // With an imposed size the text wraps inside it.
  if (!ignoreSize_ && label_ && customSize_.width > 0) {
    label_->setDimensions(customSize_.width, customSize_.height);
  }
  Widget::onSizeChanged();
}

void Text::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  Size ls = label_->getContentSize();
  AffineTransform centred = transform;
  float dx = (contentSize_.width - ls.width) / 2, dy = (contentSize_.height - ls.height) / 2;
  // The offset passes through the matrix, so it follows the widget's own axes when scaled or
  // rotated. A 60 by 20 label in a 100 by 40 widget gives dx = 20 and dy = 10; at scale 2 that
  // moves the origin by 40 and 20.
  centred.tx += transform.a * dx + transform.c * dy;
  centred.ty += transform.b * dx + transform.d * dy;
  label_->drawInto(renderer, centred, displayedColor_, displayedOpacity_);
}

std::string Text::getDescription() const { return "<Text | Name = " + name_ + ", \"" + getString() + "\">"; }

}  // namespace ui
}  // namespace cocos2d
