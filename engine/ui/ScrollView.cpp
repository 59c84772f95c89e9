/*
 * Scrolls by moving one inner container, inner_, inside a clipped view; the child methods forward
 * to that container. Touches come either directly or through interceptTouchEvent from a child
 * widget, and both routes end in handlePress, handleMove and handleRelease. Moves go through
 * moveInner, which applies the direction, limits the position and emits events; a release either
 * snaps the content back or starts a glide that flingStep advances each frame. A timed scrollTo is
 * the other source of motion, and a new press stops both.
 */
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/Touch.h"
#include "renderer/Renderer.h"

namespace cocos2d {
namespace ui {

namespace {

// Release speed: the finger's movement over its last 0.1 s (a finger that
// stops before lifting leaves the content where it is).
constexpr float kSpeedWindow = 0.1f;
// Glide: speed falls by e every 0.3 s, so a release at v design units per
// second travels about 0.3 v further; slower than 30 units/s it stops.
constexpr float kFlingTimeConstant = 0.3f;
constexpr float kFlingMinSpeed = 30.0f;
// Faster releases are scaled down to this speed, which keeps their direction.
constexpr float kFlingMaxSpeed = 6000.0f;
// Keys for the scheduled callbacks; unscheduling has to use the same key.
const char* const kDragClockKey = "ScrollView::dragClock";
const char* const kFlingKey = "ScrollView::fling";

}  // namespace

ScrollView::ScrollView() = default;
ScrollView::~ScrollView() = default;

ScrollView* ScrollView::create() {
  auto* s = new (std::nothrow) ScrollView();
  if (s && s->init()) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

bool ScrollView::init() {
  if (!Layout::init()) return false;
  inner_ = Layout::create();
  if (!inner_) return false;
  // With a zero anchor the container's position is its bottom-left corner, which the limit
  // calculations rely on.
  inner_->setAnchorPoint(Vec2::ZERO);
  // Has to be the base class's addChild, since this class's own would add the container to itself.
  Layout::addChild(inner_, 1, Node::INVALID_TAG);
  setClippingEnabled(true);
  setTouchEnabled(true);
  return true;
}

void ScrollView::setDirection(Direction direction) {
  direction_ = direction;
  requestDoLayout();
}

void ScrollView::setInnerContainerSize(const Size& size) {
  Size view = contentSize_;
  // The container is never smaller than the view in either dimension.
  Size s(std::max(size.width, view.width), std::max(size.height, view.height));
  // Keep what is shown at the top where it is.
  float fromTop = inner_->getContentSize().height + inner_->getPositionY();
  inner_->setContentSize(s);
  // The height grows downwards: at height 300 and y -200 the top edge is at 100, so a new height
  // of 400 needs y -300 to keep it there.
  inner_->setPositionY(fromTop - s.height);
  clampInner();
}

const Size& ScrollView::getInnerContainerSize() const { return inner_->getContentSize(); }

void ScrollView::setInnerContainerPosition(const Vec2& position) {
  inner_->setPosition(position);
  clampInner();
  emit(EventType::CONTAINER_MOVED);
}

const Vec2& ScrollView::getInnerContainerPosition() const { return inner_->getPosition(); }

// The y at which the container's top edge meets the view's top: view 100 and container 400 give
// -300. At y 0 the bottom edges meet.
float ScrollView::minY() const { return contentSize_.height - inner_->getContentSize().height; }
float ScrollView::minX() const { return contentSize_.width - inner_->getContentSize().width; }

void ScrollView::clampInner() {
  Vec2 p = inner_->getPosition();
  // Content shorter than the view would make minY() positive, so the lower limit is held at 0 or
  // below.
  p.y = std::clamp(p.y, std::min(minY(), 0.0f), maxY());
  p.x = std::clamp(p.x, std::min(minX(), 0.0f), maxX());
  inner_->setPosition(p);
}

void ScrollView::onSizeChanged() {
  Layout::onSizeChanged();
  // The view's size can change before init has created the container.
  if (!inner_) return;
  Size inner = inner_->getContentSize();
  // Setting the unchanged size again enlarges the container if the view outgrew it and brings the
  // position back within its limits.
  setInnerContainerSize(inner);
}

void ScrollView::jumpToTop() { inner_->setPositionY(minY()); }
void ScrollView::jumpToBottom() { inner_->setPositionY(0); }
void ScrollView::jumpToLeft() { inner_->setPositionX(0); }
void ScrollView::jumpToRight() { inner_->setPositionX(minX()); }

void ScrollView::jumpToPercentVertical(float percent) {
  percent = std::clamp(percent, 0.0f, 100.0f);
  // 0 percent is the top and 100 the bottom: with minY() -300, 25 percent gives -225.
  inner_->setPositionY(minY() * (1 - percent / 100));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
  percent = std::clamp(percent, 0.0f, 100.0f);
  // 0 percent is the left edge here, so the factor is not inverted: minX() -300 at 25 percent
  // gives -75.
  inner_->setPositionX(minX() * percent / 100);
}

// Moves at constant speed to target, which is used as given, without clamping. A glide or an
// earlier timed scroll is stopped first, as two movers would fight over the position.
void ScrollView::scrollTo(const Vec2& target, float seconds) {
  stopFling();
  unschedule("ScrollView::scrollTo");
  // Zero or negative time jumps at once, which also keeps the division by seconds below valid.
  if (seconds <= 0) {
    inner_->setPosition(target);
    emit(EventType::AUTOSCROLL_ENDED);
    return;
  }
  Vec2 start = inner_->getPosition();
  auto elapsed = std::make_shared<float>(0.0f);
  schedule(
      [this, start, target, seconds, elapsed](float dt) {
        *elapsed += dt;
        // Capped at 1 so that a long last frame lands exactly on the target. From 0 to -300 in 2
        // s, after 0.5 s t is 0.25 and the position -75.
        float t = std::min(1.0f, *elapsed / seconds);
        inner_->setPosition(start + (target - start) * t);
        if (t >= 1.0f) {
          unschedule("ScrollView::scrollTo");
          emit(EventType::AUTOSCROLL_ENDED);
        }
      },
      0.0f, "ScrollView::scrollTo");
}

void ScrollView::scrollToTop(float timeInSec, bool) { scrollTo(Vec2(inner_->getPositionX(), minY()), timeInSec); }
void ScrollView::scrollToBottom(float timeInSec, bool) { scrollTo(Vec2(inner_->getPositionX(), 0), timeInSec); }
void ScrollView::scrollToPercentVertical(float percent, float timeInSec, bool) {
  percent = std::clamp(percent, 0.0f, 100.0f);
  scrollTo(Vec2(inner_->getPositionX(), minY() * (1 - percent / 100)), timeInSec);
}
void ScrollView::scrollToLeft(float timeInSec, bool) { scrollTo(Vec2(0, inner_->getPositionY()), timeInSec); }
void ScrollView::scrollToRight(float timeInSec, bool) {
  scrollTo(Vec2(std::min(minX(), 0.0f), inner_->getPositionY()), timeInSec);
}

void ScrollView::addChild(Node* child) { addChild(child, child ? child->getLocalZOrder() : 0); }
void ScrollView::addChild(Node* child, int z) { addChild(child, z, child ? child->getTag() : Node::INVALID_TAG); }
void ScrollView::addChild(Node* child, int z, int tag) { inner_->addChild(child, z, tag); }
void ScrollView::addChild(Node* child, int z, const std::string& name) { inner_->addChild(child, z, name); }

void ScrollView::removeChild(Node* child, bool cleanup) {
  // The container itself cannot be removed this way; the other methods use inner_ without checking
  // it.
  if (child == inner_) return;
  inner_->removeChild(child, cleanup);
}

void ScrollView::removeAllChildren() { removeAllChildrenWithCleanup(true); }
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { inner_->removeAllChildrenWithCleanup(cleanup); }
Vector<Node*>& ScrollView::getChildren() { return inner_->getChildren(); }
const Vector<Node*>& ScrollView::getChildren() const { return inner_->getChildren(); }
ssize_t ScrollView::getChildrenCount() const { return inner_->getChildrenCount(); }
Node* ScrollView::getChildByTag(int tag) const { return inner_->getChildByTag(tag); }
Node* ScrollView::getChildByName(const std::string& name) const { return inner_->getChildByName(name); }

void ScrollView::emit(EventType type) {
  if (!scrollCallback_) return;
  // The listener may release this view or replace the callback, so the view is retained and a copy
  // is called.
  retain();
  auto keep = scrollCallback_;
  keep(this, type);
  release();
}

void ScrollView::moveInner(const Vec2& delta) {
  Vec2 d = delta;
  if (direction_ == Direction::VERTICAL) d.x = 0;
  if (direction_ == Direction::HORIZONTAL) d.y = 0;
  if (direction_ == Direction::NONE) return;
  Vec2 p = inner_->getPosition() + d;
  // Same limits as in clampInner, to which the bounce slack is added: a view 300 high allows 100
  // beyond either end.
  float lowY = std::min(minY(), 0.0f), lowX = std::min(minX(), 0.0f);
  // With bounce the content follows the finger a little past its ends
  // (a third of the view) and springs back on release.
  float slackY = bounceEnabled_ ? contentSize_.height / 3 : 0;
  float slackX = bounceEnabled_ ? contentSize_.width / 3 : 0;
  p.y = std::clamp(p.y, lowY - slackY, maxY() + slackY);
  p.x = std::clamp(p.x, lowX - slackX, maxX() + slackX);
  inner_->setPosition(p);
  emit(EventType::SCROLLING);
  emit(EventType::CONTAINER_MOVED);
  // Content dragged upwards with its bottom edge in view: the end of the
  // list was reached (paging lists load more here). Once per drag.
  if (d.y > 0 && p.y >= maxY() - 0.5f && !bottomReported_) {
    bottomReported_ = true;
    emit(EventType::SCROLL_TO_BOTTOM);
  }
  // The test looks at the requested direction, not the distance covered, so content already at its
  // top still reports. The flags are reset by a press, not by a release, so the following glide
  // does not report the same end again.
  if (d.y < 0 && p.y <= lowY + 0.5f && !topReported_) {
    topReported_ = true;
    emit(EventType::SCROLL_TO_TOP);
  }
  // Sideways likewise: dragged left with its right edge in view.
  if (d.x < 0 && p.x <= lowX + 0.5f && !rightReported_) {
    rightReported_ = true;
    emit(EventType::SCROLL_TO_RIGHT);
  }
  if (d.x > 0 && p.x >= maxX() - 0.5f && !leftReported_) {
    leftReported_ = true;
    emit(EventType::SCROLL_TO_LEFT);
  }
}

void ScrollView::startFling() {
  Vec2 moved;
  for (const DragSample& s : samples_) {
    // Samples carry the time since the press, so only movement from the last 0.1 s is summed.
    if (s.at >= dragClock_ - kSpeedWindow) moved += s.delta;
  }
  samples_.clear();
  // A drag shorter than the window counts over its own length (at least a frame).
  float span = std::clamp(dragClock_, 1.0f / 60, kSpeedWindow);
  // 60 units within the last 0.1 s give 600 units per second. The lower bound on span avoids
  // dividing by zero when press and release fall in the same frame.
  Vec2 v = moved * (1.0f / span);
  if (direction_ == Direction::VERTICAL) v.x = 0;
  if (direction_ == Direction::HORIZONTAL) v.y = 0;
  float speed = v.length();
  if (!inertia_ || direction_ == Direction::NONE || speed < kFlingMinSpeed) return;
  if (speed > kFlingMaxSpeed) v = v * (kFlingMaxSpeed / speed);
  flingVelocity_ = v;
  schedule([this](float dt) { flingStep(dt); }, 0.0f, kFlingKey);
}

void ScrollView::stopFling() {
  flingVelocity_ = Vec2::ZERO;
  unschedule(kFlingKey);
}

void ScrollView::flingStep(float dt) {
  // A frame without time would move nothing and be mistaken for having reached an end.
  if (dt <= 0) return;
  Vec2 before = inner_->getPosition();
  moveInner(flingVelocity_ * dt);
  clampInner();  // a glide stops at the ends instead of overshooting
  Vec2 moved = inner_->getPosition() - before;
  // The decay depends on elapsed time, not on the frame count: from 600 units per second the glide
  // takes about 0.9 s to drop below 30.
  flingVelocity_ = flingVelocity_ * std::exp(-dt / kFlingTimeConstant);
  // The distance is measured after clamping, so a glide held at an end counts as not moving and
  // finishes there.
  if (flingVelocity_.length() >= kFlingMinSpeed && moved.length() > 0.01f) return;
  // Stopped before the event, so motion started by the listener is not cancelled here.
  stopFling();
  emit(EventType::AUTOSCROLL_ENDED);
}

// Catches moving content under the finger and starts a fresh drag. The interrupted scroll or glide
// does not emit AUTOSCROLL_ENDED.
void ScrollView::handlePress(Touch* touch) {
  unschedule("ScrollView::scrollTo");
  stopFling();
  dragging_ = true;
  dragTouch_ = touch;
  bottomReported_ = false;
  topReported_ = false;
  leftReported_ = false;
  rightReported_ = false;
  samples_.clear();
  dragClock_ = 0;
  // Counts the seconds since the press until handleRelease unschedules it; the samples are stamped
  // with it.
  schedule([this](float dt) { dragClock_ += dt; }, 0.0f, kDragClockKey);
}

void ScrollView::handleMove(Touch* touch) {
  if (!dragging_) return;
  // The finger's movement in this view's own space (screens may be turned).
  Vec2 now = convertToNodeSpace(touch->getLocation());
  Vec2 before = convertToNodeSpace(touch->getPreviousLocation());
  Vec2 delta = now - before;
  // A touch without movement leaves no sample and emits nothing.
  if (delta.isZero()) return;
  // Only the last moments matter for the release speed.
  if (samples_.size() > 64) samples_.erase(samples_.begin(), samples_.begin() + 32);
  samples_.push_back(DragSample{dragClock_, delta});
  emit(EventType::SCROLLING_BEGAN);
  moveInner(delta);
}

// Also serves cancelled touches. Clearing dragging_ first makes a second call for the same drag do
// nothing.
void ScrollView::handleRelease(Touch* touch) {
  if (!dragging_) return;
  dragging_ = false;
  dragTouch_ = nullptr;
  unschedule(kDragClockKey);
  Vec2 before = inner_->getPosition();
  clampInner();
  Vec2 after = inner_->getPosition();
  // The direction of the correction tells which end was passed: with a lower limit of -300,
  // content at -340 moves up to -300, which is the top end.
  if (after.y > before.y) emit(EventType::BOUNCE_TOP);
  if (after.y < before.y) emit(EventType::BOUNCE_BOTTOM);
  emit(EventType::SCROLLING_ENDED);
  // Pulled past an end: it springs back and does not glide.
  if (after == before) startFling();
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
  bool pass = Layout::onTouchBegan(touch, event);
  // Read after the base class has handled the touch; a touch that leaves hitted_ false starts no
  // drag.
  if (hitted_) handlePress(touch);
  return pass;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
  Layout::onTouchMoved(touch, event);
  handleMove(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
  Layout::onTouchEnded(touch, event);
  handleRelease(touch);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
  Layout::onTouchCancelled(touch, event);
  handleRelease(touch);
}

// Lets a drag that began on a child widget scroll the view. With touch disabled here, the event
// goes to the base class instead.
void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
  if (!touchEnabled_) {
    Layout::interceptTouchEvent(event, sender, touch);
    return;
  }
  switch (event) {
    case TouchEventType::BEGAN:
      handlePress(touch);
      break;
    case TouchEventType::MOVED: {
      float moved = touch->getLocation().distance(touch->getStartLocation());
      // Measured in a straight line from where the touch started. Up to this distance the child
      // keeps its highlight and nothing scrolls; beyond it the gesture becomes a drag.
      if (moved > kClickCancelDistance) {
        sender->setHighlighted(false);
        handleMove(touch);
      }
      break;
    }
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
      handleRelease(touch);
      break;
  }
}

void ScrollView::doLayout() {
  // Tested before the base class runs its own layout, so the container check below is made only in
  // a pass that was requested.
  if (!layoutDirty_) return;
  Layout::doLayout();
  Size inner = inner_->getContentSize();
  // The container may have fallen behind the view in one dimension only; setInnerContainerSize
  // raises just that one.
  if (inner.width < contentSize_.width || inner.height < contentSize_.height) setInnerContainerSize(inner);
}

std::string ScrollView::getDescription() const { return "<ScrollView | Name = " + name_ + ">"; }

}  // namespace ui
}  // namespace cocos2d
