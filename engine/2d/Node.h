// A node of the scene tree: its children (ordered by local z, then arrival),
// geometry, colour, life cycle, scheduled jobs and running actions.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/CCVector.h"
#include "base/Ref.h"
#include "base/Scheduler.h"
#include "base/ccMacros.h"
#include "base/ccTypes.h"
#include "math/AffineTransform.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Vec2.h"

namespace cocos2d {

class Action;
class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Touch;

enum ccScriptType { kScriptTypeNone = 0, kScriptTypeLua, kScriptTypeJavascript };

// The child list retains its nodes, while parent_ is a plain back pointer that the parent clears
// when it lets a child go. addChild refuses a node that already has a parent.
class Node : public Ref {
 public:
  static const int INVALID_TAG = -1;

  // Returns an autoreleased node: add it to a parent or retain it, or it goes when the pool
  // drains. Null if allocation or init fails.
  static Node* create();
  virtual bool init();
  ~Node() override;

  // --- tree
  virtual void addChild(Node* child);
  virtual void addChild(Node* child, int localZOrder);
  // Overwrites the child's tag; the overload below overwrites the name and leaves the tag.
  virtual void addChild(Node* child, int localZOrder, int tag);
  virtual void addChild(Node* child, int localZOrder, const std::string& name);
  virtual Node* getChildByTag(int tag) const;
  virtual Node* getChildByName(const std::string& name) const;
  // T is a pointer type. The result is null both when nothing matches and when the first match is
  // of another type; the search does not go on to later children.
  template <typename T>
  T getChildByName(const std::string& name) const { return dynamic_cast<T>(getChildByName(name)); }
  template <typename T>
  T getChildByTag(int tag) const { return dynamic_cast<T>(getChildByTag(tag)); }
  // Hands out the live list. Changes made through it bypass the parent links and life-cycle calls
  // that addChild and removeChild take care of.
  virtual Vector<Node*>& getChildren() { return children_; }
  virtual const Vector<Node*>& getChildren() const { return children_; }
  virtual ssize_t getChildrenCount() const { return children_.ssize(); }
  // The real children, also where a container shows others (scroll views
  // show their inner container's). Engine-internal.
  const Vector<Node*>& getAllChildren() const { return children_; }
  Node* getParent() const { return parent_; }
  // Sets the back pointer alone: no list changes, and no enter or exit call is made.
  virtual void setParent(Node* parent) { parent_ = parent; }

  virtual void removeFromParent();
  virtual void removeFromParentAndCleanup(bool cleanup);
  // With cleanup false, the child keeps its actions and jobs, paused by onExit if it was running,
  // and they resume when it enters again. With true they are dropped.
  virtual void removeChild(Node* child, bool cleanup = true);
  virtual void removeChildByTag(int tag, bool cleanup = true);
  // Removes the first child found under the name.
  virtual void removeChildByName(const std::string& name, bool cleanup = true);
  virtual void removeAllChildren();
  virtual void removeAllChildrenWithCleanup(bool cleanup);
  virtual void reorderChild(Node* child, int localZOrder);
  virtual void sortAllChildren();

  virtual void setLocalZOrder(int z);
  virtual int getLocalZOrder() const { return localZOrder_; }
  void setZOrder(int z) { setLocalZOrder(z); }
  int getZOrder() const { return localZOrder_; }
  virtual void setGlobalZOrder(float z) { globalZOrder_ = z; }
  virtual float getGlobalZOrder() const { return globalZOrder_; }
  unsigned int getOrderOfArrival() const { return orderOfArrival_; }

  virtual void setTag(int tag) { tag_ = tag; }
  virtual int getTag() const { return tag_; }
  virtual void setName(const std::string& name) { name_ = name; }
  virtual const std::string& getName() const { return name_; }
  // A plain pointer that the node does not free, unlike the user object, which it retains until
  // replaced or destroyed.
  virtual void setUserData(void* data) { userData_ = data; }
  virtual void* getUserData() const { return userData_; }
  virtual void setUserObject(Ref* object);
  virtual Ref* getUserObject() const { return userObject_; }

