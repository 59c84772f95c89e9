// The automatic-login screen: signs in again with the saved mode, user id
// and token (lookup, switch to the account's server, relogin), with the
// watchdogs that offer Try Again. After a give-up it keeps watching the
// link, so a PC started while the service was out of reach signs in once
// the link connects again, with nobody there to tap. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/CocosGUI.h"
#include "ui/dialogs/PopupHold.h"

class AutoLogin : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  // Budgets of the two waits, in whole seconds of the clock.
  static constexpr int64_t kLinkWaitSeconds = 15;
  static constexpr int64_t kReplyWaitSeconds = 30;

  // A new scene holding the screen with its view built; null when it cannot
  // be built.
  static cocos2d::Scene* createScene(int mode, int userId, const std::string& token);
  CREATE_FUNC(AutoLogin);
  bool init() override;
  void onEnter() override;
  void onExit() override;

  // Wall-clock seconds the watchdogs compare; tests replace it (empty
  // restores the system clock).
  static void setClock(std::function<int64_t()> nowSeconds);

  void startLogin(bool showIfDown);
  void sendRelogin();
  void checkLoginTimeout(float dt);
  void checkNetwork(float dt);
  void onTryAgain(cocos2d::Ref* sender);
  void backToLoginScreen(cocos2d::Ref* sender);
  void onEvent(EventCustonServerFrame* frame) override;

  int getSavedMode() const { return mode; }
  int getSavedUserId() const { return userId; }

 protected:
  AutoLogin() = default;

 private:
  // No connection has carried a try since the link was last seen down.
  static constexpr uint64_t kNoConnection = UINT64_MAX;

  void buildView(const cocos2d::Size& size);
  void showWaiting();
  void offerRetry();
  void offerRetryWithMessage();
  void beginAttempt();
  void awaitReply();
  void giveUp(const std::string& message);
  void onLookupReply(const Json::Value& reply);
  void onReloginReply(const std::string& text, const Json::Value& reply);
  static int64_t now();

  int mode = 0;
  int userId = 0;
  cocos2d::ui::Button* tryAgainButton = nullptr;
  cocos2d::ui::Text* loadingText = nullptr;
  int64_t startTime = 0;
  std::string token;
  // The "Oops" box of a give-up: closed when a try starts, so it never
  // stands over a screen that has moved on.
  PopupHold oops_;
  // The link's connection the last try's request went out on (the first
  // one seen up after it was queued); the link's next one is new.
  uint64_t triedConnection_ = kNoConnection;
  // Try Again is offered: the link wait has given up once and says so no
  // more while "net" goes on watching.
  bool retryOffered_ = false;
};
