/*
 * Keeps a retained tree of nodes and drives its life cycle, geometry and drawing. A child joins
 * through insertChild and leaves through detachChild or removeAllChildrenWithCleanup, which send
 * the enter and exit calls when this node is running; running_ also decides whether new jobs and
 * actions start paused. Geometry setters only mark the node's own matrix stale, and
 * getNodeToParentAffineTransform rebuilds it on demand. Drawing sorts the children, then cascades
 * colour and opacity down to them. The life-cycle loops walk a copy of the child list, since a
 * handler may change the list.
 */
#include "2d/Node.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/Touch.h"
#include "platform/GLView.h"
#include "renderer/Renderer.h"

namespace cocos2d {

namespace {

// One counter shared by all nodes, so a later insertion or reorder gets a higher number and sorts
// after siblings of equal z.
unsigned int g_nextArrival = 1;

// Exact values at multiples of 90 degrees, so screens turned a quarter keep
// whole-number coordinates for hit tests and clipping.
void sinCos(float degrees, float& s, float& c) {
  // fmod keeps the sign of its input, so -90 stays -90 until the next line lifts it to 270, an
  // exact case.
  float m = std::fmod(degrees, 360.0f);
  if (m < 0) m += 360.0f;
  if (m == 0.0f) { s = 0; c = 1; return; }
  if (m == 90.0f) { s = 1; c = 0; return; }
  if (m == 180.0f) { s = 0; c = -1; return; }
  if (m == 270.0f) { s = -1; c = 0; return; }
  double r = static_cast<double>(degrees) * M_PI / 180.0;
  s = static_cast<float>(std::sin(r));
  c = static_cast<float>(std::cos(r));
}

}  // namespace

Node::Node() : orderOfArrival_(g_nextArrival++) {}

Node* Node::create() {
  auto* n = new (std::nothrow) Node();
  if (n && n->init()) {
    n->autorelease();
    return n;
  }
  delete n;
  return nullptr;
}

bool Node::init() { return true; }

// Unhooks the node from the dispatcher, scheduler and action manager first. Children may outlive
// it through other references, so their back pointers are cleared before the list lets them go.
Node::~Node() {
  Director* director = Director::getInstance();
  director->getEventDispatcher()->removeEventListenersForTarget(this);
  director->getScheduler()->unscheduleAllForTarget(this);
  director->getActionManager()->removeAllActionsFromTarget(this);
  for (Node* child : children_) child->parent_ = nullptr;
  children_.clear();
  CC_SAFE_RELEASE(userObject_);
  Renderer::invalidate();
}

// --- tree

void Node::addChild(Node* child) { addChild(child, child ? child->localZOrder_ : 0); }

void Node::addChild(Node* child, int localZOrder) {
  if (!child) return;
  addChild(child, localZOrder, child->tag_);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
  if (!child) return;
  // Checked before anything is written, so a refused child keeps its tag, z and old parent. It has
  // to be removed there first.
  if (child->parent_) {
    log("Node::addChild: child already has a parent; ignored");
    return;
  }
  child->tag_ = tag;
  insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
  if (!child) return;
  if (child->parent_) {
    log("Node::addChild: child already has a parent; ignored");
    return;
  }
  child->name_ = name;
  insertChild(child, localZOrder);
}

// Shared end of the addChild overloads, which have ruled out null and a child with a parent. The
// child is listed and linked before onEnter runs, so its handlers can already reach the parent.
void Node::insertChild(Node* child, int z) {
  reorderDirty_ = true;
  children_.pushBack(child);
  child->localZOrder_ = z;
  child->orderOfArrival_ = g_nextArrival++;
  child->parent_ = this;
  Renderer::invalidate();
  if (running_) {
    child->onEnter();
    // While the parent's own transition is still going, the child gets this call later, from the
    // parent's pass over its children.
    if (transitionFinished_) child->onEnterTransitionDidFinish();
  }
}

Node* Node::getChildByTag(int tag) const {
  // Children without a tag carry INVALID_TAG, so a search for it would return the first of them.
  if (tag == INVALID_TAG) return nullptr;
  for (Node* child : children_) {
    if (child->tag_ == tag) return child;
  }
  return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (Node* child : children_) {
    if (child->name_ == name) return child;
  }
  return nullptr;
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup) {
  if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
  if (!child) return;
  // Doubles as the membership test: a node that is not a child here gives a negative index and is
  // left alone.
  ssize_t index = children_.getIndex(child);
  if (index < 0) return;
  detachChild(child, index, cleanup);
}

// The exit calls and cleanup run while the child is still listed and linked, so its handlers can
// still reach the parent. Erasing comes last because it drops the list's reference, which may be
// the child's last.
void Node::detachChild(Node* child, ssize_t index, bool cleanup) {
  if (running_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  if (cleanup) child->cleanup();
  child->parent_ = nullptr;
  // onExit may have reshuffled the list; find the child again.
  ssize_t at = children_.getIndex(child);
  if (at >= 0) children_.erase(at);
  (void)index;
  Renderer::invalidate();
}

void Node::removeChildByTag(int tag, bool cleanup) {
  Node* child = getChildByTag(tag);
  if (child) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
  Node* child = getChildByName(name);
  if (child) removeChild(child, cleanup);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  // Hold the list: exits may add or remove children of this node.
  Vector<Node*> old = children_;
  for (Node* child : old) {
    // Skips a child that an earlier sibling's exit has already removed or moved elsewhere.
    if (child->parent_ != this) continue;
    if (running_) {
      child->onExitTransitionDidStart();
      child->onExit();
    }
    if (cleanup) child->cleanup();
    child->parent_ = nullptr;
  }
  // A second pass over the old list, so children added by exit handlers stay, as do those that
  // were given a parent again.
  for (Node* child : old) {
    if (child->parent_ == nullptr) children_.eraseObject(child);
  }
  Renderer::invalidate();
}

// A fresh arrival number places the child last among siblings of equal z, even if its z is
// unchanged. The list itself is sorted later, in sortAllChildren.
void Node::reorderChild(Node* child, int localZOrder) {
  if (!child || child->parent_ != this) return;
  child->localZOrder_ = localZOrder;
  child->orderOfArrival_ = g_nextArrival++;
  reorderDirty_ = true;
  Renderer::invalidate();
}

void Node::setLocalZOrder(int z) {
  if (parent_) {
    parent_->reorderChild(this, z);
  } else {
    localZOrder_ = z;
  }
}

void Node::sortAllChildren() {
  if (!reorderDirty_) return;
  // Lower z first, then earlier arrival: the pairs (1, 5), (0, 9), (0, 7) end up as (0, 7), (0,
  // 9), (1, 5).
  std::stable_sort(children_.raw().begin(), children_.raw().end(), [](Node* a, Node* b) {
    if (a->localZOrder_ != b->localZOrder_) return a->localZOrder_ < b->localZOrder_;
    return a->orderOfArrival_ < b->orderOfArrival_;
  });
  reorderDirty_ = false;
}

void Node::setUserObject(Ref* object) {
  // Retained before the old one is released, so passing the object already held cannot drop its
  // last reference in between.
  CC_SAFE_RETAIN(object);
  CC_SAFE_RELEASE(userObject_);
  userObject_ = object;
}

// --- geometry

void Node::markTransformDirty() {
  // Only this node's matrix goes stale. World matrices are multiplied along the parent chain on
  // each request, so descendants need no marking.
  transformDirty_ = true;
  Renderer::invalidate();
}

void Node::setPosition(const Vec2& position) {
  if (position_ == position) return;
  position_ = position;
  markTransformDirty();
}

void Node::getPosition(float* x, float* y) const {
  if (x) *x = position_.x;
  if (y) *y = position_.y;
}

// Converted to points at the time of the call: (0.5, 0.25) under a 400 by 200 parent gives (200,
// 50). Without a parent the result is (0, 0).
void Node::setNormalizedPosition(const Vec2& position) {
  Size parentSize = parent_ ? parent_->getContentSize() : Size::ZERO;
  setPosition(Vec2(position.x * parentSize.width, position.y * parentSize.height));
}

void Node::setAnchorPoint(const Vec2& anchor) {
  if (anchor == anchorPoint_) return;
  anchorPoint_ = anchor;
  anchorInPoints_ = Vec2(contentSize_.width * anchor.x, contentSize_.height * anchor.y);
  markTransformDirty();
}

void Node::setContentSize(const Size& size) {
  if (size == contentSize_) return;
  contentSize_ = size;
  anchorInPoints_ = Vec2(size.width * anchorPoint_.x, size.height * anchorPoint_.y);
  markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
  if (ignore == ignoreAnchor_) return;
  ignoreAnchor_ = ignore;
  markTransformDirty();
}

void Node::setScale(float scale) { setScale(scale, scale); }

void Node::setScale(float scaleX, float scaleY) {
  if (scaleX_ == scaleX && scaleY_ == scaleY) return;
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  markTransformDirty();
}

void Node::setScaleX(float scaleX) { setScale(scaleX, scaleY_); }
void Node::setScaleY(float scaleY) { setScale(scaleX_, scaleY); }

void Node::setRotation(float degrees) {
  if (rotation_ == degrees) return;
  rotation_ = degrees;
  markTransformDirty();
}

void Node::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Renderer::invalidate();
}

void Node::setOpacity(uint8_t opacity) {
  if (opacity_ == opacity) return;
  opacity_ = opacity;
  // Holds until updateDisplayed next works the parent's share in.
  displayedOpacity_ = opacity;
  Renderer::invalidate();
}

void Node::setColor(const Color3B& color) {
  if (color_ == color) return;
  color_ = color;
  displayedColor_ = color;
  Renderer::invalidate();
}

// Scales each value by the parent's as a fraction of 255, rounding down: 128 under 128 gives 16384
// / 255 = 64, while a parent at 255 changes nothing.
void Node::updateDisplayed(uint8_t parentOpacity, const Color3B& parentColor) {
  displayedOpacity_ = static_cast<uint8_t>(opacity_ * parentOpacity / 255);
  displayedColor_ = Color3B(static_cast<uint8_t>(color_.r * parentColor.r / 255),
                            static_cast<uint8_t>(color_.g * parentColor.g / 255),
                            static_cast<uint8_t>(color_.b * parentColor.b / 255));
}

Rect Node::getBoundingBox() const {
  Rect local(0, 0, contentSize_.width, contentSize_.height);
  return getNodeToParentAffineTransform().applyRect(local);
}

const AffineTransform& Node::getNodeToParentAffineTransform() const {
  if (!transformDirty_) return transform_;
  float x = position_.x, y = position_.y;
  // With this shift position_ names the lower left corner of an unscaled, unrotated node, while
  // scaling and turning still go round the anchor.
  if (ignoreAnchor_) {
    x += anchorInPoints_.x;
    y += anchorInPoints_.y;
  }
  float s, c;
  sinCos(rotation_, s, c);
  AffineTransform t;
  // Clockwise rotation in a y-up space, after scaling.
  t.a = c * scaleX_;
  // At 90 degrees and scale 1, s is 1 and c is 0, so the point (1, 0) goes to (0, -1), a quarter
  // turn clockwise.
  t.b = -s * scaleX_;
  t.c = s * scaleY_;
  t.d = c * scaleY_;
  // Chosen so that the anchor lands on (x, y). Unrotated at scale 1, with anchor (50, 25) and
  // position (200, 100), the offset is (150, 75); with the anchor ignored it is (200, 100).
  t.tx = x - (t.a * anchorInPoints_.x + t.c * anchorInPoints_.y);
  t.ty = y - (t.b * anchorInPoints_.x + t.d * anchorInPoints_.y);
  transform_ = t;
  transformDirty_ = false;
  return transform_;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
  return getNodeToParentAffineTransform().invert();
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
  AffineTransform t = getNodeToParentAffineTransform();
  // Each ancestor's matrix goes outside the product so far, so the node's own transform applies
  // first and the root's last.
  for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentAffineTransform().concat(t);
  return t;
}

AffineTransform Node::getWorldToNodeAffineTransform() const {
  return getNodeToWorldAffineTransform().invert();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
  return getWorldToNodeAffineTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
  return getNodeToWorldAffineTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
  // Moves the origin from the content's lower left corner to the anchor.
  return convertToNodeSpace(worldPoint) - anchorInPoints_;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
  return convertToWorldSpace(nodePoint + anchorInPoints_);
}

Vec2 Node::convertTouchToNodeSpace(Touch* touch) const {
  return touch ? convertToNodeSpace(touch->getLocation()) : Vec2::ZERO;
}

Vec2 Node::convertTouchToNodeSpaceAR(Touch* touch) const {
  return touch ? convertToNodeSpaceAR(touch->getLocation()) : Vec2::ZERO;
}

// --- life cycle

void Node::onEnter() {
  // Cleared on each entry, so a child added during the transition waits for its end.
  transitionFinished_ = false;
  Vector<Node*> kids = children_;
  for (Node* child : kids) {
    if (child->parent_ == this) child->onEnter();
  }
  // Set once the children have entered; resume then starts the jobs, actions and listeners that
  // were held back.
  running_ = true;
  resume();
}

void Node::onEnterTransitionDidFinish() {
  transitionFinished_ = true;
  Vector<Node*> kids = children_;
  for (Node* child : kids) {
    if (child->parent_ == this) child->onEnterTransitionDidFinish();
  }
}

void Node::onExitTransitionDidStart() {
  Vector<Node*> kids = children_;
  for (Node* child : kids) {
    if (child->parent_ == this) child->onExitTransitionDidStart();
  }
}

void Node::onExit() {
  pause();
  running_ = false;
  Vector<Node*> kids = children_;
  for (Node* child : kids) {
    if (child->parent_ == this) child->onExit();
  }
}

// Covers the whole subtree whether or not it is running, and leaves the children attached.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllCallbacks();
  Vector<Node*> kids = children_;
  for (Node* child : kids) child->cleanup();
}

