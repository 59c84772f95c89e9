#include "account/TutorialScene.h"

#include "account/LoginScene.h"
#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"

namespace {

constexpr int kTextTutorial = 50;
constexpr int kTextSkip = 14;
const cocos2d::Color4B kBackground(24, 40, 64, 255);

}  // namespace

TutorialScene* TutorialScene::create(const cocos2d::Size& size) {
  auto* layer = new (std::nothrow) TutorialScene();
  if (layer && layer->initWithSize(size)) {
    layer->autorelease();
    return layer;
  }
  delete layer;
  return nullptr;
}

bool TutorialScene::initWithSize(const cocos2d::Size& size) {
  if (size.width <= 0 || size.height <= 0) return false;
  if (!cocos2d::Layer::init()) return false;
  setName("TutorialScene");
  setContentSize(size);
  addChild(cocos2d::LayerColor::create(kBackground, size.width, size.height));

  auto* title = cocos2d::ui::Text::create(getLangString(kTextTutorial), uiFontName, uiFontSize + 10);
  title->setName("title");
  title->setPosition(cocos2d::Vec2(size.width * 0.5f, size.height * 0.6f));
  addChild(title);

  auto* skip = cocos2d::ui::Button::create(buttonImage);
  skip->setName("skip");
  skip->setScale9Enabled(true);
  skip->setContentSize(cocos2d::Size(size.width * 0.5f, 80));
  skip->setTitleText(getLangString(kTextSkip));
  skip->setTitleFontName(uiFontName);
  skip->setTitleFontSize(uiFontSize);
  skip->setPosition(cocos2d::Vec2(size.width * 0.5f, size.height * 0.2f));
  skip->addClickEventListener([this](cocos2d::Ref*) { finish(); });
  addChild(skip);
  return true;
}

void TutorialScene::finish() {
  cocos2d::UserDefault::getInstance()->setBoolForKey("isShowTutorial", false);
  cocos2d::UserDefault::getInstance()->flush();
  cocos2d::Director::getInstance()->replaceScene(LoginScene::createScene());
}
