/*
 * Gives widgets their press handling, their size rules and their link to a parent layout. Once
 * touch is enabled, a listener feeds the four onTouch methods, which update the highlight, offer
 * began, moved and ended touches to the widget ancestors, and then run the widget's own callbacks.
 * The highlight carries the state of a press: whether it is still set at the end decides between a
 * click and a cancel. Sizes come either from the content or from customSize_, depending on
 * ignoreSize_, and a change reaches the parent layout through onSizeChanged.
 */
#include "ui/Widget.h"

#include <new>

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/EventListenerTouchOneByOne.h"
#include "base/Touch.h"
#include "renderer/Renderer.h"
#include "ui/Layout.h"

namespace cocos2d {
namespace ui {

Widget::Widget() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

Widget* Widget::create() {
  auto* w = new (std::nothrow) Widget();
  if (w && w->init()) {
    w->autorelease();
    return w;
  }
  delete w;
  return nullptr;
}

bool Widget::init() {
  if (!Node::init()) return false;
  setCascadeColorEnabled(true);
  setCascadeOpacityEnabled(true);
  return true;
}

Widget::~Widget() {
  if (touchListener_) {
    // The listener's functions hold a plain pointer to this widget, so it must leave the
    // dispatcher before the widget is gone.
    Director::getInstance()->getEventDispatcher()->removeEventListener(touchListener_);
    touchListener_->release();
  }
  CC_SAFE_RELEASE(layoutParameter_);
}

void Widget::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Brightness follows the enabled state here, but setBright can still change it alone afterwards.
  setBright(enabled);
  if (!enabled) onPressStateChangedToDisabled();
  else onPressStateChangedToNormal();
  Renderer::invalidate();
}

void Widget::setBright(bool bright) {
  bright_ = bright;
  Renderer::invalidate();
}

void Widget::setBrightStyle(BrightStyle style) {
  // Runs only the hook for the look. highlight_ stays as it is, so this has no effect on whether a
  // release clicks.
  if (style == BrightStyle::HIGHLIGHT) onPressStateChangedToPressed();
  else onPressStateChangedToNormal();
}

void Widget::setTouchEnabled(bool enabled) {
  if (enabled == touchEnabled_) return;
  touchEnabled_ = enabled;
  EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
  if (!enabled) {
    if (touchListener_) {
      dispatcher->removeEventListener(touchListener_);
      touchListener_->release();
      touchListener_ = nullptr;
    }
    return;
  }
  touchListener_ = EventListenerTouchOneByOne::create();
  touchListener_->retain();
  // The flag may have been set while no listener existed, so each new listener has to be given it.
  touchListener_->setSwallowTouches(swallowTouches_);
  // The functions call virtual methods, so a subclass such as Slider gets its own handlers without
  // registering anything itself.
  touchListener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
  touchListener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
  touchListener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
  touchListener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
  dispatcher->addEventListenerWithSceneGraphPriority(touchListener_, this);
}

void Widget::setHighlighted(bool highlight) {
  // Moves call this repeatedly; returning here runs the press hooks only when the state really
  // changes.
  if (highlight == highlight_) return;
  highlight_ = highlight;
  // A widget that isn't bright keeps its disabled look, yet highlight_ has still been recorded
  // above and a release can click.
  if (!bright_) {
    onPressStateChangedToDisabled();
  } else if (highlight) {
    onPressStateChangedToPressed();
  } else {
    onPressStateChangedToNormal();
  }
  Renderer::invalidate();
}

void Widget::setSwallowTouches(bool swallow) {
  swallowTouches_ = swallow;
  if (touchListener_) touchListener_->setSwallowTouches(swallow);
}

bool Widget::isAncestorsEnabled() const {
  for (Node* p = parent_; p; p = p->getParent()) {
    // Plain nodes between widgets are skipped, not taken as disabled. The walk starts at the
    // parent, so callers check the widget itself.
    auto* w = dynamic_cast<Widget*>(p);
    if (w && !w->isEnabled()) return false;
  }
  return true;
}

bool Widget::isAncestorsVisible() const {
  for (Node* p = parent_; p; p = p->getParent()) {
    if (!p->isVisible()) return false;
  }
  return true;
}

bool Widget::hitTest(const Vec2& pt) const {
  Vec2 local = convertToNodeSpace(pt);
  return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(local);
}

bool Widget::isClippingParentContainsPoint(const Vec2& pt) const {
  for (Node* p = parent_; p; p = p->getParent()) {
    auto* w = dynamic_cast<Widget*>(p);
    // A row scrolled out of a clipping list still contains the point in its own rectangle; this
    // test is what keeps it from being pressed there.
    if (w && w->clipsChildren() && !w->hitTest(pt)) return false;
  }
  return true;
}

bool Widget::onTouchBegan(Touch* touch, Event* event) {
  hitted_ = false;
  if (isVisible() && isEnabled() && isAncestorsEnabled() && isAncestorsVisible()) {
    touchBeganPosition_ = touch->getLocation();
    hitted_ = hitTest(touchBeganPosition_) && isClippingParentContainsPoint(touchBeganPosition_);
  }
  // Returning false leaves the touch unclaimed, so the listener gets no moves or end for it.
  // Visibility and enabling are checked only at this point, not during the rest of the touch.
  if (!hitted_) return false;
  setHighlighted(true);
  // Callbacks may drop the last other reference to this widget.
  retain();
  if (propagateTouchEvents_) propagateTouchEvent(TouchEventType::BEGAN, this, touch);
  pushDownEvent();
  release();
  return true;
}

void Widget::onTouchMoved(Touch* touch, Event* event) {
  touchMovePosition_ = touch->getLocation();
  // Sliding off the widget clears the highlight and sliding back restores it, so a release after
  // returning still counts as a click.
  setHighlighted(hitTest(touchMovePosition_));
  retain();
  if (propagateTouchEvents_) propagateTouchEvent(TouchEventType::MOVED, this, touch);
  moveEvent();
  release();
}

void Widget::onTouchEnded(Touch* touch, Event* event) {
  touchEndPosition_ = touch->getLocation();
  retain();
  // Ancestors hear of the end before the highlight is read, so one that clears it in
  // interceptTouchEvent turns the click into a cancel.
  if (propagateTouchEvents_) propagateTouchEvent(TouchEventType::ENDED, this, touch);
  // Saved first because the next line clears it. The end position isn't hit-tested; the last state
  // decides.
  bool highlight = highlight_;
  setHighlighted(false);
  if (highlight) {
    releaseUpEvent();
  } else {
    cancelUpEvent();
  }
  release();
}

void Widget::onTouchCancelled(Touch* touch, Event* event) {
  retain();
  setHighlighted(false);
  cancelUpEvent();
  release();
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
  // The default hands the touch on upwards until an override keeps it, with sender still naming
  // the widget that was touched.
  if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(event, sender, touch);
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
  // Starts at the parent, so a widget's own interceptTouchEvent isn't run for its own touches.
  if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(event, sender, touch);
}

void Widget::pushDownEvent() {
  if (touchEventCallback_) {
    // Calling a copy lets the callback replace or clear the listener without destroying the
    // function that is running.
    auto keep = touchEventCallback_;
    keep(this, TouchEventType::BEGAN);
  }
}

void Widget::moveEvent() {
  if (touchEventCallback_) {
    auto keep = touchEventCallback_;
    keep(this, TouchEventType::MOVED);
  }
}

void Widget::releaseUpEvent() {
  // The touch callback may drop the last outside reference, and the click callback is read after
  // it, so the widget is held across both.
  retain();
  if (touchEventCallback_) {
    auto keep = touchEventCallback_;
    keep(this, TouchEventType::ENDED);
  }
  if (clickEventCallback_) {
    auto keep = clickEventCallback_;
    keep(this);
  }
  release();
}

void Widget::cancelUpEvent() {
  retain();
  if (touchEventCallback_) {
    auto keep = touchEventCallback_;
    keep(this, TouchEventType::CANCELED);
  }
  release();
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
  if (ignoreSize_ == ignore) return;
  ignoreSize_ = ignore;
  // Calls Node directly, as Widget::setContentSize would overwrite customSize_. With a custom size
  // of 100 by 40 and content of 60 by 20, true gives 60 by 20 and false brings back 100 by 40.
  Node::setContentSize(ignore ? getVirtualRendererSize() : customSize_);
  onSizeChanged();
}

// A size set again unchanged is no change: telling the parent layout would
// lay it out, and draw it, again. A list that sets its container's size
// while it lays out otherwise re-marked itself on every frame it drew.
void Widget::setContentSize(const Size& size) {
  // Remembered even while adapting, when the size asked for isn't applied.
  customSize_ = size;
  const Size before = contentSize_;
  Node::setContentSize(ignoreSize_ ? getVirtualRendererSize() : size);
  if (contentSize_ != before) onSizeChanged();
}

void Widget::updateContentSizeWithTextureSize(const Size& size) {
  // While adapting, the content's size also becomes the size to keep when
  // adapting stops later.
  if (ignoreSize_) customSize_ = size;
  const Size before = contentSize_;
  Node::setContentSize(ignoreSize_ ? size : customSize_);
  if (contentSize_ != before) onSizeChanged();
}

void Widget::onSizeChanged() { notifyLayoutParent(); }

void Widget::notifyLayoutParent() {
  // Only a direct parent that is a Layout is told; under another kind of node nothing happens.
  if (auto* layout = dynamic_cast<Layout*>(parent_)) layout->requestDoLayout();
}

float Widget::getLeftBoundary() const { return getBoundingBox().getMinX(); }
float Widget::getBottomBoundary() const { return getBoundingBox().getMinY(); }
float Widget::getRightBoundary() const { return getBoundingBox().getMaxX(); }
float Widget::getTopBoundary() const { return getBoundingBox().getMaxY(); }

void Widget::setLayoutParameter(LayoutParameter* parameter) {
  if (parameter == layoutParameter_) return;
  // Retaining the new parameter before releasing the old one keeps it alive throughout; null
  // simply removes the parameter.
  CC_SAFE_RETAIN(parameter);
  CC_SAFE_RELEASE(layoutParameter_);
  layoutParameter_ = parameter;
  notifyLayoutParent();
}

// Looks at the direct parent only. A plain node in between gives null, which also ends the upward
// path of touches.
Widget* Widget::getWidgetParent() const { return dynamic_cast<Widget*>(parent_); }

void Widget::onExit() {
  // A widget leaving mid-touch forgets the press.
  if (highlight_) setHighlighted(false);
  Node::onExit();
}

std::string Widget::getDescription() const { return "<Widget | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
