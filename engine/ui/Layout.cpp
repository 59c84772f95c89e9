/*
 * Arranges child widgets and paints a colour or image behind them. Changes to the children, the
 * size or the layout type only set a dirty flag; the next visit does the placement once, by
 * handing the layout to the manager for its type, and then draws. The background setters leave
 * that flag alone, since they do not move children.
 */
#include "ui/Layout.h"

#include <new>

#include "base/Director.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "ui/LinearLayoutManager.h"
#include "ui/RelativeLayoutManager.h"

namespace cocos2d {
namespace ui {

Layout::Layout() {
  setAnchorPoint(Vec2::ZERO);
  ignoreSize_ = false;
}

Layout::~Layout() { CC_SAFE_RELEASE(backGround_); }

Layout* Layout::create() {
  auto* l = new (std::nothrow) Layout();
  if (l && l->init()) {
    l->autorelease();
    return l;
  }
  delete l;
  return nullptr;
}

bool Layout::init() {
  if (!Widget::init()) return false;
  ignoreContentAdaptWithSize(false);
  setContentSize(Size::ZERO);
  setAnchorPoint(Vec2::ZERO);
  return true;
}

void Layout::setBackGroundImage(const std::string& fileName, TextureResType type) {
  // An empty name clears the background instead of loading anything.
  if (fileName.empty()) {
    removeBackGroundImage();
    return;
  }
  Texture2D* tex = Director::getInstance()->getTextureCache()->addImage(fileName);
  // The new texture is retained before the old one is released, so setting the same image again
  // cannot drop its last reference.
  CC_SAFE_RETAIN(tex);
  CC_SAFE_RELEASE(backGround_);
  backGround_ = tex;
  backGroundFile_ = fileName;
  Renderer::invalidate();
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets) {
  backGroundCapInsets_ = capInsets;
  Renderer::invalidate();
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
  backGroundScale9_ = enabled;
  Renderer::invalidate();
}

void Layout::setBackGroundImageOpacity(uint8_t opacity) {
  backGroundImageOpacity_ = opacity;
  Renderer::invalidate();
}

void Layout::setBackGroundImageColor(const Color3B& color) {
  backGroundImageColor_ = color;
  Renderer::invalidate();
}

void Layout::removeBackGroundImage() {
  CC_SAFE_RELEASE(backGround_);
  backGround_ = nullptr;
  backGroundFile_.clear();
  Renderer::invalidate();
}

Size Layout::getBackGroundImageTextureSize() const {
  return backGround_ ? backGround_->getContentSize() : Size::ZERO;
}

void Layout::setBackGroundColorType(BackGroundColorType type) {
  colorType_ = type;
  Renderer::invalidate();
}

void Layout::setBackGroundColor(const Color3B& color) {
  color_bg_ = color;
  Renderer::invalidate();
}

void Layout::setBackGroundColor(const Color3B& start, const Color3B& end) {
  color_bg_ = start;
  endColor_ = end;
  Renderer::invalidate();
}

void Layout::setBackGroundColorOpacity(uint8_t opacity) {
  colorOpacity_ = opacity;
  Renderer::invalidate();
}

void Layout::setClippingEnabled(bool enabled) {
  clippingEnabled_ = enabled;
  Renderer::invalidate();
}

void Layout::setLayoutType(Type type) {
  layoutType_ = type;
  requestDoLayout();
}

// The shorter overloads fill in the child's own order and tag and end in the one taking a tag,
// where the layout is marked dirty. The null tests only avoid reading from a null child here; the
// pointer is still passed on.
void Layout::addChild(Node* child) { addChild(child, child ? child->getLocalZOrder() : 0); }

void Layout::addChild(Node* child, int localZOrder) {
  addChild(child, localZOrder, child ? child->getTag() : Node::INVALID_TAG);
}

void Layout::addChild(Node* child, int localZOrder, int tag) {
  Widget::addChild(child, localZOrder, tag);
  requestDoLayout();
}

// Does not pass through the tag overload, so it has to request the layout itself.
void Layout::addChild(Node* child, int localZOrder, const std::string& name) {
  Widget::addChild(child, localZOrder, name);
  requestDoLayout();
}

void Layout::removeChild(Node* child, bool cleanup) {
  Widget::removeChild(child, cleanup);
  requestDoLayout();
}

void Layout::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
  Widget::removeAllChildrenWithCleanup(cleanup);
  requestDoLayout();
}

void Layout::onSizeChanged() {
  Widget::onSizeChanged();
  requestDoLayout();
}

void Layout::requestDoLayout() {
  // A pending request already covers this one, so adding many children in a row costs a single
  // placement.
  if (layoutDirty_) return;
  layoutDirty_ = true;
  Renderer::invalidate();
}

void Layout::forceDoLayout() {
  // doLayout() returns at once on a clean layout, so the flag is set to make it run.
  layoutDirty_ = true;
  doLayout();
}

void Layout::doLayout() {
  if (!layoutDirty_) return;
  // Sorting comes first so that the managers work on children in their current order.
  sortAllChildren();
  switch (layoutType_) {
    case Type::VERTICAL: LinearLayoutManager::doVertical(this); break;
    case Type::HORIZONTAL: LinearLayoutManager::doHorizontal(this); break;
    case Type::RELATIVE: RelativeLayoutManager::doLayout(this); break;
    // Children keep the positions they were given.
    case Type::ABSOLUTE: break;
  }
  // Cleared last: a requestDoLayout() raised while the children are being placed finds the flag
  // still set and returns, so placement does not schedule itself again for the next frame.
  layoutDirty_ = false;
}

void Layout::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
  // A hidden layout is not placed either; it stays dirty until it is visited while visible or
  // forced.
  if (!visible_) return;
  // Must come before the children are visited, or they would be drawn at their old positions.
  doLayout();
  AffineTransform world = parentTransform.concat(getNodeToParentAffineTransform());
  // Without a renderer the tree is still walked, but there is nothing to clip.
  if (!clippingEnabled_ || !renderer) {
    visitChildren(renderer, world, parentFlags);
    return;
  }
  // Background inside the clip too: it never reaches beyond the layout.
  renderer->pushClip(world, Rect(0, 0, contentSize_.width, contentSize_.height));
  visitChildren(renderer, world, parentFlags);
  renderer->popClip();
}

