// String settings by key, with the device key pair's keys routed to where
// they belong: "Token" and "privateKey" are secrets and live in the secret
// store (SecretSettings); "publicKey" is kept base64-encoded in the settings
// store; every other key is stored as it is. Any thread (the settings store
// and the secret store lock themselves).
#pragma once

#include <string>

std::string getUserDefaultString(const std::string& key);
// The value comes first, the key second. No flush of the settings store
// (the secret store is durable at once).
void setUserDefaultString(const std::string& value, const std::string& key);
