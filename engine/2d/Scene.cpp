/*
 * Builds the root node of a screen, sized once at creation from the Director's window size or from
 * a given size.
 */
#include "2d/Scene.h"

#include <new>

#include "base/Director.h"

namespace cocos2d {

Scene::Scene() {
  ignoreAnchor_ = true;
  setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scene* Scene::create() {
  auto* s = new (std::nothrow) Scene();
  // Before autorelease nothing else is due to free the object, so a failed init has to delete it
  // here.
  if (s && s->init()) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

Scene* Scene::createWithSize(const Size& size) {
  auto* s = new (std::nothrow) Scene();
  if (s && s->initWithSize(size)) {
    s->autorelease();
    return s;
  }
  delete s;
  return nullptr;
}

bool Scene::init() { return initWithSize(Director::getInstance()->getWinSize()); }

bool Scene::initWithSize(const Size& size) {
  setContentSize(size);
  return true;
}

std::string Scene::getDescription() const { return "<Scene | tag = " + std::to_string(tag_) + ">"; }

}  // namespace cocos2d
