/*
 * Loads pictures on demand and hands the same Texture2D to everyone who asks for the same key.
 * Each entry in textures_ holds the one reference its texture was created with, so callers get a
 * borrowed pointer and must retain it to keep it past a removal. Pictures loaded by name are
 * stored under their resolved path, while those passed in as an Image keep the key given. The
 * placeholder lives outside the map, so it stays until the destructor releases it.
 */
#include "renderer/TextureCache.h"

#include <vector>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "renderer/Texture2D.h"

namespace cocos2d {

TextureCache::~TextureCache() {
  removeAllTextures();
  if (placeholder_) placeholder_->release();
}

std::string TextureCache::keyFor(const std::string& path) const {
  std::string full = FileUtils::getInstance()->fullPathForFilename(path);
  return full.empty() ? path : full;
}

Texture2D* TextureCache::placeholder() {
  if (placeholder_) return placeholder_;
  // A 32 x 32 magenta and black checker: impossible to mistake for art.
  const int side = 32;
  std::vector<unsigned char> px(side * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Squares of 8 pixels: at x = 8, y = 0 the sum is 1, so the pixel is black; at x = 8, y = 8
      // it is 2, so magenta.
      bool on = ((x / 8) + (y / 8)) % 2 == 0;
      unsigned char* p = &px[(y * side + x) * 4];
      p[0] = on ? 255 : 0;
      p[1] = 0;
      p[2] = on ? 255 : 0;
      p[3] = 255;
    }
  }
  placeholder_ = new Texture2D();
  placeholder_->initWithData(px.data(), static_cast<ssize_t>(px.size()), Texture2D::PixelFormat::RGBA8888,
                             side, side, Size(side, side));
  placeholder_->setPlaceholder(true);
  return placeholder_;
}

// A failure leaves nothing in textures_, so the next call tries the file again; reportedMissing_
// only limits the logging.
Texture2D* TextureCache::addImage(const std::string& path) {
  std::string key = keyFor(path);
  auto it = textures_.find(key);
  if (it != textures_.end()) return it->second;
  Image image;
  if (path.empty() || !image.initWithImageFile(key)) {
    if (reportedMissing_.insert(path).second) log("missing image: %s", path.c_str());
    return placeholder();
  }
  auto* tex = new Texture2D();
  if (!tex->initWithImage(&image)) {
    tex->release();
    if (reportedMissing_.insert(path).second) log("unusable image: %s", path.c_str());
    return placeholder();
  }
  tex->setPath(key);
  textures_[key] = tex;
  return tex;
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
  if (!image) return nullptr;
  auto it = textures_.find(key);
  if (it != textures_.end()) return it->second;
  auto* tex = new Texture2D();
  if (!tex->initWithImage(image)) {
    tex->release();
    return nullptr;
  }
  tex->setPath(key);
  textures_[key] = tex;
  return tex;
}

// Tries the key as given first, which finds textures added under a custom key, then its resolved
// path.
Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
  auto it = textures_.find(key);
  if (it == textures_.end()) it = textures_.find(keyFor(key));
  return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeTexture(Texture2D* texture) {
  for (auto it = textures_.begin(); it != textures_.end(); ++it) {
    if (it->second == texture) {
      texture->release();
      textures_.erase(it);
      return;
    }
  }
}

void TextureCache::removeTextureForKey(const std::string& key) {
  auto it = textures_.find(key);
  if (it == textures_.end()) it = textures_.find(keyFor(key));
  if (it == textures_.end()) return;
  it->second->release();
  textures_.erase(it);
}

void TextureCache::removeUnusedTextures() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // A count of 1 is the cache's own reference, so a texture somebody uses without retaining it
    // is dropped too.
    if (it->second->getReferenceCount() == 1) {
      it->second->release();
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void TextureCache::removeAllTextures() {
  for (auto& [key, tex] : textures_) tex->release();
  textures_.clear();
}

}  // namespace cocos2d
