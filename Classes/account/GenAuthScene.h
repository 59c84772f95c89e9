// The security-code generation screen of an account's first key: owns the
// new media key and security code, shows the code, and registers the key as
// the admin's user auth key (124) and as this device's key (30) before
// landing. UI thread only (server replies arrive through the event bus).
#pragma once

#include <string>

#include "account/AuthScreen.h"

class GenAuthScene : public AuthScreen {
 public:
  // The scene holding a new screen named "GenAuthScene" with a fresh key and
  // code; null when it cannot be built.
  static cocos2d::Scene* createScene(int userId, const std::string& loginReply);
  CREATE_FUNC(GenAuthScene);

  bool init() override;

  // Finish: first makes sure the account still has no key, then 124.
  void uploadUserAuthKey();
  void uploadDeviceKey();

  const std::string& securityCode() const { return code_; }

 protected:
  GenAuthScene() = default;
  void onReply(int cmd, const std::string& body) override;

 private:
  void buildView();
  cocos2d::ui::Layout* buildNotice(float width);
  void sendUserAuthKey();
  void onUserInfoReply(const std::string& body);
  void onUserAuthKeyReply(const std::string& body);
  void onDeviceKeyReply(const std::string& body);

  int userId_ = 0;
  std::string mediaKey_;
  std::string code_;
  std::string loginReply_;
};
