/*
 * Sets up a node that takes the director's window size at init.
 */
#include "2d/Layer.h"

#include "base/Director.h"

namespace cocos2d {

Layer::Layer() {
  ignoreAnchor_ = true;
  setAnchorPoint(Vec2(0.5f, 0.5f));
}

bool Layer::init() {
  setContentSize(Director::getInstance()->getWinSize());
  return true;
}

}  // namespace cocos2d
