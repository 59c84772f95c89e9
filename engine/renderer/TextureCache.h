// Textures loaded from files, kept by full path until dropped. A picture
// that cannot be loaded yields a visible placeholder (logged once per name).
// UI thread.
#pragma once

#include <map>
#include <set>
#include <string>

#include "base/Ref.h"

namespace cocos2d {

class Image;
class Texture2D;

class TextureCache : public Ref {
 public:
  TextureCache() = default;
  ~TextureCache() override;

  // Never null: a missing or broken file gives the placeholder texture.
  Texture2D* addImage(const std::string& path);
  Texture2D* addImage(Image* image, const std::string& key);
  Texture2D* getTextureForKey(const std::string& key) const;
  void removeTexture(Texture2D* texture);
  void removeTextureForKey(const std::string& key);
  // Drops textures nobody but the cache holds.
  void removeUnusedTextures();
  void removeAllTextures();
  size_t count() const { return textures_.size(); }

  Texture2D* placeholder();

 private:
  std::string keyFor(const std::string& path) const;

  std::map<std::string, Texture2D*> textures_;  // one reference each
  std::set<std::string> reportedMissing_;
  Texture2D* placeholder_ = nullptr;
};

}  // namespace cocos2d
