/*
 * Converts byte strings to hex and back, and draws random bytes from OpenSSL. The two conversions
 * undo each other for whole bytes, with upper-case digits accepted on the way in.
 */
#include "core/base/ByteStrings.h"

#include <cstdlib>

#include <openssl/err.h>
#include <openssl/rand.h>

#include "cocos2d.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string bytesToHexString(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // The unsigned type keeps bytes above 0x7f from becoming negative table indexes.
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

std::string hexStringToBytes(const std::string& hex) {
  for (char c : hex) {
    if (hexValue(c) < 0) return "";
  }
  std::string bytes;
  bytes.reserve((hex.size() + 1) / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = hexValue(hex[i]);
    // A last odd digit stands alone: "abc" gives 0xab, 0x0c.
    if (i + 1 < hex.size()) v = v * 16 + hexValue(hex[i + 1]);
    bytes.push_back(static_cast<char>(v));
  }
  return bytes;
}

std::string makeRandomBytes(int n) {
  if (n <= 0) return "";
  std::string bytes(static_cast<size_t>(n), '\0');
  // RAND_bytes returns 1 on success; other results leave the buffer unusable as a key.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    cocos2d::log("makeRandomBytes: the random generator failed (%s); stopping", reason);
    abort();
  }
  return bytes;
}
