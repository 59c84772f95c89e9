// A layer filled with one colour (its opacity is the colour's alpha).
// UI thread.
#pragma once

#include "2d/Layer.h"

namespace cocos2d {

class LayerColor : public Layer {
 public:
  static LayerColor* create();
  static LayerColor* create(const Color4B& color);
  static LayerColor* create(const Color4B& color, float width, float height);
  bool init() override;
  virtual bool initWithColor(const Color4B& color, float width, float height);
  void changeWidth(float w) { setContentSize(Size(w, contentSize_.height)); }
  void changeHeight(float h) { setContentSize(Size(contentSize_.width, h)); }
  void changeWidthAndHeight(float w, float h) { setContentSize(Size(w, h)); }

  void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) override;

 protected:
  LayerColor() = default;
};

}  // namespace cocos2d
