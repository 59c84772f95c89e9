#include "devicehost/CameraMain.h"

#include "core/session/AccountData.h"

cocos2d::Scene* CameraMain::createScene() {
  CameraMain* screen = create(cocos2d::Director::getInstance()->getWinSize());
  if (!screen) return nullptr;
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(screen);
  return scene;
}

CameraMain* CameraMain::create(const cocos2d::Size& size) {
  auto* screen = new (std::nothrow) CameraMain();
  if (screen && screen->initWithSize(size)) {
    screen->autorelease();
    return screen;
  }
  delete screen;
  return nullptr;
}

bool CameraMain::initWithSize(const cocos2d::Size& size) {
  if (size.width <= 0 || size.height <= 0) return false;
  if (!cocos2d::ui::Layout::init()) return false;
  setName("CameraMain");
  setContentSize(size);
  AccountData::getInstance()->setCameraMainScreen(this);
  return true;
}

CameraMain::~CameraMain() {
  AccountData* session = AccountData::getInstance();
  if (session->getCameraMainScreen() == this) session->setCameraMainScreen(nullptr);
}
