// What the two security-code screens share: the background and the titled
// bar with its back button, the event-bus registration, the one reply the
// screen waits for, and the way back to the login screen. UI thread only
// (server replies reach it through the event bus on that thread).
#pragma once

#include <cstdint>
#include <string>

#include "cocos2d.h"
#include "core/bus/EventCustomDelegate.h"
#include "ui/CocosGUI.h"
#include "ui/dialogs/AwaitedReply.h"

namespace Json {
class Value;
}

class AuthScreen : public cocos2d::ui::Layout, public abm::EventCustomDelegate {
 public:
  void onEnter() override;
  void onExit() override;
  void onEvent(EventCustonServerFrame* frame) override;

  // Leaving either screen abandons the sign-in.
  void onBack();

  // The reply whose arrival ends the current wait (0: none).
  int awaitedCommand() const { return awaited_.command(); }

 protected:
  AuthScreen() = default;
  ~AuthScreen() override;

  // Sizes the screen to the window and adds the background and the title
  // bar with the back button; returns the window size.
  cocos2d::Size addBackgroundAndTitle(int titleText);
  // Queues the request to the server and waits for its reply; says so when
  // the request cannot be queued.
  bool sendAndAwait(uint8_t cmd, const Json::Value& body);
  // True for a reply whose status is success; otherwise shows the server's
  // message, so the user is never left waiting for nothing.
  static bool acceptReply(const Json::Value& reply);
  static void showMessage(const std::string& message);

  // The awaited reply has arrived (pushes and other screens' replies never
  // reach this).
  virtual void onReply(int cmd, const std::string& body) = 0;

 private:
  AwaitedReply awaited_;
};
