// The sign-up conversation once the form is filled, shared by the
// registration screen and the tutorial's sign-up: register (15); on its
// reply look up the account's server (5); log in there (17) and complete
// the login. Keeps the typed e-mail and password until the login is on its
// way. The screen tells what differs: the mode it logs in with, the road the
// completion takes, the form a refused registration returns to and how a
// half-made session is left. UI thread only.
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

#include "account/LoginCompletion.h"
#include "ui/dialogs/PopupHold.h"

class EventCustonServerFrame;

class SignUpFlow {
 public:
  struct Screen {
    std::function<int()> loginMode;  // 0: unknown, the login is not sent
    LoginRoad road = LoginRoad::kRegistration;
    std::function<void()> showForm;  // after a refused registration
    std::function<void()> logout;    // when the completion gives up on the session
  };

  explicit SignUpFlow(Screen screen) : screen_(std::move(screen)) {}
  // The screen that owns the flow may go (the tutorial is one screen of the
  // viewer) while a box of the flow is still open.
  ~SignUpFlow() { box_.close(); }
  SignUpFlow(const SignUpFlow&) = delete;
  SignUpFlow& operator=(const SignUpFlow&) = delete;

  void keep(const std::string& email, const std::string& password);
  void forget();
  const std::string& email() const { return email_; }
  bool hasPassword() const { return !password_.empty(); }

  void sendRegister();
  void sendLookup();
  void sendLogin();
  // The replies of the conversation; any other frame is left alone.
  void onEvent(EventCustonServerFrame* frame);

 private:
  void onRegisterReply(const Json::Value& reply);
  void onLoginReply(const std::string& payload, const Json::Value& reply);

  Screen screen_;
  std::string email_;
  std::string password_;
  PopupHold box_;  // its callbacks hold this flow
};
