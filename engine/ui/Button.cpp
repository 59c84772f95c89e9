/*
 * Draws a clickable widget from up to three textures and a title label. The load methods fill the
 * texture slots through setTexture(), and draw() picks a slot from enabled_ and highlight_ each
 * time, so a press change needs only a redraw. The button holds a reference to the label and to
 * each texture it shows. init() must succeed before the title methods or draw() are called, since
 * they use title_ unchecked. The natural size comes from the normal texture, or from the title
 * when there is none.
 */
#include "ui/Button.h"

#include <new>

#include "2d/Label.h"
#include "base/Director.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace cocos2d {
namespace ui {

Button::Button() { ignoreSize_ = true; }

Button::~Button() {
  CC_SAFE_RELEASE(normal_);
  CC_SAFE_RELEASE(pressed_);
  CC_SAFE_RELEASE(disabled_);
  CC_SAFE_RELEASE(title_);
}

// The result is autoreleased, so a caller that keeps it must retain it or give it to an owner that
// does. When init() fails the button is deleted, and the destructor copes with slots that are
// still null.
Button* Button::create() {
  auto* b = new (std::nothrow) Button();
  if (b && b->init()) {
    b->autorelease();
    return b;
  }
  delete b;
  return nullptr;
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, TextureResType texType) {
  auto* b = new (std::nothrow) Button();
  if (b && b->init(normalImage, selectedImage, disableImage, texType)) {
    b->autorelease();
    return b;
  }
  delete b;
  return nullptr;
}

bool Button::init() {
  if (!Widget::init()) return false;
  // A repeated init() keeps the existing label and its text.
  if (!title_) {
    title_ = Label::create();
    if (!title_) return false;
    title_->retain();
    title_->setSystemFontSize(14);
    title_->setAlignment(TextHAlignment::CENTER, TextVAlignment::CENTER);
  }
  setTouchEnabled(true);
  return true;
}

bool Button::init(const std::string& normalImage, const std::string& selectedImage,
                  const std::string& disableImage, TextureResType texType) {
  if (!init()) return false;
  loadTextures(normalImage, selectedImage, disableImage, texType);
  return true;
}

void Button::setTexture(Texture2D** slot, const std::string& file) {
  // An empty name clears the slot; a file that cannot be loaded fills it with the cache's
  // placeholder.
  Texture2D* tex = file.empty() ? nullptr : Director::getInstance()->getTextureCache()->addImage(file);
  // Retaining first means that setting the same texture again cannot drop its last reference in
  // between.
  CC_SAFE_RETAIN(tex);
  CC_SAFE_RELEASE(*slot);
  *slot = tex;
  Renderer::invalidate();
}

void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType texType) {
  loadTextureNormal(normal, texType);
  loadTexturePressed(selected, texType);
  loadTextureDisabled(disabled, texType);
}

void Button::loadTextureNormal(const std::string& normal, TextureResType texType) {
  setTexture(&normal_, normal);
  updateContentSizeWithTextureSize(getVirtualRendererSize());
}

// Leaves the size alone: draw() stretches the pressed and disabled images to the same box as the
// normal one.
void Button::loadTexturePressed(const std::string& selected, TextureResType texType) {
  setTexture(&pressed_, selected);
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType texType) {
  setTexture(&disabled_, disabled);
}

void Button::setCapInsets(const Rect& capInsets) {
  capInsets_ = capInsets;
  Renderer::invalidate();
}

void Button::setScale9Enabled(bool enabled) {
  // Without this return a second enable would overwrite prevIgnoreSize_, and the setting from
  // before scale9 would be lost.
  if (scale9_ == enabled) return;
  scale9_ = enabled;
  if (enabled) {
    prevIgnoreSize_ = ignoreSize_;
    ignoreContentAdaptWithSize(false);
  } else {
    ignoreContentAdaptWithSize(prevIgnoreSize_);
  }
  Renderer::invalidate();
}

