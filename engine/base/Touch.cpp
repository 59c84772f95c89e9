/*
 * Keeps the touch's points in design coordinates and goes through the Director only to convert
 * incoming window pixels and outgoing view positions.
 */
#include "base/Touch.h"

#include "base/Director.h"

namespace cocos2d {

Vec2 Touch::getLocationInView() const { return Director::getInstance()->convertToUI(point_); }
Vec2 Touch::getPreviousLocationInView() const {
  return Director::getInstance()->convertToUI(prevPoint_);
}
Vec2 Touch::getStartLocationInView() const {
  return Director::getInstance()->convertToUI(startPoint_);
}

void Touch::setTouchInfo(int id, float x, float y) {
  setTouchInfoInDesign(id, Director::getInstance()->convertToGL(Vec2(x, y)));
}

void Touch::setTouchInfoInDesign(int id, const Vec2& point) {
  id_ = id;
  // A first call has no earlier point, so previous equals current and getDelta starts at zero.
  prevPoint_ = started_ ? point_ : point;
  point_ = point;
  if (!started_) {
    startPoint_ = point;
    started_ = true;
  }
}

}  // namespace cocos2d
