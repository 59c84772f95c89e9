/*
 * Swaps whole scenes through the cocos2d Director and passes panel requests on to the viewer
 * container, which one shared instance holds by reference count. Screens come from installed
 * factories, called after the window is back in portrait; a factory that is not installed yields
 * no screen, and a null scene leaves the running one in place. Separate from this, three
 * validators test form text with a length limit followed by a regex that is built once.
 */
#include "ui/frame/GlobalMethod.h"

#include <regex>

#include "core/base/AppValues.h"
#include "core/base/SecretSettings.h"
#include "core/session/AccountData.h"
#include "ui/base/LayoutValues.h"
#include "ui/frame/BaseSceneControl.h"
#include "ui/frame/ScreenShape.h"

namespace {

// Local part: letters, digits, "_", "\", "+" and "-". The hyphen stands last
// in its brackets so the extended grammar takes it literally; a backslash
// inside brackets is an ordinary character in that grammar.
GlobalMethod::HomeFactory& homeFactory() {
  static GlobalMethod::HomeFactory factory;
  return factory;
}

const std::regex& emailPattern() {
  static const std::regex pattern(
      R"(^[_A-Za-z0-9\+-]+(\.[_A-Za-z0-9\+-]+)*@[A-Za-z0-9-]+(\.[A-Za-z0-9]+)*(\.[A-Za-z]{2,})$)",
      std::regex::extended);
  return pattern;
}

const std::regex& passwordPattern() {
  // Lookaheads need the ECMAScript grammar, hence the flag. They ask for a letter and a digit, and
  // the tail for seven or more characters without white space: abcde12 passes, abcd12 is too
  // short.
  static const std::regex pattern(R"(^(?=\S*[A-Za-z])(?=\S*[0-9])\S{7,}$)", std::regex::ECMAScript);
  return pattern;
}

const std::regex& userNamePattern() {
  static const std::regex pattern("^[a-zA-Z0-9_]{1,16}$", std::regex::extended);
  return pattern;
}

}  // namespace

GlobalMethod* GlobalMethod::getInstance() {
  // Static initialisation runs the lambda once, so init is done before the first caller gets the
  // pointer; the instance is never deleted.
  static GlobalMethod* instance = [] {
    auto* made = new GlobalMethod();
    made->init();
    return made;
  }();
  return instance;
}

void GlobalMethod::setHomeFactory(HomeFactory factory) { homeFactory() = std::move(factory); }

GlobalMethod::Screens& GlobalMethod::screens() {
  static Screens installed;
  return installed;
}

void GlobalMethod::setScreens(Screens screens) { GlobalMethod::screens() = std::move(screens); }

// Every screen is built for the portrait window: a screen shown in
// landscape (the video screen) is still up while the next one is built.
cocos2d::ui::Layout* GlobalMethod::createHome() const {
  // Portrait comes first because the turn may swap screenWidth and screenHeight, which are read
  // below for the factory's size.
  ScreenShape::setLandscape(false);
  const HomeFactory& factory = homeFactory() ? homeFactory() : screens().viewerHome;
  if (!factory) return nullptr;
  return factory(cocos2d::Size(screenWidth, screenHeight));
}

void GlobalMethod::replaceRunningScene(cocos2d::Scene* scene) {
  if (!scene) {
    cocos2d::log("GlobalMethod: no screen to show");
    return;
  }
  cocos2d::Director* director = cocos2d::Director::getInstance();
  // The Director takes its first scene through runWithScene; replaceScene needs one already
  // running.
  if (director->getRunningScene()) {
    director->replaceScene(scene);
  } else {
    director->runWithScene(scene);
  }
}

void GlobalMethod::goToMainScene() {
  cocos2d::Scene* scene = cocos2d::Scene::create();
  BaseSceneControl* container = BaseSceneControl::create();
  // Held before the scene change, so the forwards already reach the new container when its home is
  // put in below.
  setCurrentLayout(container);
  if (container) scene->addChild(container);
  replaceRunningScene(scene);
  cocos2d::ui::Layout* home = createHome();
  if (currentLayout_ && home) currentLayout_->setMainContent(home, "Main", "Home", true);
}

void GlobalMethod::showMain() {
  cocos2d::ui::Layout* home = createHome();
  if (currentLayout_ && home) currentLayout_->setMainContent(home, "Main", "Home", true);
}

