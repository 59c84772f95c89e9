// The forgotten-password screen: one e-mail box, request 28 sent at once and
// the server's answer shown. UI thread only.
#pragma once

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"

class SendEmail : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  static constexpr int kOverlaySeconds = 120;

  static cocos2d::Scene* createScene();
  CREATE_FUNC(SendEmail);
  bool init() override;
  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;

  void initView();
  void submit(cocos2d::Ref* sender);

  cocos2d::ui::EditBox* getEmailBox() const { return emailBox_; }

 protected:
  SendEmail() = default;

 private:
  cocos2d::Size viewSize_;
  cocos2d::ui::EditBox* emailBox_ = nullptr;
};
