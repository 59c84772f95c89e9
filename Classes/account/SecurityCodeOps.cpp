#include "account/SecurityCodeOps.h"

#include "core/CommonHelpers.h"
#include "core/CryptoHelpers.h"
#include "core/MD5.h"

namespace {

// Digits 2-9, capitals without I and O, small letters without l and o: none
// of them can be misread as another when the code is written down.
constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";
constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;  // 56
constexpr size_t kCodeLength = 12;
constexpr size_t kPayloadLength = 64;
// Bytes at or above this would favour the first letters: 4 x 56 = 224.
constexpr unsigned kUnbiasedLimit = 256 - 256 % kAlphabetSize;

std::string payloadOf(const std::string& mediaKey) {
  std::string hex = bytesToHexString(mediaKey);
  return hex + MD5::md5Hex(hex);
}

}  // namespace

std::string SecurityCodeOps::newCode() {
  std::string code;
  while (code.size() < kCodeLength) {
    for (unsigned char byte : makeRandomBytes(16)) {
      if (byte >= kUnbiasedLimit || code.size() == kCodeLength) continue;
      code += kAlphabet[byte % kAlphabetSize];
    }
  }
  return code;
}

std::string SecurityCodeOps::wrap(const std::string& mediaKey, const std::string& code) {
  if (mediaKey.size() != kMediaKeyBytes) return "";
  return bytesToHexString(EncodeAES(MD5::md5Hex(code), payloadOf(mediaKey), true));
}

bool SecurityCodeOps::opens(const std::string& authKey, const std::string& code) {
  std::string plain = DecodeAES(MD5::md5Hex(code), hexStringToBytes(authKey), true);
  if (plain.size() != kPayloadLength) return false;
  return MD5::md5Hex(plain.substr(0, 32)) == plain.substr(32);
}
