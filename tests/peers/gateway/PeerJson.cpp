/*
 * Small conversions between JSON, hex and bytes that answer bad input with an empty or zero value,
 * so a handler can read a request without checking each step.
 */
#include "gateway/PeerJson.h"

#include <openssl/evp.h>

#include <cctype>
#include <memory>

namespace gatewaypeer {

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

Json::Value refusal(const std::string& message) {
  Json::Value v;
  v["status"] = 0;
  v["message"] = message;
  return v;
}

// The parser's error text is dropped. The valid text "null" gives the same result as a failure.
Json::Value parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
  return value;
}

// The object test must come first, since looking up a name in an array or a string is an error.
// The value is const, so a missing key is not added.
std::string text(const Json::Value& v, const char* key) {
  return v.isObject() && v[key].isString() ? v[key].asString() : "";
}

// A number that does not fit an int counts as missing: 2147483648 gives 0.
int number(const Json::Value& v, const char* key) {
  return v.isObject() && v[key].isInt() ? v[key].asInt() : 0;
}

std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned bytes keep both indexes within 0 to 15; AF becomes "af".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr)) return "";
  // Only the bytes that were filled in are converted: an MD5 digest has 16, which makes 32 digits.
  return toHex(std::string(reinterpret_cast<char*>(digest), length));
}

bool isTokenHex(const std::string& token) {
  if (token.size() != 32) return false;
  for (char c : token) {
    // The cast is needed because isxdigit is undefined for negative values. Both letter cases
    // pass.
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// An empty input also gives "", so the result alone does not tell it from bad text.
std::string fromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return "";
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    // One bad digit discards the bytes decoded before it. For "4a" the digits are 4 and 10, giving
    // 74.
    if (hi < 0 || lo < 0) return "";
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace gatewaypeer