  // --- geometry
  virtual void setPosition(const Vec2& position);
  // Goes through the Vec2 overload, as do the single-axis setters, so a subclass that overrides
  // that one sees these moves too.
  virtual void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  virtual const Vec2& getPosition() const { return position_; }
  virtual void getPosition(float* x, float* y) const;
  virtual void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  virtual void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
  virtual float getPositionX() const { return position_.x; }
  virtual float getPositionY() const { return position_.y; }
  virtual void setNormalizedPosition(const Vec2& position);

  virtual void setAnchorPoint(const Vec2& anchor);
  virtual const Vec2& getAnchorPoint() const { return anchorPoint_; }
  virtual const Vec2& getAnchorPointInPoints() const { return anchorInPoints_; }
  virtual void setContentSize(const Size& size);
  virtual const Size& getContentSize() const { return contentSize_; }
  virtual void setIgnoreAnchorPointForPosition(bool ignore);
  virtual bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

  virtual void setScale(float scale);
  virtual void setScale(float scaleX, float scaleY);
  virtual void setScaleX(float scaleX);
  virtual void setScaleY(float scaleY);
  // Gives the horizontal scale, which speaks for both axes only while they are equal.
  virtual float getScale() const { return scaleX_; }
  virtual float getScaleX() const { return scaleX_; }
  virtual float getScaleY() const { return scaleY_; }
  // Degrees, clockwise.
  virtual void setRotation(float degrees);
  virtual float getRotation() const { return rotation_; }

  virtual void setVisible(bool visible);
  virtual bool isVisible() const { return visible_; }

  virtual void setOpacity(uint8_t opacity);
  virtual uint8_t getOpacity() const { return opacity_; }
  virtual uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
  // Decides whether children are dimmed along with this node; the node's own displayed opacity
  // does not depend on it.
  virtual void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
  virtual bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
  virtual void setColor(const Color3B& color);
  virtual const Color3B& getColor() const { return color_; }
  virtual const Color3B& getDisplayedColor() const { return displayedColor_; }
  virtual void setCascadeColorEnabled(bool enabled) { cascadeColor_ = enabled; }
  virtual bool isCascadeColorEnabled() const { return cascadeColor_; }
  virtual void setOpacityModifyRGB(bool) {}
  virtual bool isOpacityModifyRGB() const { return false; }

  // The node's rectangle in its parent's space.
  virtual Rect getBoundingBox() const;

  // The reference points at the cached matrix, which a later call may rewrite after a geometry
  // change; copy it to keep the values.
  virtual const AffineTransform& getNodeToParentAffineTransform() const;
  AffineTransform getParentToNodeAffineTransform() const;
  AffineTransform getNodeToWorldAffineTransform() const;
  AffineTransform getWorldToNodeAffineTransform() const;
  Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
  Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
  Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
  Vec2 convertTouchToNodeSpace(Touch* touch) const;
  Vec2 convertTouchToNodeSpaceAR(Touch* touch) const;

  // --- life cycle
  // Children enter inside the base call; subclasses call it first.
  virtual void onEnter();
  // Follows onEnter. An override has to call the base version, or the children are not told and
  // transitionFinished_ stays false.
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  // Follows onExitTransitionDidStart on removal. The base call pauses the node and passes the exit
  // on to the children, so an override needs it.
  virtual void onExit();
  // Stops actions and drops every scheduled job, for the whole subtree.
  virtual void cleanup();
  virtual bool isRunning() const { return running_; }
  // The scene this node hangs in, or null.
  virtual Scene* getScene() const;