Size Button::getNormalTextureSize() const { return normal_ ? normal_->getContentSize() : Size::ZERO; }

Size Button::getVirtualRendererSize() const {
  // A title counts only while there is no normal texture, which is why the title setters update
  // the size just in that case.
  if (!normal_ && title_ && !title_->getString().empty()) return title_->getContentSize();
  return getNormalTextureSize();
}

void Button::setTitleText(const std::string& text) {
  title_->setString(text);
  if (!normal_) updateContentSizeWithTextureSize(getVirtualRendererSize());
}

const std::string& Button::getTitleText() const { return title_->getString(); }

// Takes the alpha from the label's current text colour, so only the hue changes.
void Button::setTitleColor(const Color3B& color) { title_->setTextColor(Color4B(color, title_->getTextColor().a)); }

Color3B Button::getTitleColor() const { return Color3B(title_->getTextColor()); }

void Button::setTitleFontSize(float size) {
  title_->setSystemFontSize(size);
  if (!normal_) updateContentSizeWithTextureSize(getVirtualRendererSize());
}

float Button::getTitleFontSize() const { return title_->getSystemFontSize(); }

void Button::setTitleFontName(const std::string& fontName) {
  title_->setSystemFontName(fontName);
  if (!normal_) updateContentSizeWithTextureSize(getVirtualRendererSize());
}

const std::string& Button::getTitleFontName() const { return title_->getSystemFontName(); }

void Button::setTitleAlignment(TextHAlignment h) { title_->setHorizontalAlignment(h); }

void Button::setTitleAlignment(TextHAlignment h, TextVAlignment v) { title_->setAlignment(h, v); }

void Button::onPressStateChangedToNormal() { Renderer::invalidate(); }
void Button::onPressStateChangedToPressed() { Renderer::invalidate(); }

void Button::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  Texture2D* tex = normal_;
  // Disabled wins over highlighted, and a state without its own image falls through, in the end to
  // the normal texture.
  if (!enabled_ && disabled_) tex = disabled_;
  else if (highlight_ && pressed_) tex = pressed_;
  AffineTransform t = transform;
  if (highlight_ && !pressed_ && pressedActionEnabled_ && zoomScale_ != 0) {
    // Grow about the centre; the hit area stays as it is.
    float k = 1 + zoomScale_;
    float cx = contentSize_.width / 2, cy = contentSize_.height / 2;
    AffineTransform zoom;
    zoom.a = zoom.d = k;
    // Keeps the centre fixed: with width 100 and zoomScale_ 0.1, k is 1.1 and tx is 50 - 55 = -5,
    // so the edges 0 and 100 land on -5 and 105.
    zoom.tx = cx - k * cx;
    zoom.ty = cy - k * cy;
    t = transform.concat(zoom);
  }
  Rect box(0, 0, contentSize_.width, contentSize_.height);
  Color4B tint(displayedColor_, displayedOpacity_);
  if (tex) {
    if (scale9_) {
      renderer->drawTexture9(tex, capInsets_, t, box, tint);
    } else {
      renderer->drawTexture(tex, Rect(0, 0, static_cast<float>(tex->getPixelsWide()), static_cast<float>(tex->getPixelsHigh())),
                            t, box, tint);
    }
  }
  if (title_->getString().empty()) return;
  Size ls = title_->getContentSize();
  AffineTransform centred = t;
  float dx = (contentSize_.width - ls.width) / 2, dy = (contentSize_.height - ls.height) / 2;
  // The offset goes through the matrix, so the title follows scale and rotation, press zoom
  // included. In a 100 wide button a 60 wide title has dx = 20; with the zoom above it starts at
  // -5 + 22 = 17 and, drawn 66 wide, is still centred on 50.
  centred.tx += t.a * dx + t.c * dy;
  centred.ty += t.b * dx + t.d * dy;
  title_->drawInto(renderer, centred, displayedColor_, displayedOpacity_);
}

std::string Button::getDescription() const { return "<Button | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
