#include "account/AuthKeyPayload.h"

#include <cstring>

#include "cocos2d.h"
#include "core/base/ByteStrings.h"
#include "core/base/CryptoHelpers.h"
#include "core/base/MD5.h"

const char kSecurityCodeAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";

namespace {

constexpr size_t kAlphabetSize = sizeof(kSecurityCodeAlphabet) - 1;  // 56
// The largest multiple of 56 a byte can hold: bytes at or above it are
// thrown away so every character stays equally likely (224 = 4 x 56).
constexpr unsigned kAcceptBelow = 256 / kAlphabetSize * kAlphabetSize;
constexpr int kRsaBlock = 128;
constexpr size_t kHexKeyLength = 2 * kMediaKeyBytes;  // 32

static_assert(kAlphabetSize == 56, "the code alphabet has 56 characters");

// The media key of a payload whose digest checks out; "" when the first 32
// characters are not hex (a payload this client never writes, and no key).
std::string keyFromPayload(const std::string& payload) {
  std::string hex = payload.substr(0, kHexKeyLength);
  if (MD5::md5Hex(hex) != payload.substr(kHexKeyLength, kHexKeyLength)) return "";
  std::string key = hexStringToBytes(hex);
  return key.size() == kMediaKeyBytes ? key : "";
}

}  // namespace

std::string makeRandomCode() {
  std::string code;
  while (code.size() < kSecurityCodeLength) {
    for (unsigned char b : makeRandomBytes(2 * kSecurityCodeLength)) {
      if (b >= kAcceptBelow) continue;
      code.push_back(kSecurityCodeAlphabet[b % kAlphabetSize]);
      if (code.size() == kSecurityCodeLength) break;
    }
  }
  return code;
}

std::string makeAuthKeyPayload(const std::string& mediaKey) {
  std::string hex = bytesToHexString(mediaKey);
  return hex + MD5::md5Hex(hex);
}

std::string securityCodeKey(const std::string& code) { return MD5::md5Hex(code); }

std::string wrapWithSecurityCode(const std::string& mediaKey, const std::string& code) {
  std::string cipher = EncodeAES(securityCodeKey(code), makeAuthKeyPayload(mediaKey), true);
  return cipher.empty() ? "" : bytesToHexString(cipher);
}

bool unwrapWithSecurityCode(const std::string& userAuthKey, const std::string& code, std::string* mediaKey) {
  std::string cipher = hexStringToBytes(userAuthKey);
  std::string plain = cipher.empty() ? "" : DecodeAES(securityCodeKey(code), cipher, true);
  if (plain.size() != kAuthKeyPayloadLength) return false;
  std::string key = keyFromPayload(plain);
  if (key.empty()) return false;
  if (mediaKey) *mediaKey = key;
  return true;
}

std::string wrapForDevice(const std::string& mediaKey, const std::string& publicKeyPem) {
  // EncodeRSA zero-fills the one 64-byte chunk to its 128-byte block.
  std::string cipher = EncodeRSA(publicKeyPem, makeAuthKeyPayload(mediaKey), kRsaBlock);
  if (cipher.empty()) {
    cocos2d::log("wrapForDevice: RSA step failed");
    return "";
  }
  return bytesToHexString(cipher);
}

DeviceKeyResult unwrapDeviceKey(const std::string& deviceKey, const std::string& privateKeyPem,
                                std::string* mediaKey) {
  if (deviceKey.empty()) return DeviceKeyResult::kEmptyKey;
  std::string cipher = hexStringToBytes(deviceKey);
  std::string plain = cipher.empty() ? "" : DecodeRSA(privateKeyPem, cipher, kRsaBlock);
  if (plain.empty()) return DeviceKeyResult::kDecryptFailed;
  // The payload is text: it ends at the block's zero fill.
  size_t length = strnlen(plain.data(), plain.size());
  if (length < kAuthKeyPayloadLength) return DeviceKeyResult::kLengthFailed;
  std::string key = keyFromPayload(plain);
  if (key.empty()) return DeviceKeyResult::kDigestFailed;
  if (mediaKey) *mediaKey = key;
  return DeviceKeyResult::kOk;
}

int deviceKeyFailureText(DeviceKeyResult result) {
  switch (result) {
    case DeviceKeyResult::kOk:
      return 0;
    case DeviceKeyResult::kEmptyKey:
      return 129;
    case DeviceKeyResult::kDecryptFailed:
      return 130;
    case DeviceKeyResult::kLengthFailed:
      return 131;
    case DeviceKeyResult::kDigestFailed:
      return 132;
  }
  return 132;
}
