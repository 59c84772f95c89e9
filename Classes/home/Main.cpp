#include "home/Main.h"

#include "core/bus/EventCustonListenerManager.h"

Main* Main::create(const cocos2d::Size& size) {
  Main* main = new (std::nothrow) Main();
  if (main && main->initWithSize(size)) {
    main->autorelease();
    return main;
  }
  delete main;
  return nullptr;
}

bool Main::initWithSize(const cocos2d::Size& size) {
  if (!cocos2d::ui::Layout::init()) return false;
  if (size.width <= 0 || size.height <= 0) return false;
  setContentSize(size);
  setName("Main");
  return true;
}

void Main::onEnter() {
  cocos2d::ui::Layout::onEnter();
  abm::EventCustonListenerManager::getInstance()->addListener(this);
}

void Main::onExit() {
  abm::EventCustonListenerManager::getInstance()->removeListener(this);
  cocos2d::ui::Layout::onExit();
}

Main::~Main() { abm::EventCustonListenerManager::getInstance()->removeListener(this); }

void Main::onEvent(EventCustonServerFrame*) {}
