// One finger (here: the mouse) on the screen: where it is, where it was and
// where it started, in design coordinates (y up). UI thread.
#pragma once

#include "base/Ref.h"
#include "math/Vec2.h"

namespace cocos2d {

class Touch : public Ref {
 public:
  Touch() = default;

  Vec2 getLocation() const { return point_; }
  Vec2 getPreviousLocation() const { return prevPoint_; }
  Vec2 getStartLocation() const { return startPoint_; }
  Vec2 getDelta() const { return point_ - prevPoint_; }
  // The same points in window pixels (y down).
  Vec2 getLocationInView() const;
  Vec2 getPreviousLocationInView() const;
  Vec2 getStartLocationInView() const;
  int getID() const { return id_; }

  // Starts or moves the touch; the first call also sets the start point.
  // Coordinates in window pixels, y down, as input arrives.
  void setTouchInfo(int id, float x, float y);
  // The same in design coordinates (used by input injection in tests).
  void setTouchInfoInDesign(int id, const Vec2& point);

 private:
  int id_ = 0;
  bool started_ = false;
  Vec2 point_;
  Vec2 prevPoint_;
  Vec2 startPoint_;
};

}  // namespace cocos2d