Scene* Node::getScene() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  // Null when the topmost node is not a Scene, as in a detached subtree; a scene returns itself.
  return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

// --- scheduling

Scheduler* Node::getScheduler() const { return Director::getInstance()->getScheduler(); }
ActionManager* Node::getActionManager() const { return Director::getInstance()->getActionManager(); }
EventDispatcher* Node::getEventDispatcher() const {
  return Director::getInstance()->getEventDispatcher();
}

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void Node::scheduleUpdateWithPriority(int priority) {
  // The last argument asks for a paused start while the node is not running; the resume in onEnter
  // sets the job going.
  getScheduler()->scheduleUpdate(this, priority, !running_);
}

void Node::unscheduleUpdate() { getScheduler()->unscheduleUpdate(this); }

void Node::schedule(SEL_SCHEDULE selector) { schedule(selector, 0.0f, CC_REPEAT_FOREVER, 0.0f); }

void Node::schedule(SEL_SCHEDULE selector, float interval) {
  schedule(selector, interval, CC_REPEAT_FOREVER, 0.0f);
}

void Node::schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay) {
  getScheduler()->schedule(selector, this, interval, repeat, delay, !running_);
}

// A repeat count of 0 means one run after the delay and no repeats.
void Node::scheduleOnce(SEL_SCHEDULE selector, float delay) { schedule(selector, 0.0f, 0, delay); }

