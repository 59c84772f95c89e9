#include "core/base/SecretSettings.h"

#include "cocos2d.h"
#include "core/base/Base64Text.h"
#include "core/base/LinuxLock.h"
#include "core/base/ScopedLock.h"
#include "core/base/SecretStore.h"

const char SecretSettings::kToken[] = "Token";
const char SecretSettings::kPrivateKey[] = "privateKey";

namespace {

LinuxLock& secretsLock() {
  static LinuxLock* lock = new LinuxLock();  // used from any thread until the process ends
  return *lock;
}

// No settings value can hold it (XML 1.0 has no U+0001), so it marks "absent".
const char kAbsent[] = "\x01";

cocos2d::UserDefault* settings() { return cocos2d::UserDefault::getInstance(); }

bool legacyValue(const std::string& key, std::string* value) {
  *value = settings()->getStringForKey(key.c_str(), kAbsent);
  return *value != kAbsent;
}

void deleteLegacy(const std::string& key) {
  settings()->deleteValueForKey(key.c_str());
  settings()->flush();
}

// Older builds kept the private key as base64 of its PEM text.
std::string decodeLegacy(const std::string& key, const std::string& stored) {
  if (key != SecretSettings::kPrivateKey) return stored;
  return decodeBase64Text(stored);
}

}  // namespace

std::string SecretSettings::securityCodeKey(int accountId, int userId) {
  return std::to_string(accountId) + "-" + std::to_string(userId);
}

std::string SecretSettings::load(const std::string& key) {
  ScopedLock guard(secretsLock());
  SecretStore* store = SecretStore::get();
  std::string value;
  std::string legacy;
  bool hasLegacy = legacyValue(key, &legacy);
  if (store->read(key, &value)) {
    // A copy left behind by a move that was cut short.
    if (hasLegacy) deleteLegacy(key);
    return value;
  }
  if (!hasLegacy) return "";
  value = decodeLegacy(key, legacy);
  if (value.empty()) {
    // Nothing worth moving; a value that does not decode stays for whoever
    // replaces it.
    if (legacy.empty()) deleteLegacy(key);
    return "";
  }
  // The clear copy goes only once the secret store holds the value: a
  // failed move keeps the user signed in and the device key usable.
  if (!store->write(key, value)) {
    cocos2d::log("SecretSettings: could not move \"%s\" out of the settings store; kept there", key.c_str());
    return value;
  }
  deleteLegacy(key);
  return value;
}

bool SecretSettings::save(const std::string& key, const std::string& value) {
  ScopedLock guard(secretsLock());
  SecretStore* store = SecretStore::get();
  bool kept = value.empty() ? store->erase(key) : store->write(key, value);
  if (!kept) cocos2d::log("SecretSettings: could not keep \"%s\"", key.c_str());
  std::string legacy;
  if (legacyValue(key, &legacy)) deleteLegacy(key);
  return kept;
}
