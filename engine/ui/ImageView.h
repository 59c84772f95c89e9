// A widget showing one image (optionally nine-slice to its set size).
// UI thread.
#pragma once

#include <string>

#include "math/Rect.h"
#include "ui/Widget.h"

namespace cocos2d {

class Texture2D;

namespace ui {

class ImageView : public Widget {
 public:
  static ImageView* create();
  static ImageView* create(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);
  bool init() override;
  virtual bool init(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);
  ~ImageView() override;

  void loadTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
  const std::string& getFileName() const { return fileName_; }
  // The region shown, in texture pixels (origin top-left).
  void setTextureRect(const Rect& rect);
  void setScale9Enabled(bool enabled);
  bool isScale9Enabled() const { return scale9_; }
  void setCapInsets(const Rect& capInsets);
  const Rect& getCapInsets() const { return capInsets_; }
  Texture2D* getTexture() const { return texture_; }

  Size getVirtualRendererSize() const override;
  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;
  std::string getDescription() const override;

 protected:
  ImageView();
  Texture2D* texture_ = nullptr;  // one reference
  std::string fileName_;
  Rect textureRect_;
  bool scale9_ = false;
  bool prevIgnoreSize_ = true;
  Rect capInsets_;
};

}  // namespace ui
}  // namespace cocos2d
