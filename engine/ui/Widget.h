// Base of the ui widgets: touch handling (hit test through rotations and
// clipping ancestors, highlight, click), size adapting to content, layout
// parameter. UI thread.
#pragma once

#include <functional>
#include <string>

#include "2d/Node.h"
#include "ui/LayoutParameter.h"

namespace cocos2d {

class EventListenerTouchOneByOne;
class Event;
class Touch;

namespace ui {

class Widget : public Node, public LayoutParameterProtocol {
 public:
  enum class PositionType { ABSOLUTE, PERCENT };
  enum class SizeType { ABSOLUTE, PERCENT };
  enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
  enum class TextureResType { LOCAL = 0, PLIST = 1 };
  enum class BrightStyle { NONE = -1, NORMAL, HIGHLIGHT };

  using ccWidgetTouchCallback = std::function<void(Ref*, Widget::TouchEventType)>;
  using ccWidgetClickCallback = std::function<void(Ref*)>;
  using ccWidgetEventCallback = std::function<void(Ref*, int)>;

  // A drag further than this (design units) inside a scrolling parent
  // cancels the pressed child's click.
  static constexpr float kClickCancelDistance = 10.0f;

  static Widget* create();
  bool init() override;
  ~Widget() override;

  virtual void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  void setBright(bool bright);
  bool isBright() const { return bright_; }
  void setBrightStyle(BrightStyle style);
  // Registers (or removes) this widget's own one-by-one touch listener.
  virtual void setTouchEnabled(bool enabled);
  bool isTouchEnabled() const { return touchEnabled_; }
  bool isHighlighted() const { return highlight_; }
  void setHighlighted(bool highlight);
  void setSwallowTouches(bool swallow);
  bool isSwallowTouches() const { return swallowTouches_; }
  void setPropagateTouchEvents(bool propagate) { propagateTouchEvents_ = propagate; }
  bool isPropagateTouchEvents() const { return propagateTouchEvents_; }

  void addTouchEventListener(const ccWidgetTouchCallback& callback) { touchEventCallback_ = callback; }
  // Runs when a touch that began on the widget ends on it.
  void addClickEventListener(const ccWidgetClickCallback& callback) { clickEventCallback_ = callback; }
  void addCCSEventListener(const ccWidgetEventCallback& callback) { ccsEventCallback_ = callback; }

  virtual bool onTouchBegan(Touch* touch, Event* event);
  virtual void onTouchMoved(Touch* touch, Event* event);
  virtual void onTouchEnded(Touch* touch, Event* event);
  virtual void onTouchCancelled(Touch* touch, Event* event);

  // pt in world (design) coordinates.
  virtual bool hitTest(const Vec2& pt) const;
  bool isClippingParentContainsPoint(const Vec2& pt) const;
  // A child's touch passed up to its widget ancestors (lists use it to
  // scroll and to report the tapped row).
  virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
  void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

  const Vec2& getTouchBeganPosition() const { return touchBeganPosition_; }
  const Vec2& getTouchMovePosition() const { return touchMovePosition_; }
  const Vec2& getTouchEndPosition() const { return touchEndPosition_; }

  // true: the size follows the content (texture, text); false: the size set.
  virtual void ignoreContentAdaptWithSize(bool ignore);
  bool isIgnoreContentAdaptWithSize() const { return ignoreSize_; }
  void setContentSize(const Size& size) override;
  void setSize(const Size& size) { setContentSize(size); }
  const Size& getCustomSize() const { return customSize_; }
  virtual Size getVirtualRendererSize() const { return contentSize_; }
  virtual Node* getVirtualRenderer() { return this; }
  float getLeftBoundary() const;
  float getBottomBoundary() const;
  float getRightBoundary() const;
  float getTopBoundary() const;
  Vec2 getWorldPosition() const { return convertToWorldSpace(anchorInPoints_); }

  void setLayoutParameter(LayoutParameter* parameter);
  LayoutParameter* getLayoutParameter() const override { return layoutParameter_; }
  Widget* getWidgetParent() const;

  void setActionTag(int tag) { actionTag_ = tag; }
  int getActionTag() const { return actionTag_; }
  void setCallbackName(const std::string& name) { callbackName_ = name; }
  const std::string& getCallbackName() const { return callbackName_; }
  void setFocused(bool focused) { focused_ = focused; }
  bool isFocused() const { return focused_; }
  void setFocusEnabled(bool enabled) { focusEnabled_ = enabled; }
  bool isFocusEnabled() const { return focusEnabled_; }
  void setUnifySizeEnabled(bool) {}

  // Clipping layouts hide the parts of children outside them, for touches too.
  virtual bool clipsChildren() const { return false; }

  void onExit() override;
  std::string getDescription() const override;

 protected:
  Widget();
  virtual void onSizeChanged();
  virtual void onPressStateChangedToNormal() {}
  virtual void onPressStateChangedToPressed() {}
  virtual void onPressStateChangedToDisabled() {}
  void pushDownEvent();
  void moveEvent();
  void releaseUpEvent();
  void cancelUpEvent();
  bool isAncestorsEnabled() const;
  bool isAncestorsVisible() const;
  // Sets the content size from the content unless a size was imposed.
  void updateContentSizeWithTextureSize(const Size& size);
  void notifyLayoutParent();

  bool enabled_ = true;
  bool bright_ = true;
  bool touchEnabled_ = false;
  bool highlight_ = false;
  bool swallowTouches_ = true;
  bool propagateTouchEvents_ = true;
  bool hitted_ = false;
  bool ignoreSize_ = false;
  bool focused_ = false;
  bool focusEnabled_ = true;
  int actionTag_ = 0;
  std::string callbackName_;
  Size customSize_;
  Vec2 touchBeganPosition_, touchMovePosition_, touchEndPosition_;
  EventListenerTouchOneByOne* touchListener_ = nullptr;  // one reference
  LayoutParameter* layoutParameter_ = nullptr;          // one reference
  ccWidgetTouchCallback touchEventCallback_;
  ccWidgetClickCallback clickEventCallback_;
  ccWidgetEventCallback ccsEventCallback_;
};

}  // namespace ui
}  // namespace cocos2d
