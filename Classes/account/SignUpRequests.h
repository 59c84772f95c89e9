// The requests of a new account's first sign-in, shared by the registration
// screen and the tutorial's sign-up: register, look up the account's server,
// log in. Stateless; UI thread only.
#pragma once

#include <string>

#include <json/value.h>

class SignUpRequests {
 public:
  static constexpr int kOverlaySeconds = 120;

  static void sendRegister(const std::string& email, const std::string& password);
  static void sendLookup(const std::string& email, const std::string& password);
  // The login carries a fresh session key from the system's generator,
  // which becomes the session's key at once.
  static void sendLogin(const std::string& email, const std::string& password, int mode);
  // Moves the link to the server the lookup named. False, with the overlay
  // hidden and the server's message shown, when the reply names none.
  static bool switchToAccountServer(const Json::Value& reply);
};
