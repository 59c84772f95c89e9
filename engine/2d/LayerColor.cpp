/*
 * Fills its content rectangle with one colour, held as the node's own colour and opacity, so a
 * fade works on it as on other nodes.
 */
#include "2d/LayerColor.h"

#include <new>

#include "base/Director.h"
#include "renderer/Renderer.h"

namespace cocos2d {

LayerColor* LayerColor::create() {
  // Alpha 0, so nothing shows until the opacity is raised.
  return create(Color4B(0, 0, 0, 0));
}

LayerColor* LayerColor::create(const Color4B& color) {
  Size win = Director::getInstance()->getWinSize();
  return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  auto* l = new (std::nothrow) LayerColor();
  // Goes straight to initWithColor(), not init(), so the given size is used instead of the
  // window's.
  if (l && l->initWithColor(color, width, height)) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

bool LayerColor::init() {
  Size win = Director::getInstance()->getWinSize();
  return initWithColor(Color4B(0, 0, 0, 0), win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
  setColor(Color3B(color.r, color.g, color.b));
  setOpacity(color.a);
  setContentSize(Size(width, height));
  return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  // Uses the displayed values, not the ones set.
  Color4B c(displayedColor_, displayedOpacity_);
  renderer->fillRect(transform, Rect(0, 0, contentSize_.width, contentSize_.height), c);
}

}  // namespace cocos2d
