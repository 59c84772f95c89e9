// The role choice of this PC (viewer console, camera, camera hub): in the
// login flow it only picks the mode of the next login; opened from the side
// menu of a session it asks the server to switch (request 19) and offers a
// logout. Also the circular snapshot helper. UI thread only.
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/CocosGUI.h"
#include "ui/dialogs/AwaitedReply.h"

class ChangeMode : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  CREATE_FUNC(ChangeMode);
  bool init() override;
  void onEnter() override;
  void onExit() override;

  // The login-flow form, as a scene of its own.
  static cocos2d::Scene* createScene();
  // The side-menu form at the given size; null for a size without area.
  static ChangeMode* createWithSize(const cocos2d::Size& size);
  bool initWithSize(const cocos2d::Size& size);

  cocos2d::ui::Button* createRoleButton(const std::string& icon, const std::string& caption,
                                        const std::function<void(cocos2d::Ref*)>& onClick);
  void chooseMode(int mode);
  void logout(cocos2d::Ref* sender);
  void onEvent(EventCustonServerFrame* frame) override;

  bool isLoginFlow() const { return loginFlow == 1; }

 protected:
  ChangeMode() = default;

 private:
  void onSetModeReply(const Json::Value& reply);

  cocos2d::Size viewSize;
  int loginFlow = 1;
  // The role change (19) in flight: its reply, the link's error once it
  // has left the queue, or the time-out ends it.
  AwaitedReply awaited_;
};

// Draws the node into a transparent 2r x 2r picture, keeps only the disc of
// radius r around its centre and saves it as a PNG with alpha under the
// writable folder. False, with nothing written, for a radius under 16 or
// when the picture cannot be drawn or written.
bool saveCircularImage(cocos2d::Node* node, const std::string& fileName, float radius);
