// A clipped window onto a larger inner container that the user drags (up
// and down, sideways or both); children added to it go into the container.
// Drags of its children's touches scroll it and cancel their clicks; a quick
// release keeps the content gliding (inertia). UI thread.
#pragma once

#include <functional>
#include <vector>

#include "ui/Layout.h"

namespace cocos2d {
namespace ui {

class ScrollView : public Layout {
 public:
  enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
  enum class EventType {
    SCROLL_TO_TOP,
    SCROLL_TO_BOTTOM,  // 1: the content's bottom edge came into view
    SCROLL_TO_LEFT,
    SCROLL_TO_RIGHT,
    SCROLLING,
    BOUNCE_TOP,
    BOUNCE_BOTTOM,
    BOUNCE_LEFT,
    BOUNCE_RIGHT,
    CONTAINER_MOVED,
    SCROLLING_BEGAN,
    SCROLLING_ENDED,
    AUTOSCROLL_ENDED
  };
  using ccScrollViewCallback = std::function<void(Ref*, EventType)>;

  static ScrollView* create();
  bool init() override;
  ~ScrollView() override;

  virtual void setDirection(Direction direction);
  Direction getDirection() const { return direction_; }
  Layout* getInnerContainer() const { return inner_; }
  void setInnerContainerSize(const Size& size);
  const Size& getInnerContainerSize() const;
  void setInnerContainerPosition(const Vec2& position);
  const Vec2& getInnerContainerPosition() const;

  void jumpToTop();
  void jumpToBottom();
  void jumpToLeft();
  void jumpToRight();
  // 0 = top, 100 = bottom.
  void jumpToPercentVertical(float percent);
  // 0 = left, 100 = right.
  void jumpToPercentHorizontal(float percent);
  void scrollToTop(float timeInSec, bool attenuated);
  void scrollToBottom(float timeInSec, bool attenuated);
  void scrollToPercentVertical(float percent, float timeInSec, bool attenuated);
  void scrollToLeft(float timeInSec, bool attenuated);
  void scrollToRight(float timeInSec, bool attenuated);

  void setBounceEnabled(bool enabled) { bounceEnabled_ = enabled; }
  bool isBounceEnabled() const { return bounceEnabled_; }
  void setInertiaScrollEnabled(bool enabled) { inertia_ = enabled; }
  bool isInertiaScrollEnabled() const { return inertia_; }
  void setScrollBarEnabled(bool) {}
  void addEventListener(const ccScrollViewCallback& callback) { scrollCallback_ = callback; }

  // Children live in the inner container.
  void addChild(Node* child) override;
  void addChild(Node* child, int localZOrder) override;
  void addChild(Node* child, int localZOrder, int tag) override;
  void addChild(Node* child, int localZOrder, const std::string& name) override;
  void removeChild(Node* child, bool cleanup = true) override;
  void removeAllChildren() override;
  void removeAllChildrenWithCleanup(bool cleanup) override;
  Vector<Node*>& getChildren() override;
  const Vector<Node*>& getChildren() const override;
  ssize_t getChildrenCount() const override;
  Node* getChildByTag(int tag) const override;
  Node* getChildByName(const std::string& name) const override;

  bool onTouchBegan(Touch* touch, Event* event) override;
  void onTouchMoved(Touch* touch, Event* event) override;
  void onTouchEnded(Touch* touch, Event* event) override;
  void onTouchCancelled(Touch* touch, Event* event) override;
  void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

  void doLayout() override;
  std::string getDescription() const override;

 protected:
  ScrollView();
  void onSizeChanged() override;
  // Limits of the inner container's position (its bottom-left corner).
  float minY() const;
  float maxY() const { return 0; }
  float minX() const;
  float maxX() const { return 0; }
  void moveInner(const Vec2& delta);
  void clampInner();
  void handlePress(Touch* touch);
  void handleMove(Touch* touch);
  void handleRelease(Touch* touch);
  void emit(EventType type);
  void scrollTo(const Vec2& target, float seconds);
  void startFling();
  void stopFling();
  void flingStep(float dt);

  Layout* inner_ = nullptr;  // a real child
  Direction direction_ = Direction::VERTICAL;
  bool bounceEnabled_ = false;
  bool inertia_ = true;
  bool dragging_ = false;
  bool bottomReported_ = false;
  bool topReported_ = false;
  bool leftReported_ = false;
  bool rightReported_ = false;
  // The finger's recent moves (seconds since the press, movement): the
  // speed at release comes from the last fraction of a second of them.
  struct DragSample {
    float at;
    Vec2 delta;
  };
  std::vector<DragSample> samples_;
  float dragClock_ = 0;
  Vec2 flingVelocity_;
  Touch* dragTouch_ = nullptr;
  ccScrollViewCallback scrollCallback_;
};

}  // namespace ui
}  // namespace cocos2d
