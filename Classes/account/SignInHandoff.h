// Where the social sign-in, registration and tutorial sign-up hand a
// successful login reply to the login completion, and how they leave a
// half-made session. No state; UI thread only.
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

class SignInHandoff {
 public:
  enum class Road { kOauthLogin, kRegisterScene, kTutorialScene };

  // The completion of the road for a reply whose "status" is 1. logout runs
  // when the user closes the message that refuses a user without a key.
  static void complete(Road road, const std::string& replyText, const Json::Value& reply,
                       const std::function<void()>& logout);
  // Request 29 reaches the server before the link is reset to the default
  // server; then the local session is cleared.
  static void logoutAndReset();
  // The push-token registration of a completion: the body of request 69, or
  // "" when this device has no token or the server already holds it.
  static std::string pushTokenBody(const Json::Value& reply);
};
