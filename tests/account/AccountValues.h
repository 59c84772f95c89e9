// The fixture account the account tests sign in to, and what the gateway
// stand-in hands out for it: one definition each, so tests compiled together
// agree on them.
#pragma once

#include <string>

#include "core/RequestSeals.h"
#include "support/FrameSenders.h"

// Account 42, whose admin is user 7.
constexpr int kAccountId = 42;
constexpr int kAdminId = 7;
constexpr int kUserId = 7;
// The media key the login reply wraps for the account.
constexpr const char* kMediaKeyHex = "8f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The security code the key screens wrap and unwrap the device key with.
constexpr const char* kCode = "Rk7pQ2mN9aBc";

inline bool isLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
