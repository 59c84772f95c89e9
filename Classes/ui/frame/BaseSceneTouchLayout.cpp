/*
 * Feeds touches from the cocos2d event dispatcher to the container set in control, from entering
 * the scene until leaving it; with no container, touches pass on to the nodes below.
 */
#include "ui/frame/BaseSceneTouchLayout.h"

#include "ui/base/LayoutValues.h"
#include "ui/frame/BaseSceneControl.h"

using namespace cocos2d;

BaseSceneTouchLayout* BaseSceneTouchLayout::create() {
  auto* layer = new (std::nothrow) BaseSceneTouchLayout();
  if (layer && layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool BaseSceneTouchLayout::init() {
  if (!ui::Layout::init()) return false;
  setContentSize(designSize);
  return true;
}

void BaseSceneTouchLayout::onEnter() {
  ui::Layout::onEnter();
  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // A true result claims the touch: its moves and end then come here and, as the listener
  // swallows, lower listeners do not see it.
  listener->onTouchBegan = [this](Touch* touch, Event* event) {
    return control && control->onTouchBegan(touch, event);
  };
  listener->onTouchMoved = [this](Touch* touch, Event* event) {
    if (control) control->onTouchMoved(touch, event);
  };
  listener->onTouchEnded = [this](Touch* touch, Event* event) {
    if (control) control->onTouchEnded(touch, event);
  };
  // Cancelled touches end like normal ones, so the container gets an end for them too.
  listener->onTouchCancelled = listener->onTouchEnded;
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
}

void BaseSceneTouchLayout::onExit() {
  ui::Layout::onExit();
  getEventDispatcher()->removeEventListenersForTarget(this);
}
