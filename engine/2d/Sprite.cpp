/*
 * Shows a rectangle of a texture as a node. The factories lead through initWithTexture to
 * setTexture and setTextureRect, which hold the texture's reference and make the content size
 * follow the rectangle; draw then turns both into one drawTexture call. The texture, rectangle and
 * flip setters call Renderer::invalidate, because the Director skips frames whose revision has not
 * changed.
 */
#include "2d/Sprite.h"

#include <new>

#include "base/Director.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace cocos2d {

Sprite::Sprite() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

Sprite::~Sprite() {
  if (texture_) texture_->release();
}

Sprite* Sprite::create() {
  auto* s = new (std::nothrow) Sprite();
  if (s && s->init()) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

Sprite* Sprite::create(const std::string& filename) {
  Texture2D* tex = Director::getInstance()->getTextureCache()->addImage(filename);
  return createWithTexture(tex);
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  // Checked here because the next line reads the texture's size; the overload with a rectangle
  // accepts null and gives a sprite that draws nothing.
  if (!texture) return nullptr;
  return createWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
  auto* s = new (std::nothrow) Sprite();
  if (s && s->initWithTexture(texture, rect)) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

bool Sprite::init() { return initWithTexture(nullptr, Rect::ZERO); }

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
  setTexture(texture);
  setTextureRect(rect);
  return true;
}

void Sprite::setTexture(const std::string& filename) {
  setTexture(Director::getInstance()->getTextureCache()->addImage(filename));
  // The old rectangle was meant for the previous image, so the whole new one replaces it; the
  // pointer overload leaves the rectangle as it is.
  if (texture_) setTextureRect(Rect(Vec2::ZERO, texture_->getContentSize()));
}

void Sprite::setTexture(Texture2D* texture) {
  if (texture == texture_) return;
  CC_SAFE_RETAIN(texture);
  CC_SAFE_RELEASE(texture_);
  texture_ = texture;
  Renderer::invalidate();
}

void Sprite::setTextureRect(const Rect& rect) {
  rect_ = rect;
  setContentSize(rect.size);
  Renderer::invalidate();
}

void Sprite::setFlippedX(bool flipped) {
  flipX_ = flipped;
  Renderer::invalidate();
}

void Sprite::setFlippedY(bool flipped) {
  flipY_ = flipped;
  Renderer::invalidate();
}

void Sprite::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  if (!texture_) return;
  // Texture pixels per content unit (textures made at another size than
  // their content size, e.g. size carriers for video).
  float kx = texture_->getContentSize().width > 0 ? texture_->getPixelsWide() / texture_->getContentSize().width : 1;
  float ky = texture_->getContentSize().height > 0 ? texture_->getPixelsHigh() / texture_->getContentSize().height : 1;
  // A texture 512 pixels wide with content width 256 gives kx 2, so a rectangle at x 10, 50 wide,
  // reads pixels 20 to 120.
  Rect src(rect_.origin.x * kx, rect_.origin.y * ky, rect_.size.width * kx, rect_.size.height * ky);
  AffineTransform t = transform;
  if (flipX_ || flipY_) {
    AffineTransform flip;
    flip.a = flipX_ ? -1 : 1;
    flip.d = flipY_ ? -1 : 1;
    // Negating x alone would mirror the picture out of the node's box; adding the width brings it
    // back, so at width 100, x 30 becomes 70.
    flip.tx = flipX_ ? contentSize_.width : 0;
    flip.ty = flipY_ ? contentSize_.height : 0;
    t = transform.concat(flip);
  }
  renderer->drawTexture(texture_, src, t, Rect(0, 0, contentSize_.width, contentSize_.height),
                        Color4B(displayedColor_, displayedOpacity_), blend_);
}

}  // namespace cocos2d
