// The social sign-in screen: opens the provider's page in the browser, waits
// for the callback text, then lookup 5 and social login 16. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"

// Form encoding of a query value: letters, digits and "-_.~" stay, a space
// becomes "+", every other byte "%XX" (upper-case hex).
std::string urlEncode(const std::string& text);

class OauthLogin : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  // What a callback text names; a piece without "=" counts as absent.
  struct Callback {
    std::string type;
    std::string uuid;
    std::string state;
    bool hasState = false;
  };
  static Callback parseCallback(const std::string& text);

  // Seconds of the waits (named after the scheduler keys that run them).
  static constexpr float kStartDelay = 0.1f;
  static constexpr float kUrlWait = 60.0f;       // "checkUrl"
  static constexpr float kForegroundGrace = 1.0f;  // "background"
  static constexpr int64_t kNetWait = 15;        // "net"
  static constexpr int64_t kLoginWait = 30;      // "login"
  static constexpr int kOverlaySeconds = 120;

  // pagePath: "/auth/twitter", "/auth/facebook" or "/auth/google".
  static cocos2d::Scene* createScene(const std::string& pagePath);
  static OauthLogin* create(const std::string& pagePath);
  bool initWithPage(const std::string& pagePath);
  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;

  void startLoading();
  void checkUrl(float dt);
  void openAuthPage();
  void pollCallback(float dt);
  void checkBackground(float dt);
  void checkNetwork(float dt);
  void checkLoginTimeout(float dt);
  void sendLookup(bool showIfDown);
  void sendLogin(const std::string& type, const std::string& uuid);

  // The page address (with "?state=" and, once known, the web base).
  const std::string& getPage() const { return page_; }
  // The random value the callback must echo in "state".
  const std::string& getStateNonce() const { return stateNonce_; }
  const std::string& getType() const { return type_; }
  const std::string& getUuid() const { return uuid_; }

  // The wall clock of the watchdogs (seconds); tests replace it.
  static void setClockForTest(int64_t (*now)());

 protected:
  OauthLogin() = default;

 private:
  void buildView();
  void failAndReturnToLogin(const std::string& message);
  void giveUp(const std::string& key);
  void onLookupReply(const Json::Value& reply);
  void onLoginReply(const std::string& payload, const Json::Value& reply);
  void watchWindowFocus(bool on);
  std::string lookupBody() const;
  static int64_t now();

  std::string page_;
  std::string stateNonce_;
  std::string type_;
  std::string uuid_;
  int64_t startTime_ = 0;
  float foregroundTime_ = 0;
  float urlWait_ = kUrlWait;
  bool awaitingReturn_ = false;  // this screen marked the program as in the background
  cocos2d::ui::Button* tryAgainButton_ = nullptr;
  cocos2d::ui::Text* loadingText_ = nullptr;
};
