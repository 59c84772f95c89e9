/*
 * Draws nodes into an off-screen texture and keeps a copy of the pixels for saving. begin pushes
 * the texture as the renderer's target, nodes are then visited, and end reads the pixels back
 * before popping it. newImage and saveToFile work from that copy, so they need an earlier end that
 * read it successfully.
 */
#include "2d/RenderTexture.h"

#include <cmath>
#include <new>

#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "renderer/Renderer.h"

namespace cocos2d {

namespace {

Renderer* currentRenderer() {
  GLView* view = Director::getInstance()->getOpenGLView();
  return view ? view->getRenderer() : nullptr;
}

// Clamps to 0..1 before scaling to a byte: 0.5 gives lround(127.5) = 128, and 1.7 gives 255.
uint8_t unit(float v) { return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); }

}  // namespace

RenderTexture* RenderTexture::create(int width, int height, Texture2D::PixelFormat) {
  auto* rt = new (std::nothrow) RenderTexture();
  if (rt && rt->initWithSize(width, height)) {
    rt->autorelease();
    return rt;
  }
  delete rt;
  return nullptr;
}

bool RenderTexture::initWithSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > Image::MAX_SIDE || height > Image::MAX_SIDE) return false;
  width_ = width;
  height_ = height;
  target_ = new Texture2D();
  if (!target_->initWithData(nullptr, 0, Texture2D::PixelFormat::RGBA8888, width, height,
                             Size(static_cast<float>(width), static_cast<float>(height)))) {
    // create deletes the object on failure, and the destructor then releases target_.
    return false;
  }
  sprite_ = Sprite::createWithTexture(target_);
  if (!sprite_) return false;
  // The sprite comes autoreleased, so this reference keeps it until the destructor.
  sprite_->retain();
  setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
  return true;
}

RenderTexture::~RenderTexture() {
  // The target is popped before its reference is dropped.
  if (drawing_) end();
  CC_SAFE_RELEASE(sprite_);
  CC_SAFE_RELEASE(target_);
}

void RenderTexture::begin() { beginWithClear(0, 0, 0, 0); }

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
  Renderer* renderer = currentRenderer();
  if (drawing_ || !renderer) return;
  drawing_ = renderer->pushTarget(target_, Color4B(unit(r), unit(g), unit(b), unit(a)));
}

void RenderTexture::clear(float r, float g, float b, float a) {
  // beginWithClear ignores a call made while drawing, so an open pass is closed first.
  if (drawing_) end();
  beginWithClear(r, g, b, a);
  end();
}

void RenderTexture::end() {
  Renderer* renderer = currentRenderer();
  if (!drawing_ || !renderer) return;
  // Read while target_ is still the renderer's current target.
  hasPixels_ = renderer->readPixels(&pixels_);
  renderer->popTarget();
  drawing_ = false;
}

Image* RenderTexture::newImage(bool) {
  if (!hasPixels_) return nullptr;
  auto* copy = new Image();
  // A separate copy, so the image stays as it is when a later pass refills pixels_.
  std::vector<uint8_t> px(pixels_.getData(), pixels_.getData() + pixels_.getDataLen());
  copy->initWithPixels(std::move(px), pixels_.getWidth(), pixels_.getHeight());
  return copy;
}

bool RenderTexture::saveToFile(const std::string& fileName, Image::Format format, bool isRGBA,
                               std::function<void(RenderTexture*, const std::string&)> callback) {
  if (!hasPixels_) {
    log("RenderTexture: nothing drawn to save as %s", fileName.c_str());
    return false;
  }
  std::string path = fileName;
  // shots/a.png goes under the writable path, while /tmp/a.png is used unchanged.
  if (path.empty() || path[0] != '/') path = FileUtils::getInstance()->getWritablePath() + fileName;
  bool ok = pixels_.saveToFile(path, !isRGBA);
  // Runs before this call returns, with the full path, and only after a successful write.
  if (ok && callback) callback(this, path);
  return ok;
}

bool RenderTexture::saveToFile(const std::string& fileName, bool isRGBA,
                               std::function<void(RenderTexture*, const std::string&)> callback) {
  return saveToFile(fileName, Image::Format::PNG, isRGBA, std::move(callback));
}

}  // namespace cocos2d
