// The device authorisation screen: the security-code box, the fetch of the
// user's auth key (26), its unwrap into the session's media key and the
// registration of this device's own wrapped copy (30), and the code reset
// request (7). Owns its widgets and the login reply it lands with; UI thread
// only (server replies reach it through the event bus on that thread).
#pragma once

#include <string>

#include "account/AuthScreen.h"

class AuthScene : public AuthScreen {
 public:
  // The scene holding a new screen named "AuthScene"; null when it cannot
  // be built. The caller replaces the running scene with it.
  static cocos2d::Scene* createScene(int userId, const std::string& role, const std::string& userAuthKey,
                                     const std::string& loginReply);
  CREATE_FUNC(AuthScene);

  bool init() override;

  void onSubmit();
  void requestCodeReset();
  // Typed codes are masked until the user asks to see them.
  void toggleCodeShown();

 protected:
  AuthScene() = default;
  void onReply(int cmd, const std::string& body) override;

 private:
  void buildView();
  void registerDeviceKey();
  void finishLogin();
  void onUserInfoReply(const std::string& body);
  void onDeviceKeyReply(const std::string& body);
  void onCodeResetReply(const std::string& body);
  void refuseAndLogout();
  std::string typedCode() const;

  int userId_ = 0;
  std::string role_;
  std::string userAuthKey_;
  std::string loginReply_;
  cocos2d::ui::EditBox* codeBox_ = nullptr;
  cocos2d::ui::Button* showButton_ = nullptr;
};
