// Navigation: switches the running scene and forwards to the viewer's
// container; also the input validators of the forms. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "cocos2d.h"

class GlobalMethod {
 public:
  static GlobalMethod* getInstance();
  virtual bool init() { return true; }

  // Scene changes.
  void goToLogin();
  void restartSession();

  // Each is true when the text is NOT acceptable (whole-text match).
  static bool isInvalidEmail(std::string text);
  static bool isInvalidPassword(std::string text);
  static bool isInvalidUserName(std::string text);

  // Longest texts the validators look at; longer ones are invalid (a valid
  // address has at most 254 characters, and the matcher's recursion grows
  // with the text, so unbounded input could exhaust the stack).
  static constexpr size_t kMaxEmailLength = 254;
  static constexpr size_t kMaxPasswordLength = 1024;
  static constexpr size_t kMaxUserNameLength = 16;

 protected:
  GlobalMethod() = default;
  virtual ~GlobalMethod() = default;

 private:
  static void replaceRunningScene(cocos2d::Scene* scene);
};
