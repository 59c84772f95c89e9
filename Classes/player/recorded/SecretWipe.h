// Clears a key or password held in a string so that its bytes do not stay
// behind in freed memory.
#pragma once

#include <openssl/crypto.h>

#include <string>

inline void wipeSecret(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}