void Node::schedule(const std::function<void(float)>& callback, const std::string& key) {
  schedule(callback, 0.0f, CC_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval,
                    const std::string& key) {
  schedule(callback, interval, CC_REPEAT_FOREVER, 0.0f, key);
}

void Node::schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                    float delay, const std::string& key) {
  getScheduler()->schedule(callback, this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(const std::function<void(float)>& callback, float delay,
                        const std::string& key) {
  schedule(callback, 0.0f, 0, delay, key);
}

void Node::unschedule(SEL_SCHEDULE selector) { getScheduler()->unschedule(selector, this); }
void Node::unschedule(const std::string& key) { getScheduler()->unschedule(key, this); }
void Node::unscheduleAllCallbacks() { getScheduler()->unscheduleAllForTarget(this); }
bool Node::isScheduled(SEL_SCHEDULE selector) const {
  return getScheduler()->isScheduled(selector, this);
}
bool Node::isScheduled(const std::string& key) const { return getScheduler()->isScheduled(key, this); }

void Node::pause() {
  // Acts on this node alone; children are not paused with it.
  getScheduler()->pauseTarget(this);
  getActionManager()->pauseTarget(this);
  getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
  getScheduler()->resumeTarget(this);
  getActionManager()->resumeTarget(this);
  getEventDispatcher()->resumeEventListenersForTarget(this);
}

// --- actions

Action* Node::runAction(Action* action) {
  if (!action) return nullptr;
  // As with jobs, an action given to a node that is not running waits for onEnter.
  getActionManager()->addAction(action, this, !running_);
  return action;
}

void Node::stopAllActions() { getActionManager()->removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { getActionManager()->removeAction(action); }
void Node::stopActionByTag(int tag) { getActionManager()->removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) { return getActionManager()->getActionByTag(tag, this); }
ssize_t Node::getNumberOfRunningActions() const {
  return getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- drawing

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
  if (!visible_) return;
  AffineTransform world = parentTransform.concat(getNodeToParentAffineTransform());
  visitChildren(renderer, world, parentFlags);
}

// Starts from the identity matrix and neutral opacity and colour, so the ancestors have no
// influence. Nothing is drawn without a view or renderer.
void Node::visit() {
  GLView* view = Director::getInstance()->getOpenGLView();
  Renderer* renderer = view ? view->getRenderer() : nullptr;
  if (!renderer) return;
  updateDisplayed(255, Color3B::WHITE);
  visit(renderer, AffineTransform::IDENTITY, 0);
}

void Node::visitChildren(Renderer* renderer, const AffineTransform& world, uint32_t flags) {
  // The first loop stops at the first z of 0 or more, so the list must be in order by then. With z
  // of -1, 0 and 3, the first child is visited before this node's draw and the other two after it.
  sortAllChildren();
  // With cascading off, children get neutral values and show their own opacity and colour alone.
  uint8_t passOpacity = cascadeOpacity_ ? displayedOpacity_ : 255;
  Color3B passColor = cascadeColor_ ? displayedColor_ : Color3B::WHITE;
  size_t i = 0;
  const auto& kids = children_.raw();
  for (; i < kids.size() && kids[i]->localZOrder_ < 0; ++i) {
    kids[i]->updateDisplayed(passOpacity, passColor);
    kids[i]->visit(renderer, world, flags);
  }
  if (renderer) draw(renderer, world, flags);
  for (; i < kids.size(); ++i) {
    kids[i]->updateDisplayed(passOpacity, passColor);
    kids[i]->visit(renderer, world, flags);
  }
}

std::string Node::getDescription() const {
  return "<Node | Tag = " + std::to_string(tag_) + ", Name = " + name_ + ">";
}

}  // namespace cocos2d
