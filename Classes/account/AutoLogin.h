// The automatic-login screen: signs in again with the saved mode, user id
// and token. UI thread only.
#pragma once

#include <string>

#include "cocos2d.h"

class AutoLogin : public cocos2d::Layer {
 public:
  // A new scene holding the screen; null when it cannot be built.
  static cocos2d::Scene* createScene(int mode, int userId, const std::string& token);
  static AutoLogin* create(int mode, int userId, const std::string& token);
  bool initWithCredentials(int mode, int userId, const std::string& token);

  int getSavedMode() const { return mode_; }
  int getSavedUserId() const { return userId_; }

 protected:
  AutoLogin() = default;

 private:
  int mode_ = 0;
  int userId_ = 0;
  std::string token_;
};
