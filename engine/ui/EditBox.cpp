/*
 * Holds UTF-8 text and draws it, or a placeholder, over a background while acting as the target of
 * keyboard input. A touch ending on the box attaches it to the input method, which then delivers
 * typed text, deletions and compositions through the delegate overrides. These change text_ or
 * composition_, and refreshLabels() carries the result to the visible label, so the label is never
 * the source of the text. Detaching by the keyboard's return, an outside touch, disabling or
 * leaving the scene goes through closeKeyboard(), with cleanup and end notices in
 * didDetachWithIME().
 */
#include "ui/EditBox.h"

#include <algorithm>
#include <new>

#include "2d/Label.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/Touch.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace cocos2d {
namespace ui {

namespace {

// Left and right inner padding of the text.
constexpr float kPadding = 5.0f;
// Runs before every other listener so a tap anywhere can end editing; it
// never claims the touch.
constexpr int kOutsidePriority = -100000;

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For "é", bytes C3 A9, only
// C3 counts, giving 1.
size_t countChars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Splits UTF-8 into characters; a broken sequence is dropped byte by byte.
std::vector<std::pair<uint32_t, std::string>> characters(const std::string& s) {
  std::vector<std::pair<uint32_t, std::string>> out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: E3 >> 4 is 14, so three bytes. A stray
    // continuation byte matches no case and gets 0.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // The length test also keeps the loop below from reading past the end when a sequence is cut
    // short.
    if (n == 0 || i + n > s.size()) {
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte; each further byte adds six. E3 81 82 goes 0x3,
    // 0xC1, 0x3042.
    uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Only the lead byte is skipped, so a valid character right behind it survives: C3 41 still
    // yields "A".
    if (!ok) {
      ++i;
      continue;
    }
    out.emplace_back(cp, s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

EditBox::EditBox() = default;

EditBox::~EditBox() {
  // The listener's callback captures this box by bare pointer, so it must be unregistered before
  // the box is gone.
  if (outsideListener_) {
    Director::getInstance()->getEventDispatcher()->removeEventListener(outsideListener_);
    outsideListener_->release();
  }
  CC_SAFE_RELEASE(textLabel_);
  CC_SAFE_RELEASE(placeholderLabel_);
  CC_SAFE_RELEASE(background_);
}

EditBox* EditBox::create(const Size& size, const std::string& normalImage, TextureResType texType) {
  auto* e = new (std::nothrow) EditBox();
  if (e && e->initWithSizeAndBackgroundSprite(size, normalImage, texType)) {
    e->autorelease();
    return e;
  }
  delete e;
  return nullptr;
}

// Only the normal image is used; the box draws the same background in every state.
EditBox* EditBox::create(const Size& size, const std::string& normalImage, const std::string&,
                         const std::string&, TextureResType texType) {
  return create(size, normalImage, texType);
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, const std::string& normalImage,
                                              TextureResType) {
  if (!Widget::init()) return false;
  textLabel_ = Label::create();
  placeholderLabel_ = Label::create();
  if (!textLabel_ || !placeholderLabel_) return false;
  textLabel_->retain();
  placeholderLabel_->retain();
  textLabel_->setSystemFontSize(20);
  placeholderLabel_->setSystemFontSize(20);
  placeholderLabel_->setTextColor(placeholderColor_);
  if (!normalImage.empty()) {
    background_ = Director::getInstance()->getTextureCache()->addImage(normalImage);
    CC_SAFE_RETAIN(background_);
  }
  // Comes before setContentSize() so that the widget keeps the size given here instead of adapting
  // to its content.
  ignoreContentAdaptWithSize(false);
  setContentSize(size);
  setTouchEnabled(true);
  addTouchEventListener([this](Ref* sender, TouchEventType type) { touchDownAction(sender, type); });
  return true;
}

void EditBox::setContentSize(const Size& size) {
  Widget::setContentSize(size);
  Renderer::invalidate();
}

// Replaces the text as it stands: the mode filter and length limit apply to typing only, and the
// delegate is not told. A delegate can therefore call this from editBoxTextChanged() without being
// called again.
void EditBox::setText(const char* text) {
  text_ = text ? text : "";
  refreshLabels();
}

void EditBox::setFont(const char* fontName, int fontSize) {
  setFontName(fontName);
  setFontSize(fontSize);
}

void EditBox::setFontName(const char* fontName) { textLabel_->setSystemFontName(fontName ? fontName : ""); }
void EditBox::setFontSize(int fontSize) { textLabel_->setSystemFontSize(static_cast<float>(fontSize)); }

void EditBox::setFontColor(const Color4B& color) {
  fontColor_ = color;
  textLabel_->setTextColor(color);
}

void EditBox::setPlaceholderFont(const char* fontName, int fontSize) {
  setPlaceholderFontName(fontName);
  setPlaceholderFontSize(fontSize);
}

void EditBox::setPlaceholderFontName(const char* fontName) {
  placeholderLabel_->setSystemFontName(fontName ? fontName : "");
}

void EditBox::setPlaceholderFontSize(int fontSize) {
  placeholderLabel_->setSystemFontSize(static_cast<float>(fontSize));
}

void EditBox::setPlaceholderFontColor(const Color4B& color) {
  placeholderColor_ = color;
  placeholderLabel_->setTextColor(color);
}

void EditBox::setPlaceHolder(const char* text) {
  placeholder_ = text ? text : "";
  placeholderLabel_->setString(placeholder_);
}

// The label is rebuilt because switching to or from PASSWORD changes how text already entered is
// shown.
void EditBox::setInputFlag(InputFlag flag) {
  inputFlag_ = flag;
  refreshLabels();
}

void EditBox::setTextHorizontalAlignment(TextHAlignment alignment) {
  textLabel_->setHorizontalAlignment(alignment);
  placeholderLabel_->setHorizontalAlignment(alignment);
}

void EditBox::setEnabled(bool enabled) {
  // Ends editing first, so the delegate gets its end notices while the box is still enabled.
  if (!enabled) closeKeyboard();
  Widget::setEnabled(enabled);
}

void EditBox::touchDownAction(Ref*, TouchEventType controlEvent) {
  if (controlEvent == TouchEventType::ENDED) openKeyboard();
}

void EditBox::openKeyboard() { attachWithIME(); }

void EditBox::closeKeyboard() {
  if (isAttachedWithIME()) detachWithIME();
}

// Keeps a disabled box from taking the focus, even through a direct openKeyboard().
bool EditBox::canAttachWithIME() { return enabled_; }

void EditBox::didAttachWithIME() {
  // The listener exists only during editing. The null test prevents a second registration if
  // attaching is reported again.
  if (!outsideListener_) {
    outsideListener_ = EventListenerTouchOneByOne::create();
    outsideListener_->retain();
    outsideListener_->onTouchBegan = [this](Touch* touch, Event*) {
      if (!hitTest(touch->getLocation())) closeKeyboard();
      return false;
    };
    getEventDispatcher()->addEventListenerWithFixedPriority(outsideListener_, kOutsidePriority);
  }
  Renderer::invalidate();
  if (delegate_) delegate_->editBoxEditingDidBegin(this);
}

void EditBox::didDetachWithIME() {
  // Removed before the delegate runs, so the box is no longer watching for outside touches when
  // the end notices go out.
  if (outsideListener_) {
    getEventDispatcher()->removeEventListener(outsideListener_);
    outsideListener_->release();
    outsideListener_ = nullptr;
  }
  // Text still being composed is dropped, not added to text_.
  composition_.clear();
  refreshLabels();
  if (delegate_) {
    delegate_->editBoxEditingDidEndWithAction(this, EditBoxDelegate::EditBoxEndAction::UNKNOWN);
    delegate_->editBoxEditingDidEnd(this);
  }
}

// Control characters and DEL are refused in every mode. Modes without a case of their own, such as
// EMAIL_ADDRESS and URL, take everything else; no mode checks the text as a whole, so DECIMAL lets
// "1.2.3" through.
bool EditBox::accepts(uint32_t cp) const {
  if (cp < 0x20 || cp == 0x7F) return false;
  bool digit = cp >= '0' && cp <= '9';
  switch (inputMode_) {
    case InputMode::NUMERIC: return digit;
    case InputMode::DECIMAL: return digit || cp == '.' || cp == '-';
    case InputMode::PHONE_NUMBER: return digit || cp == '+' || cp == '*' || cp == '#' || cp == '-' || cp == ' ';
    default: return true;
  }
}

void EditBox::insertText(const char* text, size_t len) {
  if (!text || len == 0 || !enabled_) return;
  std::string in(text, len);
  // Only what precedes the first line break is inserted and the rest is discarded. With no break,
  // npos makes substr() take the whole string.
  size_t newline = in.find_first_of("\r\n");
  std::string typed = in.substr(0, newline);
  size_t count = countChars(text_);
  bool changed = false;
  for (auto& [cp, bytes] : characters(typed)) {
    // A refused character is skipped and the rest still tried, whereas reaching the limit ends the
    // loop. With a limit of 5 and "abcd" present, typing "xyz" adds only "x".
    if (!accepts(cp)) continue;
    if (maxLength_ > 0 && count >= static_cast<size_t>(maxLength_)) break;
    text_ += bytes;
    ++count;
    changed = true;
  }
  // Committed text takes the place of the composition, which would otherwise show up twice.
  composition_.clear();
  retain();  // the delegate may remove the box
  if (changed) textChanged();
  else refreshLabels();
  // The return key ends editing first, so the delegate hears of the text change, then the end of
  // editing, then the return. The attachment is tested again because the delegate may already have
  // closed the keyboard.
  if (newline != std::string::npos && isAttachedWithIME()) {
    closeKeyboard();
    if (delegate_) delegate_->editBoxReturn(this);
  }
  release();
}

void EditBox::deleteBackward() {
  if (text_.empty() || !enabled_) return;
  // Steps back over continuation bytes to remove a whole character: in 61 C3 A9 the cut moves from
  // 2 to 1, leaving "a".
  size_t cut = text_.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
  text_.erase(cut);
  // Keeps the box alive until textChanged() returns, should the delegate remove it.
  retain();
  textChanged();
  release();
}

void EditBox::setCompositionText(const std::string& text) {
  composition_ = text;
  refreshLabels();
}

// Labels are updated first, so the delegate sees a consistent box. It receives a reference to
// text_ itself, so a setText() inside the callback also changes the argument.
void EditBox::textChanged() {
  refreshLabels();
  if (delegate_) delegate_->editBoxTextChanged(this, text_);
}

void EditBox::refreshLabels() {
  std::string shown = text_;
  // One dot stands for each character, not each byte, and text_ itself stays unmasked.
  if (inputFlag_ == InputFlag::PASSWORD) {
    shown.clear();
    for (size_t i = countChars(text_); i > 0; --i) shown += "\xE2\x97\x8F";  // U+25CF
  }
  textLabel_->setString(shown + composition_);
  Renderer::invalidate();
}

void EditBox::onExit() {
  // A box leaving the scene must not keep the focus or its touch listener.
  closeKeyboard();
  Widget::onExit();
}

void EditBox::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  Rect box(0, 0, contentSize_.width, contentSize_.height);
  Color4B tint(displayedColor_, displayedOpacity_);
  if (background_) renderer->drawTexture9(background_, Rect::ZERO, transform, box, tint);
  bool empty = text_.empty() && composition_.empty();
  Label* label = empty ? placeholderLabel_ : textLabel_;
  Size ls = label->getContentSize();
  float x = kPadding;
  if (label->getHorizontalAlignment() == TextHAlignment::CENTER) x = (box.size.width - ls.width) / 2;
  if (label->getHorizontalAlignment() == TextHAlignment::RIGHT) x = box.size.width - kPadding - ls.width;
  // Long text shows its end, where the caret is.
  if (!empty && ls.width > box.size.width - 2 * kPadding) x = box.size.width - kPadding - ls.width;
  float y = (box.size.height - ls.height) / 2;
  AffineTransform at = transform;
  // Moves the origin by (x, y) along the box's own axes, so the text follows its rotation and
  // scale.
  at.tx += transform.a * x + transform.c * y;
  at.ty += transform.b * x + transform.d * y;
  renderer->pushClip(transform, box);
  if (!label->getString().empty()) label->drawInto(renderer, at, displayedColor_, displayedOpacity_);
  if (isAttachedWithIME()) {
    // With nothing typed the caret stands where the placeholder starts. It is 60% of the box
    // height and centred: 24 high at offset 8 in a box 40 high.
    float caretX = empty ? x : x + ls.width;
    float h = box.size.height * 0.6f;
    renderer->fillRect(transform, Rect(caretX + 1, (box.size.height - h) / 2, 2, h),
                       Color4B(fontColor_.r, fontColor_.g, fontColor_.b, displayedOpacity_));
  }
  renderer->popClip();
}

std::string EditBox::getDescription() const { return "<EditBox | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
