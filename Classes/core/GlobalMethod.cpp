/*
 * Switches the program between its login and automatic-login scenes and checks form text against
 * whole-text patterns. Both navigation calls end in replaceRunningScene, which copes with a scene
 * being on screen or not. Each validator tests the length first, then matches a pattern that is
 * compiled once, on first use, and kept for the process.
 */
#include "core/GlobalMethod.h"

#include <regex>

#include "account/AutoLogin.h"
#include "account/LoginScene.h"

namespace {

// Local part: letters, digits, "_", "\", "+" and "-". The hyphen stands last
// in its brackets so the extended grammar takes it literally; a backslash
// inside brackets is an ordinary character in that grammar.
const std::regex& emailPattern() {
  static const std::regex pattern(
      R"(^[_A-Za-z0-9\+-]+(\.[_A-Za-z0-9\+-]+)*@[A-Za-z0-9-]+(\.[A-Za-z0-9]+)*(\.[A-Za-z]{2,})$)",
      std::regex::extended);
  return pattern;
}

const std::regex& passwordPattern() {
  // The lookaheads, which the extended grammar lacks, ask for a letter and a digit in any order:
  // "abcdef1" passes, "abcdefg" does not.
  static const std::regex pattern(R"(^(?=\S*[A-Za-z])(?=\S*[0-9])\S{7,}$)", std::regex::ECMAScript);
  return pattern;
}

const std::regex& userNamePattern() {
  static const std::regex pattern("^[a-zA-Z0-9_]{1,16}$", std::regex::extended);
  return pattern;
}

}  // namespace

GlobalMethod* GlobalMethod::getInstance() {
  static GlobalMethod* instance = [] {
    auto* made = new GlobalMethod();
    made->init();
    return made;
  }();
  return instance;
}

void GlobalMethod::replaceRunningScene(cocos2d::Scene* scene) {
  cocos2d::Director* director = cocos2d::Director::getInstance();
  // Before the first scene there is nothing to replace, so the director is started with
  // runWithScene.
  if (director->getRunningScene()) {
    director->replaceScene(scene);
  } else {
    director->runWithScene(scene);
  }
}

void GlobalMethod::goToLogin() { replaceRunningScene(LoginScene::createScene()); }

void GlobalMethod::restartSession() {
  cocos2d::UserDefault* settings = cocos2d::UserDefault::getInstance();
  int mode = settings->getIntegerForKey("Mode", 0);
  int userId = settings->getIntegerForKey("UserId", 0);
  std::string token = settings->getStringForKey("Token", "");
  cocos2d::Scene* scene = nullptr;
  // A setting that is absent reads as 0 or empty and leads to the login screen.
  if (mode != 0 && userId != 0 && !token.empty()) scene = AutoLogin::createScene(mode, userId, token);
  // Also covers AutoLogin giving no scene.
  if (!scene) scene = LoginScene::createScene();
  replaceRunningScene(scene);
}

bool GlobalMethod::isInvalidEmail(std::string text) {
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