void GlobalMethod::openCurrentCameraVideo() {
  if (currentCameraId <= 0) return;
  CameraInfo info = AccountData::getInstance()->getCameraInfoById(currentCameraId);
  if (info.id == 0) return;
  // An open menu is shut and the content put back without sliding before the video goes in; this
  // stands even if no video screen can be made.
  if (currentLayout_ && currentLayout_->menuShown) {
    currentLayout_->hideMenuPart(true);
    currentLayout_->resetContentPart(true);
  }
  const Screens& made = screens();
  ScreenShape::setLandscape(false);
  cocos2d::ui::Layout* video =
      made.cameraCall ? made.cameraCall(cocos2d::Size(screenWidth, screenHeight), info) : nullptr;
  if (!video) {
    cocos2d::log("GlobalMethod: no video screen for camera %d", info.id);
    return;
  }
  setMainContent(video, "VideoPlayView", "Video", true);
}

void GlobalMethod::goToLogin() {
  ScreenShape::setLandscape(false);
  const Screens& made = screens();
  replaceRunningScene(made.login ? made.login() : nullptr);
}

bool GlobalMethod::goToCameraHome() {
  ScreenShape::setLandscape(false);
  const Screens& made = screens();
  cocos2d::Scene* scene = made.cameraHome ? made.cameraHome() : nullptr;
  // Checked before the switch, so false leaves the running scene up.
  if (!scene) return false;
  replaceRunningScene(scene);
  return true;
}

bool GlobalMethod::goToHubHome() {
  ScreenShape::setLandscape(false);
  const Screens& made = screens();
  cocos2d::ui::Layout* home = made.hubHome ? made.hubHome(cocos2d::Size(screenWidth, screenHeight)) : nullptr;
  if (!home) return false;
  // This factory makes a layout, not a scene, so it needs a scene around it.
  cocos2d::Scene* scene = cocos2d::Scene::create();
  scene->addChild(home);
  replaceRunningScene(scene);
  return true;
}

void GlobalMethod::restartSession() {
  cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
  int mode = settings->getIntegerForKey("Mode", 0);
  int userId = settings->getIntegerForKey("UserId", 0);
  std::string token = SecretSettings::load(SecretSettings::kToken);
  const Screens& made = screens();
  ScreenShape::setLandscape(false);
  cocos2d::Scene* scene = nullptr;
  // Automatic login needs all three: a mode other than signed out, a nonzero user id and a token.
  // If its factory is not installed or returns null, the login screen is tried next.
  bool saved = mode != kModeSignedOut && userId != 0 && !token.empty();
  if (saved && made.autoLogin) scene = made.autoLogin(mode, userId, token);
  if (!scene && made.login) scene = made.login();
  replaceRunningScene(scene);
}

void GlobalMethod::setMainContent(cocos2d::ui::Layout* layout, const std::string& viewName,
                                  const std::string& moduleName, bool animate) {
  if (currentLayout_) currentLayout_->setMainContent(layout, viewName, moduleName, animate);
}

void GlobalMethod::showMenuPart(cocos2d::ui::Layout* layout, const std::string& viewName,
                                const std::string& moduleName) {
  if (currentLayout_) currentLayout_->showMenuPart(layout, viewName, moduleName);
}

void GlobalMethod::hideMenuPart() {
  if (currentLayout_) currentLayout_->hideMenuPart(false);
}

void GlobalMethod::resetContentPart() {
  if (currentLayout_) currentLayout_->resetContentPart(false);
}

void GlobalMethod::slideContentRight() {
  if (currentLayout_) currentLayout_->slideContentRight();
}

void GlobalMethod::refreshView(const std::string& viewName) {
  if (currentLayout_) currentLayout_->refreshView(viewName);
}

void GlobalMethod::setCurrentLayout(BaseSceneControl* layout) {
  if (layout == currentLayout_) return;
  // The new container is retained before the old one is released, and the early return leaves the
  // count unchanged for the same pointer. Null just drops the hold.
  if (layout) layout->retain();
  if (currentLayout_) currentLayout_->release();
  currentLayout_ = layout;
}

bool GlobalMethod::isInvalidEmail(std::string text) {
  // Size counts bytes and is tested before the regex runs, so 255 bytes are refused unmatched
  // while 254 still go to the pattern.
  if (text.size() > kMaxEmailLength) return true;
  return !std::regex_match(text, emailPattern());
}

bool GlobalMethod::isInvalidPassword(std::string text) {
  if (text.size() > kMaxPasswordLength) return true;
  return !std::regex_match(text, passwordPattern());
}

bool GlobalMethod::isInvalidUserName(std::string text) {
  if (text.size() > kMaxUserNameLength) return true;
  return !std::regex_match(text, userNamePattern());
}
