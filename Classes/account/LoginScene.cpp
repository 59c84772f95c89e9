#include "account/LoginScene.h"

#include "ui/LanguageManager.h"
#include "ui/LayoutValues.h"

namespace {

constexpr int kTextLogin = 120;
constexpr int kTextEmail = 9;
constexpr int kTextPassword = 7;
const cocos2d::Color4B kBackground(24, 40, 64, 255);

}  // namespace

cocos2d::Scene* LoginScene::createScene() {
  cocos2d::Scene* scene = cocos2d::Scene::create();
  LoginScene* layer = LoginScene::create();
  if (layer) scene->addChild(layer);
  return scene;
}

bool LoginScene::init() {
  if (!cocos2d::Layer::init()) return false;
  setName("LoginScene");
  cocos2d::Size size = cocos2d::Director::getInstance()->getWinSize();
  setContentSize(size);
  addChild(cocos2d::LayerColor::create(kBackground, size.width, size.height));

  auto* title = cocos2d::ui::Text::create(getLangString(kTextLogin), uiFontName, uiFontSize + 10);
  title->setName("title");
  title->setPosition(cocos2d::Vec2(size.width * 0.5f, size.height * 0.75f));
  addChild(title);

  const int labels[] = {kTextEmail, kTextPassword};
  for (int i = 0; i < 2; ++i) {
    auto* label = cocos2d::ui::Text::create(getLangString(labels[i]), uiFontName, uiFontSize);
    label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
    label->setPosition(cocos2d::Vec2(marginX, size.height * (0.6f - 0.1f * i)));
    addChild(label);
  }
  return true;
}

cocos2d::ui::Layout* createTextLayout(const std::string& text, const cocos2d::Size& size) {
  auto* layout = cocos2d::ui::Layout::create();
  layout->setLayoutType(cocos2d::ui::Layout::Type::ABSOLUTE);
  layout->setContentSize(size);
  auto* label = cocos2d::ui::Text::create(text, uiFontName, uiSmallFontSize);
  label->setTextColor(whiteColor4);
  label->ignoreContentAdaptWithSize(false);
  label->setTextAreaSize(size);
  label->setContentSize(size);
  label->setAnchorPoint(cocos2d::Vec2(0, 0.5f));
  label->setPosition(cocos2d::Vec2(0, size.height * 0.5f));
  layout->addChild(label);
  return layout;
}

cocos2d::ui::EditBox* LoginScene::createEditBox(const std::string& placeholder, bool password) {
  using cocos2d::ui::EditBox;
  cocos2d::Size size(designSize.width * 0.8f, 80);
  auto* image = cocos2d::ui::ImageView::create("login_input_box.png");
  if (image && image->getContentSize().width > 0) size = image->getContentSize();
  auto* box = EditBox::create(size, "login_input_box.png");
  if (!box) return nullptr;
  box->setFontName(uiFontName);
  box->setFontSize(static_cast<int>(uiFontSize));
  box->setFontColor(whiteColor4);
  box->setPlaceholderFontName(uiFontName);
  box->setPlaceholderFontSize(static_cast<int>(uiFontSize));
  box->setPlaceholderFontColor(whiteColor4);
  box->setPlaceHolder(placeholder.c_str());
  box->setInputMode(EditBox::InputMode::SINGLE_LINE);
  box->setInputFlag(password ? EditBox::InputFlag::PASSWORD : EditBox::InputFlag::SENSITIVE);
  return box;
}