void Layout::draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {
  Rect box(0, 0, contentSize_.width, contentSize_.height);
  if (colorType_ != BackGroundColorType::NONE) {
    // Scales one channel by another, with 255 as one: 255 leaves the other value unchanged, and
    // 128 with 128 gives 16384 / 255 = 64. The product is computed as int, so it does not overflow
    // eight bits.
    auto mix = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
    Color4B c(mix(color_bg_.r, displayedColor_.r), mix(color_bg_.g, displayedColor_.g),
              mix(color_bg_.b, displayedColor_.b), mix(colorOpacity_, displayedOpacity_));
    renderer->fillRect(transform, box, c);
  }
  if (!backGround_) return;
  auto mix = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a * b / 255); };
  Color4B tint(mix(backGroundImageColor_.r, displayedColor_.r), mix(backGroundImageColor_.g, displayedColor_.g),
               mix(backGroundImageColor_.b, displayedColor_.b), mix(backGroundImageOpacity_, displayedOpacity_));
  // Used for the unsliced case: a 64 by 32 image in a 200 by 100 layout lands at (68, 34). An
  // image larger than the layout gets a negative offset and hangs over evenly on both sides unless
  // clipping is on.
  Size ts = backGround_->getContentSize();
  if (backGroundScale9_) {
    renderer->drawTexture9(backGround_, backGroundCapInsets_, transform, box, tint);
    return;
  }
  // Natural size, centred.
  Rect dst((contentSize_.width - ts.width) / 2, (contentSize_.height - ts.height) / 2, ts.width, ts.height);
  // The source rectangle is in texture pixels while the destination uses the content size, so the
  // two must not be swapped.
  renderer->drawTexture(backGround_, Rect(0, 0, static_cast<float>(backGround_->getPixelsWide()),
                                          static_cast<float>(backGround_->getPixelsHigh())),
                        transform, dst, tint);
}

std::string Layout::getDescription() const { return "<Layout | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