  // --- scheduling (paused while the node is not running)
  void scheduleUpdate();
  void scheduleUpdateWithPriority(int priority);
  void unscheduleUpdate();
  virtual void update(float delta) {}
  void schedule(SEL_SCHEDULE selector);
  void schedule(SEL_SCHEDULE selector, float interval);
  // The shorter overloads fill in an interval of 0, endless repeats and no delay.
  void schedule(SEL_SCHEDULE selector, float interval, unsigned int repeat, float delay);
  void scheduleOnce(SEL_SCHEDULE selector, float delay);
  // The key identifies the job for unschedule and isScheduled, since two std::function objects
  // cannot be compared with each other.
  void schedule(const std::function<void(float)>& callback, const std::string& key);
  void schedule(const std::function<void(float)>& callback, float interval, const std::string& key);
  void schedule(const std::function<void(float)>& callback, float interval, unsigned int repeat,
                float delay, const std::string& key);
  void scheduleOnce(const std::function<void(float)>& callback, float delay, const std::string& key);
  void unschedule(SEL_SCHEDULE selector);
  void unschedule(const std::string& key);
  void unscheduleAllCallbacks();
  void unscheduleAllSelectors() { unscheduleAllCallbacks(); }
  bool isScheduled(SEL_SCHEDULE selector) const;
  bool isScheduled(const std::string& key) const;
  // Pauses / resumes this node's jobs, actions and listeners.
  virtual void pause();
  virtual void resume();
  Scheduler* getScheduler() const;

  // --- actions
  virtual Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag);
  ssize_t getNumberOfRunningActions() const;
  ActionManager* getActionManager() const;

  EventDispatcher* getEventDispatcher() const;

  // --- drawing (the engine's own renderer; application code never calls these)
  virtual void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags);
  // Draws this node and its children at the node's own position into the
  // current target (a render texture between begin and end).
  void visit();
  // Called from visitChildren with the node's own transform already multiplied in. The base draws
  // nothing, so a plain node only groups its children.
  virtual void draw(Renderer* renderer, const AffineTransform& transform, uint32_t flags) {}
  // Colour and opacity this frame after cascading from the parent.
  void updateDisplayed(uint8_t parentOpacity, const Color3B& parentColor);

  int getScriptType() const { return kScriptTypeNone; }
  virtual std::string getDescription() const;

 protected:
  // Protected so that plain nodes come from create, which also runs init.
  Node();
  void insertChild(Node* child, int z);
  void detachChild(Node* child, ssize_t index, bool cleanup);
  void markTransformDirty();
  // Children with z < 0, then this node's draw, then the rest.
  void visitChildren(Renderer* renderer, const AffineTransform& world, uint32_t flags);

  // In z order only once sortAllChildren has run; until then new children stand at the end.
  Vector<Node*> children_;
  // Not retained, since parent and child would otherwise keep each other alive.
  Node* parent_ = nullptr;
  // Set by insertChild and reorderChild and cleared by the sort, so an unchanged list is not
  // sorted again on each visit.
  bool reorderDirty_ = false;
  int localZOrder_ = 0;
  float globalZOrder_ = 0;
  unsigned int orderOfArrival_ = 0;
  int tag_ = INVALID_TAG;
  std::string name_;
  void* userData_ = nullptr;
  Ref* userObject_ = nullptr;

  Vec2 position_;
  // A fraction of the content size: (0, 0) is the lower left corner, (1, 1) the upper right.
  Vec2 anchorPoint_;
  // anchorPoint_ times contentSize_, before scaling: (0.5, 0.5) of 100 by 50 is (50, 25). The
  // setters of both must refresh it, because the transform reads only this product.
  Vec2 anchorInPoints_;
  Size contentSize_;
  bool ignoreAnchor_ = false;
  float scaleX_ = 1, scaleY_ = 1;
  float rotation_ = 0;
  bool visible_ = true;
  uint8_t opacity_ = 255, displayedOpacity_ = 255;
  Color3B color_ = Color3B::WHITE, displayedColor_ = Color3B::WHITE;
  bool cascadeOpacity_ = false, cascadeColor_ = false;

  // True from the end of onEnter until onExit.
  bool running_ = false;
  // Cleared only by the next onEnter, so it stays true after an exit; insertChild reads it only
  // while running_ is true.
  bool transitionFinished_ = false;

  // Mutable so that the const getter can refill it; valid only while transformDirty_ is false.
  mutable AffineTransform transform_;
  // Starts true, so the first request builds the matrix. Code that changes position, anchor, size,
  // scale or rotation has to set it through markTransformDirty.
  mutable bool transformDirty_ = true;
};

}  // namespace cocos2d
