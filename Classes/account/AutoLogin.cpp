#include "account/AutoLogin.h"

#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"

namespace {

constexpr int kTextLogin = 120;
const cocos2d::Color4B kBackground(24, 40, 64, 255);

}  // namespace

cocos2d::Scene* AutoLogin::createScene(int mode, int userId, const std::string& token) {
  AutoLogin* layer = create(mode, userId, token);
  if (!layer) return nullptr;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(layer);
  return scene;
}

AutoLogin* AutoLogin::create(int mode, int userId, const std::string& token) {
  auto* layer = new (std::nothrow) AutoLogin();
  if (layer && layer->initWithCredentials(mode, userId, token)) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool AutoLogin::initWithCredentials(int mode, int userId, const std::string& token) {
  if (!cocos2d::Layer::init()) return false;
  mode_ = mode;
  userId_ = userId;
  token_ = token;
  setName("AutoLogin");
  cocos2d::Size size = cocos2d::Director::getInstance()->getWinSize();
  setContentSize(size);
  addChild(cocos2d::LayerColor::create(kBackground, size.width, size.height));
  auto* title = cocos2d::ui::Text::create(getLangString(kTextLogin), uiFontName, uiFontSize + 10);
  title->setName("title");
  title->setPosition(cocos2d::Vec2(size.width * 0.5f, size.height * 0.5f));
  addChild(title);
  return true;
}
