// The settings that are secrets ("Token", "privateKey" and the per-user
// security codes "<accountId>-<userId>"), kept in the SecretStore instead of
// the plain settings store. A clear value an older build left in the settings
// store moves over on its first read and is then deleted there.
// Any thread: one lock makes each read-and-move and each change whole.
#pragma once

#include <string>

class SecretSettings {
 public:
  static const char kToken[];
  static const char kPrivateKey[];

  // "42-7" for user 7 of account 42.
  static std::string securityCodeKey(int accountId, int userId);

  // The value; "" when absent or when the store cannot be read (the caller
  // then acts as if nothing were kept, e.g. asks the user to sign in).
  static std::string load(const std::string& key);
  // Keeps the value (an empty one removes it) and deletes any clear copy in
  // the settings store. False when the secret store could not keep it; no
  // clear copy is written instead.
  static bool save(const std::string& key, const std::string& value);
};
