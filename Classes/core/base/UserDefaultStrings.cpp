/*
 * Sends each call down one of three routes by its key: secrets go to SecretSettings, the public
 * key is encoded on writing and decoded on reading, and other keys pass straight through to the
 * settings store. The getter and the setter must sort keys the same way, or a value would come
 * back in the wrong form or from the wrong store.
 */
#include "core/base/UserDefaultStrings.h"

#include <cstdlib>

#include "cocos2d.h"
#include "core/base/Base64Text.h"
#include "core/base/SecretSettings.h"

namespace {

// The public key is kept base64-encoded, as the private key was before it
// moved to the secret store.
bool isBase64Key(const std::string& key) { return key == "publicKey"; }

bool isSecretKey(const std::string& key) {
  return key == SecretSettings::kToken || key == SecretSettings::kPrivateKey;
}

}  // namespace

std::string getUserDefaultString(const std::string& key) {
  if (isSecretKey(key)) return SecretSettings::load(key);
  std::string stored = cocos2d::UserDefault::getInstance()->getStringForKey(key.c_str(), "");
  if (!isBase64Key(key)) return stored;
  return decodeBase64Text(stored);
}

void setUserDefaultString(const std::string& value, const std::string& key) {
  if (isSecretKey(key)) {
    SecretSettings::save(key, value);
    return;
  }
  cocos2d::UserDefault* store = cocos2d::UserDefault::getInstance();
  if (!isBase64Key(key)) {
    store->setStringForKey(key.c_str(), value);
    return;
  }
  char* encoded = nullptr;
  int n = cocos2d::base64Encode(reinterpret_cast<const unsigned char*>(value.data()),
                                static_cast<unsigned int>(value.size()), &encoded);
  // A null buffer or a count of 0 or less stores "", which reads back as no key.
  store->setStringForKey(key.c_str(), encoded && n > 0 ? std::string(encoded, static_cast<size_t>(n)) : "");
  // The encoder allocates the buffer and leaves it to the caller; free accepts null.
  free(encoded);
}
