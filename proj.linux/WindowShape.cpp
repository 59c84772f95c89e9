#include "WindowShape.h"

bool WindowShape::setLandscape(bool landscape) {
  cocos2d::GLView* view = cocos2d::Director::getInstance()->getOpenGLView();
  if (!view || isLandscape() == landscape) return false;
  const cocos2d::Size frame = view->getFrameSize();
  const cocos2d::Size design = view->getDesignResolutionSize();
  view->setFrameSize(frame.height, frame.width);
  if (view->getFrameSize().equals(frame) && frame.width != frame.height) return false;  // could not turn
  // The policy stays: the swapped design size fits the swapped window with
  // the same scale, so every point keeps its size on the monitor.
  view->setDesignResolutionSize(design.height, design.width, view->getResolutionPolicy());
  cocos2d::log("window: %s %.0fx%.0f", landscape ? "landscape" : "portrait", view->getFrameSize().width,
               view->getFrameSize().height);
  return true;
}

// The design size tells: the screens are laid out in it, whatever the
// window's own proportions.
bool WindowShape::isLandscape() {
  cocos2d::GLView* view = cocos2d::Director::getInstance()->getOpenGLView();
  if (!view) return false;
  const cocos2d::Size design = view->getDesignResolutionSize();
  return design.width > design.height;
}
