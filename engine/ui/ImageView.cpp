/*
 * Shows a region of one texture, either stretched over the widget's box or drawn as nine-slice.
 * Loading an image selects its full area, and setTextureRect() may then narrow it; both pass the
 * region's size to the widget, which may adopt it as its own. Nine-slice mode turns that
 * adaptation off so that a size set by the caller holds.
 */
#include "ui/ImageView.h"

#include <new>

#include "base/Director.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace cocos2d {
namespace ui {

ImageView::ImageView() { ignoreSize_ = true; }

ImageView::~ImageView() { CC_SAFE_RELEASE(texture_); }

ImageView* ImageView::create() {
  auto* v = new (std::nothrow) ImageView();
  if (v && v->init()) {
    v->autorelease();
    return v;
  }
  delete v;
  return nullptr;
}

ImageView* ImageView::create(const std::string& imageFileName, TextureResType texType) {
  auto* v = new (std::nothrow) ImageView();
  if (v && v->init(imageFileName, texType)) {
    v->autorelease();
    return v;
  }
  delete v;
  return nullptr;
}

bool ImageView::init() { return Widget::init(); }

bool ImageView::init(const std::string& imageFileName, TextureResType texType) {
  if (!init()) return false;
  loadTexture(imageFileName, texType);
  return true;
}

void ImageView::loadTexture(const std::string& fileName, TextureResType texType) {
  if (fileName.empty()) return;
  Texture2D* tex = Director::getInstance()->getTextureCache()->addImage(fileName);
  // Retaining before releasing keeps the texture alive when the same image is loaded again.
  CC_SAFE_RETAIN(tex);
  CC_SAFE_RELEASE(texture_);
  texture_ = tex;
  fileName_ = fileName;
  textureRect_ = Rect(0, 0, static_cast<float>(tex->getPixelsWide()), static_cast<float>(tex->getPixelsHigh()));
  updateContentSizeWithTextureSize(getVirtualRendererSize());
  Renderer::invalidate();
}

// Call this after loadTexture(), which resets the region to the whole image. A region of 64 by 32
// at (10, 20) reports a natural size of 64 by 32.
void ImageView::setTextureRect(const Rect& rect) {
  textureRect_ = rect;
  updateContentSizeWithTextureSize(getVirtualRendererSize());
  Renderer::invalidate();
}

void ImageView::setScale9Enabled(bool enabled) {
  // Needed for more than speed: a second enabling call would save the already cleared flag in
  // prevIgnoreSize_ and lose the caller's setting.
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

void ImageView::setCapInsets(const Rect& capInsets) {
  capInsets_ = capInsets;
  Renderer::invalidate();
}

Size ImageView::getVirtualRendererSize() const {
  if (!texture_) return Size::ZERO;
  return textureRect_.size;
}

void ImageView::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  if (!texture_) return;
  Rect box(0, 0, contentSize_.width, contentSize_.height);
  Color4B tint(displayedColor_, displayedOpacity_);
  if (scale9_) {
    renderer->drawTexture9(texture_, capInsets_, transform, box, tint);
  } else {
    renderer->drawTexture(texture_, textureRect_, transform, box, tint);
  }
}

std::string ImageView::getDescription() const { return "<ImageView | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
