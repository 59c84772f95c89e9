/*
 * Covers the running scene with a spinner and takes its touches until hide removes it or its time
 * runs out. show looks for an overlay under a fixed name and restarts that one before it makes a
 * new one; hide removes by the same name. onEnter starts the per-frame update, which adds up the
 * time and, past the limit, may show a message and remove the overlay.
 */
#include "ui/dialogs/LoadingLayer.h"

#include "ui/base/LayoutValues.h"
#include "ui/dialogs/PopListView.h"
#include "ui/texts/LanguageManager.h"

using namespace cocos2d;

namespace {

constexpr const char* kName = "loading";
constexpr int kZOrder = 50;
constexpr int kTimeoutTextId = 612;  // "Oops! Please Try Again."
constexpr float kSpinSeconds = 1.0f;

}  // namespace

LoadingLayer* LoadingLayer::create() {
  auto* layer = new (std::nothrow) LoadingLayer();
  if (layer && layer->init()) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool LoadingLayer::init() {
  if (!ui::Layout::init()) return false;
  setContentSize(designSize);
  setName(kName);
  return true;
}

void LoadingLayer::restart(bool noMessage, bool removeAtTimeout, int timeoutSeconds) {
  // A reused overlay gets the full new time: shown again after 10 of 15 seconds, it waits from 0
  // again.
  elapsed = 0;
  noTimeoutMessage = noMessage;
  removeOnTimeout = removeAtTimeout;
  timeout = static_cast<float>(timeoutSeconds);
}

void LoadingLayer::show(bool noTimeoutMessage, bool removeOnTimeout, int timeoutSeconds) {
  Scene* scene = Director::getInstance()->getRunningScene();
  if (!scene) return;
  if (auto* shown = dynamic_cast<LoadingLayer*>(scene->getChildByName(kName))) {
    shown->restart(noTimeoutMessage, removeOnTimeout, timeoutSeconds);
    return;
  }
  LoadingLayer* layer = create();
  if (!layer) return;
  layer->restart(noTimeoutMessage, removeOnTimeout, timeoutSeconds);
  scene->addChild(layer, kZOrder);
}

void LoadingLayer::hide() {
  Scene* scene = Director::getInstance()->getRunningScene();
  if (scene) scene->removeChildByName(kName, true);
}

void LoadingLayer::onEnter() {
  ui::Layout::onEnter();
  scheduleUpdate();
  auto* listener = EventListenerTouchOneByOne::create();
  listener->setSwallowTouches(true);
  // modal is read at each touch, so a change takes effect without registering the listener anew.
  listener->onTouchBegan = [this](Touch*, Event*) { return modal; };
  listener->onTouchMoved = [](Touch*, Event*) {};
  listener->onTouchEnded = [](Touch*, Event*) {};
  getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

  if (spinner) return;
  spinner = ui::ImageView::create("Tools/loading.png");
  spinner->setAnchorPoint(Vec2(0.5f, 0.5f));
  spinner->setPosition(Vec2(getContentSize().width * 0.5f, getContentSize().height * 0.5f));
  addChild(spinner);
  spinner->runAction(RepeatForever::create(Sequence::create(RotateBy::create(kSpinSeconds, 360), nullptr)));
}

void LoadingLayer::onExit() {
  ui::Layout::onExit();
  unscheduleUpdate();
  getEventDispatcher()->removeEventListenersForTarget(this);
  if (spinner) spinner->stopAllActions();
}

void LoadingLayer::update(float delta) {
  elapsed += delta;
  if (elapsed <= timeout) return;
  // Without a message and without removal the time-out does nothing, and the overlay stays until
  // hide. When a message is due, the overlay goes even if removeOnTimeout is false.
  if (noTimeoutMessage && !removeOnTimeout) return;
  // Leaving the scene from inside its own update: the overlay stays alive
  // until the frame ends, and the message is shown before it goes.
  retain();
  autorelease();
  if (!noTimeoutMessage) PopListView::showMessage("", getLangString(kTimeoutTextId), nullptr);
  removeFromParentAndCleanup(true);
}
