// A node that draws a texture (or part of it) over its content size.
// UI thread.
#pragma once

#include <string>

#include "2d/Node.h"

namespace cocos2d {

class Texture2D;

class Sprite : public Node {
 public:
  static Sprite* create();
  // Never null for a missing file: the placeholder texture is shown.
  static Sprite* create(const std::string& filename);
  static Sprite* createWithTexture(Texture2D* texture);
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
  ~Sprite() override;

  virtual void setTexture(const std::string& filename);
  virtual void setTexture(Texture2D* texture);
  virtual Texture2D* getTexture() const { return texture_; }
  // The region of the texture shown, in texture pixels (origin top-left).
  virtual void setTextureRect(const Rect& rect);
  const Rect& getTextureRect() const { return rect_; }
  void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
  const BlendFunc& getBlendFunc() const { return blend_; }
  void setFlippedX(bool flipped);
  void setFlippedY(bool flipped);
  bool isFlippedX() const { return flipX_; }
  bool isFlippedY() const { return flipY_; }

  bool init() override;
  virtual bool initWithTexture(Texture2D* texture, const Rect& rect);

  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

 protected:
  Sprite();
  Texture2D* texture_ = nullptr;  // one reference
  Rect rect_;
  BlendFunc blend_ = BlendFunc::ALPHA_NON_PREMULTIPLIED;
  bool flipX_ = false;
  bool flipY_ = false;
};

}  // namespace cocos2d
